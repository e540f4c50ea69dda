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

QStringList realMountPoints(const QByteArray &mountinfo)
{
    QStringList points;
    QSet<QString> seen;
    const QList<QByteArray> lines = mountinfo.split('\n');
    for (const QByteArray &line : lines) {
        // id parent major:minor root mount-point options [optional fields] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        const int separator = fields.indexOf("-");
        if (fields.size() < 5 || separator < 6 || separator + 1 >= fields.size())
            continue;
        if (isPseudoFileSystem(fields[separator + 1]))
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
    return realMountPoints(file.readAll());
}

} // namespace platform
