#include "platform/mountinfo.h"
#include "platform/platform.h"

#include <QFile>
#include <QSet>

namespace platform {

namespace {

// Kernel and virtual file systems: they never hold a user's trash, and some of them
// (autofs, for one) would do work or wait just because we looked.
bool isPseudoFileSystem(const QByteArray &type)
{
    static const QSet<QByteArray> pseudo = {
        "proc",        "sysfs",      "cgroup",   "cgroup2",   "devtmpfs",   "devpts",   "mqueue",  "debugfs",
        "tracefs",     "securityfs", "pstore",   "bpf",       "autofs",     "configfs", "fusectl", "hugetlbfs",
        "binfmt_misc", "nsfs",       "efivarfs", "selinuxfs", "rpc_pipefs", "nfsd",     "ramfs",   "rootfs",
    };
    return pseudo.contains(type);
}

// File systems of local disks, and local ones without a disk of their own (memory, stacked over
// local folders). Told by the type, since btrfs and overlay have anonymous device numbers.
bool isLocalType(const QByteArray &type)
{
    static const QSet<QByteArray> local = {
        "ext2",     "ext3", "ext4", "xfs", "btrfs",   "f2fs",    "vfat",     "msdos", "exfat", "ntfs",    "ntfs3",
        "bcachefs", "zfs",  "jfs",  "udf", "hfsplus", "iso9660", "squashfs", "erofs", "tmpfs", "overlay", "ecryptfs",
    };
    return local.contains(type);
}

// Network file systems: their server may be slow or gone, and a request to it can wait for ever.
bool isNetworkFileSystem(const QByteArray &type)
{
    static const QSet<QByteArray> network = {
        "nfs",  "nfs4",  "cifs",   "smb3",     "smbfs",    "9p",    "ceph",  "glusterfs", "afs",
        "coda", "ncpfs", "lustre", "virtiofs", "orangefs", "pvfs2", "davfs", "gfs2",      "ocfs2",
    };
    return network.contains(type);
}

// Only local file systems hold a trash worth looking at: those on a block device (fuseblk too,
// for NTFS and exFAT disks) and memory file systems. Network shares and FUSE file systems without
// a disk (sshfs, rclone, gvfs, the document portal, AppImages) are left alone: their daemon or
// server may stop answering, and looking would then freeze the program.
bool isLocalFileSystem(const QByteArray &type, const QByteArray &source)
{
    if (type == "fuseblk" || type.startsWith("fuseblk."))
        return true;
    if (type == "fuse" || type.startsWith("fuse.") || isNetworkFileSystem(type) || isPseudoFileSystem(type))
        return false;
    return isLocalType(type) || source.startsWith("/dev/");
}

QByteArray unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

QStringList localMountPoints(const QByteArray &mountinfo)
{
    QStringList points;
    QSet<QString> seen;
    const QList<QByteArray> lines = mountinfo.split('\n');
    for (const QByteArray &line : lines) {
        // id parent major:minor root mount-point options [optional fields] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        const int separator = fields.indexOf("-");
        if (fields.size() < 5 || separator < 6 || separator + 2 >= fields.size())
            continue;
        if (!isLocalFileSystem(fields[separator + 1], unescape(fields[separator + 2])))
            continue;
        const QString point = QFile::decodeName(unescape(fields[4]));
        if (!seen.contains(point)) {
            seen.insert(point);
            points << point;
        }
    }
    return points;
}

QStringList Platform::mountPoints()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A proc file reports no size: read it to the end.
    return localMountPoints(file.readAll());
}

} // namespace platform
