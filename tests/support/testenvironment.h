#ifndef QUILLMERE_TESTS_TESTENVIRONMENT_H
#define QUILLMERE_TESTS_TESTENVIRONMENT_H

#include <QString>

namespace testenv {

// The private root of this test (set by CTest). Aborts the test when HOME, the XDG
// folders or TMPDIR are not below it, so a test never runs against real folders.
QString root();

// Creates (empty) the private folders again: home, config, data, xdg, runtime, tmp.
void resetFolders();

// Empties the program's settings store.
void clearSettings();

// Writes text as the settings file and makes the store read it again.
void writeSettingsFile(const QByteArray &contents);

} // namespace testenv

#endif
