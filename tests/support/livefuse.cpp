/*
 * Runs a FUSE daemon on its own thread. mount starts serve, which polls the connection and an
 * eventfd and hands each request to answer. answer builds the result and writes it through reply.
 * The entries are fixed at construction: node 1 is the root and entry i is node i + 2. A removal
 * only marks m_gone, so later lookups and listings skip that name. m_requests and m_removed are
 * shared with the test thread under m_mutex, while m_gone is touched only by the daemon thread.
 * abort must stop the thread before the descriptor is closed.
 */
#include "support/livefuse.h"

#include <QDateTime>
#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace testenv {

namespace {

// Longer than any test: what the kernel was told it may keep, it keeps throughout.
constexpr quint64 cacheSeconds = 3600;

// The answer to STATX (protocol 7.39), newer than the kernel header we build with.
struct StatxTime
{
    qint64 sec;
    quint32 nsec;
    qint32 reserved;
};

struct StatxAttributes
{
    quint32 mask;
    quint32 blksize;
    quint64 attributes;
    quint32 nlink;
    quint32 uid;
    quint32 gid;
    quint16 mode;
    quint16 spare0;
    quint64 ino;
    quint64 size;
    quint64 blocks;
    quint64 attributesMask;
    StatxTime atime;
    StatxTime btime;
    StatxTime ctime;
    StatxTime mtime;
    quint32 rdevMajor;
    quint32 rdevMinor;
    quint32 devMajor;
    quint32 devMinor;
    quint64 spare2[14];
};

struct StatxOut
{
    quint64 attrValid;
    quint32 attrValidNsec;
    quint32 flags;
    quint64 spare[2];
    StatxAttributes stat;
};

// The kernel takes an answer of exactly this size and no other.
static_assert(sizeof(StatxOut) == 288, "the STATX answer does not match the protocol");

// With the root at node 1, entry 0 is node 2, entry 1 is node 3, and so on.
constexpr quint64 firstEntryNode = FUSE_ROOT_ID + 1;

// The root folder when entry is null; its times are always now.
fuse_attr attributesOf(quint64 node, const LiveFuseMount::Entry *entry, bool fresh)
{
    // For the root, only the time is set (to now), and the size stays 0.
    LiveFuseMount::Attributes values;
    values.time = QDateTime::currentSecsSinceEpoch();
    if (entry)
        values = fresh ? entry->fresh : entry->cached;
    const bool folder = !entry || entry->folder;
    fuse_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.ino = node;
    attr.size = values.size;
    // Blocks count 512-byte units rounded up: a 1000-byte file gives (1000 + 511) / 512 = 2.
    attr.blocks = (values.size + 511) / 512;
    attr.atime = attr.mtime = attr.ctime = quint64(values.time);
    attr.mode = folder ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    attr.nlink = folder ? 2 : 1;
    attr.uid = ::geteuid();
    attr.gid = ::getegid();
    attr.blksize = 4096;
    return attr;
}

QByteArray nameIn(const char *argument, size_t size)
{
    // strnlen stops at the argument's end if no terminating zero arrived.
    return QByteArray(argument, int(strnlen(argument, size)));
}

} // namespace

LiveFuseMount::LiveFuseMount(std::vector<Entry> entries, Statx statx)
    : m_entries(std::move(entries)), m_gone(m_entries.size(), false), m_statx(statx)
{}

LiveFuseMount::~LiveFuseMount()
{
    abort();
    if (m_stop >= 0)
        ::close(m_stop);
}

FuseMount::Status LiveFuseMount::mount(const QString &at, QString &why)
{
    // The eventfd is made before mounting, so that serve can be stopped as soon as it runs.
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    if (m_stop < 0) {
        why = QStringLiteral("eventfd: ") + QString::fromLocal8Bit(std::strerror(errno));
        return Status::Failed;
    }
    const Status status = FuseMount::mount(at, false, why);
    if (status == Status::Mounted)
        m_daemon = std::thread(&LiveFuseMount::serve, this);
    return status;
}

