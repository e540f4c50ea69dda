#ifndef QUILLMERE_PLATFORM_OPENER_H
#define QUILLMERE_PLATFORM_OPENER_H

#include <QString>

namespace platform {

// Opens the document at path with opener (a program taking the path as its one
// argument, such as xdg-open). False when the file is missing or unreadable, when the
// opener cannot start, crashes or ends with a non-zero code. The wait for its end runs
// the event loop and lasts at most timeoutMs; an opener still running then (one that
// keeps the viewer in the foreground) counts as success and is left to finish alone.
bool openDocumentWith(const QString &opener, const QString &path, int timeoutMs);

} // namespace platform

#endif
