#ifndef QUILLMERE_PLATFORM_MOUNTINFO_H
#define QUILLMERE_PLATFORM_MOUNTINFO_H

#include <QByteArray>
#include <QStringList>

namespace platform {

// The mount points of real file systems in a /proc/self/mountinfo text, each once,
// in the order given, with the kernel's octal escapes (\040 for a space) decoded.
QStringList realMountPoints(const QByteArray &mountinfo);

} // namespace platform

#endif