void LiveFuseMount::abort()
{
    // The daemon lets go of the connection first: only then does closing it abort it.
    if (m_daemon.joinable()) {
        ::eventfd_write(m_stop, 1);
        m_daemon.join();
    }
    FuseMount::abort();
}

QList<quint32> LiveFuseMount::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<QByteArray> LiveFuseMount::removed() const
{
    QMutexLocker lock(&m_mutex);
    return m_removed;
}

void LiveFuseMount::serve()
{
    std::vector<char> buffer(readBufferSize);
    for (;;) {
        pollfd ready[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // A stop request is checked before any pending request, so the thread leaves without
        // touching m_fd again once abort has asked it to.
        if (ready[1].revents)
            return;
        // Reads shorter than a header are dropped. EAGAIN, EINTR and ENOENT just lead to another
        // poll, and any other error ends serve.
        const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n >= ssize_t(sizeof(fuse_in_header)))
            answer(buffer.data(), size_t(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != ENOENT)
            return; // ENODEV: unmounted or aborted
    }
}

void LiveFuseMount::answer(const char *request, size_t size)
{
    fuse_in_header in;
    std::memcpy(&in, request, sizeof in);
    const char *argument = request + sizeof in;
    const size_t argumentSize = size - sizeof in;
    {
        QMutexLocker lock(&m_mutex);
        // Every request is recorded before it is handled, the forgets that get no answer included.
        m_requests << in.opcode;
    }

    // Node 1 is the root and the entries follow it; requests about no node carry 0.
    const bool isRoot = in.nodeid == FUSE_ROOT_ID;
    // This index is meaningful only when nodeid is at least firstEntryNode, which the next line
    // checks before using it.
    const quint64 index = in.nodeid - firstEntryNode;
    const Entry *node = in.nodeid >= firstEntryNode && index < m_entries.size() ? &m_entries[index] : nullptr;

    // Every entry lies in the root; -1 for a name that is not there (or no longer).
    const auto find = [&](const QByteArray &name) {
        // Names are found only under the root, since no entry has children. Removed entries are
        // skipped, so looking up a removed name gets ENOENT.
        for (size_t i = 0; isRoot && i < m_entries.size(); ++i) {
            if (!m_gone[i] && m_entries[i].name == name)
                return int(i);
        }
        return -1;
    };

    switch (in.opcode) {
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT: // every request is answered at once anyway
        return;          // none of these takes an answer
    case FUSE_LOOKUP: {
        const int i = find(nameIn(argument, argumentSize));
        if (i < 0)
            return reply(in.unique, ENOENT);
        fuse_entry_out out;
        std::memset(&out, 0, sizeof out);
        out.nodeid = firstEntryNode + quint64(i);
        // The name and its cached attributes may be kept by the kernel for cacheSeconds; only
        // GETATTR or STATX return the fresh ones.
        out.entry_valid = out.attr_valid = cacheSeconds;
        out.attr = attributesOf(out.nodeid, &m_entries[size_t(i)], false);
        return reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_GETATTR:
    case statxOpcode: {
        if (!isRoot && !node)
            return reply(in.unique, ENOENT);
        const fuse_attr attr = attributesOf(in.nodeid, node, true);
        if (in.opcode == FUSE_GETATTR) {
            fuse_attr_out out;
            std::memset(&out, 0, sizeof out);
            out.attr_valid = cacheSeconds;
            out.attr = attr;
            return reply(in.unique, 0, &out, sizeof out);
        }
        if (m_statx == Statx::Refused)
            return reply(in.unique, ENOSYS);
        StatxOut out;
        std::memset(&out, 0, sizeof out);
        out.attrValid = cacheSeconds;
        out.stat.mask = STATX_BASIC_STATS | STATX_BTIME;
        out.stat.blksize = attr.blksize;
        out.stat.nlink = attr.nlink;
        out.stat.uid = attr.uid;
        out.stat.gid = attr.gid;
        out.stat.mode = quint16(attr.mode);
        out.stat.ino = attr.ino;
        out.stat.size = attr.size;
        out.stat.blocks = attr.blocks;
        // All four times, the birth time included, take the entry's one time, and the nanoseconds
        // stay zero.
        out.stat.atime.sec = out.stat.btime.sec = out.stat.ctime.sec = out.stat.mtime.sec = qint64(attr.mtime);
        return reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_OPENDIR: {
        fuse_open_out out;
        // The zeroed answer gives a handle of 0, and nothing is kept per open folder.
        std::memset(&out, 0, sizeof out);
        return reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_READDIR: {
        fuse_read_in read;
        std::memset(&read, 0, sizeof read);
        std::memcpy(&read, argument, std::min(sizeof read, argumentSize));
        // Only the root has entries; an entry's offset is its index plus one.
        std::vector<char> out;
        // The kernel's offset is the resume point: entry i carries off = i + 1, so a listing
        // stopped after index 2 resumes with offset 3 at index 3. Removed entries keep their slot,
        // so offsets stay stable.
        for (size_t i = read.offset; isRoot && i < m_entries.size(); ++i) {
            if (m_gone[i])
                continue;
            const QByteArray &name = m_entries[i].name;
            // A record is the header up to the name, then the name, then zero padding to 8 bytes:
            // a 5-byte name takes FUSE_DIRENT_ALIGN(24 + 5) = 32 bytes.
            const size_t length = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + size_t(name.size()));
            // The batch ends at the first record that would overflow the kernel's size, and the
            // kernel asks again from the last offset. An empty answer ends the listing.
            if (out.size() + length > read.size)
                break;
            fuse_dirent entry;
            entry.ino = firstEntryNode + i;
            entry.off = i + 1;
            entry.namelen = quint32(name.size());
            entry.type = m_entries[i].folder ? DT_DIR : DT_REG;
            const size_t at = out.size();
            out.resize(at + length, '\0');
            std::memcpy(out.data() + at, &entry, FUSE_NAME_OFFSET);
            std::memcpy(out.data() + at + FUSE_NAME_OFFSET, name.constData(), size_t(name.size()));
        }
        return reply(in.unique, 0, out.data(), out.size());
    }
    case FUSE_STATFS: {
        fuse_statfs_out out;
        std::memset(&out, 0, sizeof out);
        out.st.blocks = 1024;
        out.st.bfree = out.st.bavail = 512;
        out.st.files = 64;
        out.st.ffree = 32;
        out.st.bsize = out.st.frsize = 4096;
        out.st.namelen = 255;
        return reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_UNLINK:
    case FUSE_RMDIR: {
        const QByteArray name = nameIn(argument, argumentSize);
        const int i = find(name);
        if (i < 0)
            return reply(in.unique, ENOENT);
        // The opcode must match the entry's kind: RMDIR on a file gets ENOTDIR and UNLINK on a
        // folder gets EISDIR.
        if (m_entries[size_t(i)].folder != (in.opcode == FUSE_RMDIR))
            return reply(in.unique, in.opcode == FUSE_RMDIR ? ENOTDIR : EISDIR);
        // The entry is only marked gone. It vanishes from lookups and listings, but its node id
        // still answers GETATTR.
        m_gone[size_t(i)] = true;
        {
            QMutexLocker lock(&m_mutex);
            m_removed << name;
        }
        return reply(in.unique, 0);
    }
    case FUSE_RELEASEDIR:
    case FUSE_DESTROY:
        return reply(in.unique, 0);
    default: // ACCESS, GETXATTR and the rest: unsupported, which the kernel remembers
        return reply(in.unique, ENOSYS);
    }
}

void LiveFuseMount::reply(quint64 unique, int error, const void *payload, size_t size)
{
    fuse_out_header header;
    // len covers the header and payload, and the error goes out negated, so ENOENT is sent as
    // -ENOENT.
    header.len = quint32(sizeof header + size);
    header.error = -error;
    header.unique = unique;
    iovec parts[2] = {{&header, sizeof header}, {const_cast<void *>(payload), size}};
    // A request interrupted meanwhile is refused with ENOENT: nothing is left to do then.
    (void)::writev(m_fd, parts, size ? 2 : 1);
}

} // namespace testenv
