/*
 * Opens /dev/fuse, mounts a fuse file system whose connection is named in the mount options, and
 * performs the INIT handshake by hand. Later requests are left on m_fd for a subclass to read. The
 * mount point is kept so that the destructor can detach it lazily, after closing the connection
 * has failed any request still waiting.
 */
#include "support/fusemount.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace testenv {

namespace {

// These errors mean the machine has no usable FUSE or forbids its use, which the caller treats as
// a reason to skip rather than fail.
bool unavailable(int error)
{
    return error == ENOENT || error == ENODEV || error == ENXIO || error == EPERM || error == EACCES;
}

} // namespace

FuseMount::~FuseMount()
{
    FuseMount::abort();
    if (!m_point.isEmpty())
        ::umount2(m_point.constData(), MNT_DETACH);
}

FuseMount::Status FuseMount::mount(const QString &at, bool file, QString &why)
{
    m_fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        why = QStringLiteral("/dev/fuse: ") + QString::fromLocal8Bit(std::strerror(error));
        return unavailable(error) ? Status::Unavailable : Status::Failed;
    }
    const QByteArray point = QFile::encodeName(at);
    // The kernel takes its end of the connection from fd=. rootmode gives the root's file type in
    // octal (40000 a folder, 100000 a regular file). allow_other lets other users' processes reach
    // the mount.
    const QByteArray options = "fd=" + QByteArray::number(m_fd) + ",rootmode=" + (file ? "100000" : "40000") +
                               ",user_id=" + QByteArray::number(::geteuid()) +
                               ",group_id=" + QByteArray::number(::getegid()) + ",allow_other";
    if (::mount("quillmere-testfuse", point.constData(), "fuse", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        const int error = errno;
        why = QStringLiteral("mount: ") + QString::fromLocal8Bit(std::strerror(error));
        // A failed mount leaves the descriptor open, so it is closed here. m_point is still empty,
        // so the destructor will not try to unmount.
        abort();
        return error == EPERM || error == ENODEV ? Status::Unavailable : Status::Failed;
    }
    m_point = point;

    // The kernel queued its handshake while mounting.
    pollfd pfd{m_fd, POLLIN, 0};
    std::vector<char> buffer(readBufferSize);
    // Waits up to 5 seconds for INIT; a failed poll or a timeout gives n = -1, which the length
    // check rejects.
    const ssize_t n = ::poll(&pfd, 1, 5000) == 1 ? ::read(m_fd, buffer.data(), buffer.size()) : -1;
    fuse_in_header in;
    fuse_init_in init;
    // The request must hold at least the header plus major and minor. Fields beyond what arrived
    // stay zero, since the copy is clipped to n.
    if (n < ssize_t(sizeof in + 2 * sizeof(uint32_t))) {
        why = QStringLiteral("no handshake from the kernel");
        return Status::Failed;
    }
    std::memcpy(&in, buffer.data(), sizeof in);
    std::memset(&init, 0, sizeof init);
    std::memcpy(&init, buffer.data() + sizeof in, std::min(sizeof init, size_t(n) - sizeof in));
    if (in.opcode != FUSE_INIT) {
        why = QStringLiteral("first request is not INIT but ") + describe({in.opcode});
        return Status::Failed;
    }

    struct
    {
        fuse_out_header header;
        fuse_init_out init;
    } reply;
    std::memset(&reply, 0, sizeof reply);
    reply.header.len = sizeof reply;
    reply.header.unique = in.unique;
    reply.init.major = FUSE_KERNEL_VERSION;
    // Takes the lower of the kernel's minor version and the header's, so neither side is held to a
    // protocol it lacks.
    reply.init.minor = std::min<uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
    reply.init.max_readahead = init.max_readahead;
    reply.init.max_background = 16;
    reply.init.congestion_threshold = 12;
    reply.init.max_write = 4096;
    reply.init.time_gran = 1;
    if (::write(m_fd, &reply, sizeof reply) != ssize_t(sizeof reply)) {
        why = QStringLiteral("handshake answer refused: ") + QString::fromLocal8Bit(std::strerror(errno));
        return Status::Failed;
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    return Status::Mounted;
}

void FuseMount::abort()
{
    // Closing the last descriptor of the connection aborts it.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QString FuseMount::describe(const QList<quint32> &opcodes)
{
    static const struct
    {
        quint32 opcode;
        const char *name;
    } known[] = {
        {FUSE_LOOKUP, "LOOKUP"},   {FUSE_FORGET, "FORGET"},           {FUSE_GETATTR, "GETATTR"},
        {FUSE_STATFS, "STATFS"},   {FUSE_GETXATTR, "GETXATTR"},       {FUSE_OPENDIR, "OPENDIR"},
        {FUSE_READDIR, "READDIR"}, {FUSE_ACCESS, "ACCESS"},           {FUSE_INTERRUPT, "INTERRUPT"},
        {statxOpcode, "STATX"},    {FUSE_READDIRPLUS, "READDIRPLUS"}, {FUSE_UNLINK, "UNLINK"},
        {FUSE_RMDIR, "RMDIR"},     {FUSE_RELEASEDIR, "RELEASEDIR"},   {FUSE_BATCH_FORGET, "BATCH_FORGET"},
        {FUSE_DESTROY, "DESTROY"},
    };
    QStringList names;
    for (quint32 opcode : opcodes) {
        // Opcodes not in the table are named "request", so 99 reads "request (99)".
        const char *name = "request";
        for (const auto &entry : known) {
            if (entry.opcode == opcode)
                name = entry.name;
        }
        names << QStringLiteral("%1 (%2)").arg(QLatin1String(name)).arg(opcode);
    }
    return names.join(QLatin1String(", "));
}

} // namespace testenv
