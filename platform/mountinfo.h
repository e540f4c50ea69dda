#ifndef QUILLMERE_PLATFORM_MOUNTINFO_H
#define QUILLMERE_PLATFORM_MOUNTINFO_H

#include <QByteArray>
#include <QStringList>

namespace platform {

// The mount points of local file systems in a /proc/self/mountinfo text, each once, in the
// order given, with the kernel's octal escapes (\040 for a space) decoded. Local means on a
// block device (fuseblk included) or in memory (tmpfs), or stacked over local folders (overlay);
// network file systems, FUSE file systems without a disk and kernel ones are left out.
QStringList localMountPoints(const QByteArray &mountinfo);

} // namespace platform

#endif
