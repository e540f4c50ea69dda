#ifndef QUILLMERE_APP_SETTINGSFORMAT_H
#define QUILLMERE_APP_SETTINGSFORMAT_H

#include <QByteArray>
#include <QSettings>
#include <QString>

// The settings store's file format: the INI text QSettings' native format uses on Linux, read
// and written by us. Every value is the text after its key's "=", kept as the bytes of the file:
// nothing typed is ever decoded, and what the program does not read is written back unchanged.
// A write reports failure unless all of it reached the disk, so QSettings keeps the file whole
// and the changes in memory.

namespace settingsformat {

// The registered format, extension "conf": the store's file and its fallback files.
QSettings::Format format();

// The keys of an INI text: "Section/key", or "key" in [General] and before any section.
QSettings::SettingsMap parse(const QByteArray &text);

// The INI text of keys; false when a key or value would not read back as itself.
bool text(const QSettings::SettingsMap &keys, QByteArray &result);

// False when the file at path exists but could not be read in full: it cannot be opened now,
// or its last read in this format failed.
bool readable(const QString &path);

} // namespace settingsformat

#endif
