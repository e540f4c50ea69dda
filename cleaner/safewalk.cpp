#include "cleaner/safewalk.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace safewalk {

namespace {

// Descriptors held at once. Deeper trees close the outer folders and reopen them
// through ".." on the way back, so the depth is bounded by memory only.
constexpr int maxOpenFolders = 128;

constexpr unsigned entryMask =
    STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME;

constexpr int entryFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

// An entry is first looked at with the attributes its file system has cached. Network and FUSE
// file systems then answer without asking their server or daemon, so a mount point whose server
// is gone or whose daemon hangs is recognised as such without waiting for it; local file systems
// ignore the flag and answer as usual.
constexpr int cachedFlags = entryFlags | AT_STATX_DONT_SYNC;

// The second look, on file systems whose attributes may be out of date. Without the flag the
// kernel answers from the same cache for as long as the server allowed it to keep them.
constexpr int freshFlags = entryFlags | AT_STATX_FORCE_SYNC;

int openWithNoAtime(int dirfd, const char *name, int flags)
{
    // Our own listing must not make folders look recently read; only the owner may ask for that.
    int fd = ::openat(dirfd, name, flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::openat(dirfd, name, flags);
    return fd;
}

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

RemovalHook removalHook = nullptr;

bool removeAt(int dirfd, const char *name, int flags)
{
    if (::unlinkat(dirfd, name, flags) != 0)
        return false;
    if (removalHook)
        removalHook(dirfd, name);
    return true;
}

qint64 msecs(const statx_timestamp &t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Read, modified, born (where the file system records it) and, for anything but a folder,
// changed in status, all strictly before the limit. A file moved in by a rename keeps its other
// times, so only its status-change time tells when it arrived. A folder's status-change time
// moves whenever it is emptied or given its owner's write bit, and must not keep it young.
bool isOld(const struct statx &st, qint64 limit)
{
    if ((st.stx_mask & STATX_BTIME) && msecs(st.stx_btime) >= limit)
        return false;
    if (!S_ISDIR(st.stx_mode) && msecs(st.stx_ctime) >= limit)
        return false;
    return msecs(st.stx_mtime) < limit && msecs(st.stx_atime) < limit;
}

struct Frame
{
    int fd;
    quint64 dev;
    quint64 ino;
    QByteArray names;
    int next = 0;
    qint64 limit = 0;
    bool old = false; // as judged in the parent's listing, before anything inside changed
    int nameInParent = -1;
    // The newest status-change time of the folders from the walk's top (left out, as every file
    // made or deleted there changes it) down to this one, each read in its parent's listing.
    // What a rename brings in keeps all its other times, so only this tells when it arrived.
    qint64 changed = std::numeric_limits<qint64>::min();
};

quint64 deviceOf(const struct statx &st)
{
    return (quint64(st.stx_dev_major) << 32) | st.stx_dev_minor;
}

bool isMountRoot(const struct statx &st)
{
    return (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// True when the file system of fd keeps no attributes that may be out of date: the local ones
// we know. Anything else (network, FUSE, stacked, unknown) is asked again before its times or
// sizes are believed.
bool hasExactAttributes(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 share it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

bool folderIdentity(int fd, quint64 &dev, quint64 &ino, unsigned &mode, bool &mountRoot)
{
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MODE | STATX_INO, &st) != 0 || !S_ISDIR(st.stx_mode))
        return false;
    dev = deviceOf(st);
    ino = st.stx_ino;
    mode = st.stx_mode;
    mountRoot = isMountRoot(st);
    return true;
}

// Adds the owner's read, write and search bits to the folder open at fd (a plain or an O_PATH
// descriptor) when it lacks one and is the user's own, on the file system of its parent dirfd.
// Group and other bits are never given. False when the folder still lacks a bit.
bool grantOwnerBits(int dirfd, int fd)
{
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MODE | STATX_UID, &st) != 0 || !S_ISDIR(st.stx_mode))
        return false;
    if ((st.stx_mode & S_IRWXU) == S_IRWXU)
        return true;
    quint64 parentDev = 0, parentIno = 0;
    unsigned parentMode = 0;
    bool parentMountRoot = false;
    if (st.stx_uid != ::geteuid() || isMountRoot(st) ||
        !folderIdentity(dirfd, parentDev, parentIno, parentMode, parentMountRoot) || deviceOf(st) != parentDev)
        return false;
    const mode_t mode = (st.stx_mode & 07777) | S_IRWXU;
    if (::fchmod(fd, mode) == 0)
        return true;
    if (errno != EBADF)
        return false;
    // An O_PATH descriptor cannot be changed itself; its /proc entry reaches exactly the folder it holds.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::chmod(path, mode) == 0;
}

// Opens the folder name below dirfd to remove everything in it, without following a link.
// Emptying the trash is the user's explicit wish: a folder of theirs that lacks the owner's
// read, write or search bit gets them first, else it would stay for ever. A folder that
// cannot even be opened is held by an O_PATH descriptor and changed through that, so a
// link swapped in for it meanwhile is never what changes.
int openToEmpty(int dirfd, const char *name)
{
    int fd = openWithNoAtime(dirfd, name, folderFlags);
    if (fd >= 0) {
        grantOwnerBits(dirfd, fd);
        return fd;
    }
    if (errno != EACCES)
        return -1;
    const int pathfd = ::openat(dirfd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (pathfd < 0)
        return -1;
    if (grantOwnerBits(dirfd, pathfd))
        fd = openWithNoAtime(pathfd, ".", folderFlags);
    ::close(pathfd);
    return fd;
}

class Walker
{
public:
    Walker(Mode mode, const LimitFunction &limit, const FolderIds &skip) : m_mode(mode), m_limit(limit), m_skip(skip) {}

    Result run(int rootfd)
    {
        unsigned mode = 0;
        bool mountRoot = false;
        Frame root{rootfd, 0, 0, {}, 0, 0, false, -1};
        if (!folderIdentity(rootfd, root.dev, root.ino, mode, mountRoot) || isSkipped(root.dev, root.ino) ||
            !mayJudge(rootfd) || !enter(root)) {
            ::close(rootfd);
            return m_result;
        }
        m_exact = hasExactAttributes(rootfd);
        m_stack.push_back(std::move(root));
        while (!m_stack.empty() && !m_stop) {
            if (m_stack.back().next >= m_stack.back().names.size())
                leave();
            else
                step();
        }
        for (int i = m_lowestOpen; i < int(m_stack.size()); ++i)
            ::close(m_stack[i].fd);
        return m_result;
    }

private:
    bool isSkipped(quint64 dev, quint64 ino) const
    {
        for (const FolderId &id : m_skip) {
            if (id.valid && dev == id.dev && ino == id.ino)
                return true;
        }
        return false;
    }

    bool judgesAge() const { return m_mode == Mode::FindOld || m_mode == Mode::DeleteOld; }
    bool removesFolder(const Frame &f) const
    {
        return m_mode == Mode::RemoveAll || (m_mode == Mode::DeleteOld && f.old);
    }

    // An entry of the folder f is old only when the folders it lies in are old by their
    // status-change times too: a folder moved in with old files counts from the move.
    static bool isOldIn(const Frame &f, const struct statx &st) { return f.changed < f.limit && isOld(st, f.limit); }

    // A process keeps its folder from being aged by holding a BSD lock on it, shared or exclusive;
    // systemd-tmpfiles tests it the same way. The deletion keeps the lock until it is done with the
    // folder, so that a program that locks it meanwhile waits rather than loses files; the search
    // changes nothing and lets go at once. The trash is emptied whatever locks it holds.
    bool mayJudge(int fd) const
    {
        if (!judgesAge())
            return true;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return false;
        if (m_mode == Mode::FindOld)
            ::flock(fd, LOCK_UN);
        return true;
    }

    bool enter(Frame &frame)
    {
        if (!listFolder(frame.fd, frame.names))
            frame.names.clear();
        if (judgesAge())
            frame.limit = m_limit();
        return true;
    }

    void step()
    {
        Frame &f = m_stack.back();
        const int offset = f.next;
        const char *name = f.names.constData() + offset;
        f.next += int(std::strlen(name)) + 1;

        struct statx st;
        if (::statx(f.fd, name, cachedFlags, entryMask, &st) != 0)
            return;
        // Another file system mounted here, or a file bind-mounted over one, is not ours to clean,
        // even when it is empty; nor is it asked anything, for it may never answer.
        if (isMountRoot(st) || deviceOf(st) != f.dev)
            return;
        // Times judged on cached attributes could be out of date: ask the file system itself.
        if (!m_exact && ::statx(f.fd, name, freshFlags, entryMask, &st) != 0)
            return;

        if (S_ISDIR(st.stx_mode)) {
            folder(f, name, offset, st);
            return;
        }
        const bool plain = S_ISREG(st.stx_mode) || S_ISLNK(st.stx_mode);
        switch (m_mode) {
        case Mode::FindOld:
            if (plain && isOldIn(f, st)) {
                m_result.found = true;
                m_stop = true;
            }
            break;
        case Mode::DeleteOld:
            // Sockets, pipes and device nodes are not temporary files: they are left alone.
            if (plain && isOldIn(f, st) && removeAt(f.fd, name, 0)) {
                ++m_result.count;
                m_result.bytes += st.stx_size;
            }
            break;
        case Mode::RemoveAll:
            if (removeAt(f.fd, name, 0)) {
                ++m_result.count;
                m_result.bytes += st.stx_size;
            }
            break;
        case Mode::SumSizes:
            m_result.bytes += st.stx_size;
            break;
        }
    }

    void folder(Frame &f, const char *name, int offset, const struct statx &st)
    {
        // A folder is judged before we enter it, because emptying it changes its times.
        const bool old = m_mode == Mode::DeleteOld && isOldIn(f, st);
        // Looked at before opening: an unreadable old folder would otherwise be removed once empty.
        if (isSkipped(deviceOf(st), st.stx_ino))
            return;

        const int fd = m_mode == Mode::RemoveAll ? openToEmpty(f.fd, name) : openWithNoAtime(f.fd, name, folderFlags);
        if (fd < 0) {
            // Unreadable: nothing inside can be judged, but an empty old folder may still go.
            if (old || m_mode == Mode::RemoveAll)
                removeAt(f.fd, name, AT_REMOVEDIR);
            return;
        }
        Frame child{fd, 0, 0, {}, 0, 0, old, offset, qMax(f.changed, msecs(st.stx_ctime))};
        unsigned mode = 0;
        bool childMountRoot = false;
        // Check what we opened, not what we looked at: it may have been swapped in between.
        if (!folderIdentity(fd, child.dev, child.ino, mode, childMountRoot) || childMountRoot || child.dev != f.dev ||
            isSkipped(child.dev, child.ino) || !mayJudge(fd)) {
            ::close(fd);
            return;
        }
        // On Linux the folder's own write permission decides whether its entries can be
        // removed; the owner's bit is enough, and group or others never get one from us.
        // A folder moved in holds nothing old yet, so it has no need of the bit.
        if (m_mode == Mode::DeleteOld && child.old && child.changed < f.limit && !(mode & S_IWUSR))
            ::fchmod(fd, (mode & 07777) | S_IWUSR);

        enter(child);
        if (int(m_stack.size()) - m_lowestOpen >= maxOpenFolders) {
            ::close(m_stack[m_lowestOpen].fd);
            m_stack[m_lowestOpen].fd = -1;
            ++m_lowestOpen;
        }
        m_stack.push_back(std::move(child));
    }

    void leave()
    {
        if (m_stack.size() == 1) {
            ::close(m_stack.back().fd);
            m_stack.pop_back();
            return;
        }
        Frame &child = m_stack.back();
        const int parentIndex = int(m_stack.size()) - 2;
        Frame &parent = m_stack[parentIndex];
        if (parent.fd < 0) {
            // Back into a folder we closed: reopen it from below and make sure it is the same one.
            const int fd = openWithNoAtime(child.fd, "..", folderFlags);
            quint64 dev = 0, ino = 0;
            unsigned mode = 0;
            bool mountRoot = false;
            // Closing it let go of its lock, which another process may have taken since.
            if (fd < 0 || !folderIdentity(fd, dev, ino, mode, mountRoot) || dev != parent.dev || ino != parent.ino ||
                (m_mode == Mode::DeleteOld && !mayJudge(fd))) {
                if (fd >= 0)
                    ::close(fd);
                m_stop = true; // the tree moved or was taken under us: stop rather than guess
                return;
            }
            parent.fd = fd;
            m_lowestOpen = parentIndex;
        }
        // Removed before it is closed, so that nobody can lock it in between.
        if (removesFolder(child))
            removeAt(parent.fd, parent.names.constData() + child.nameInParent, AT_REMOVEDIR);
        ::close(child.fd);
        m_stack.pop_back();
    }

    Mode m_mode;
    const LimitFunction &m_limit;
    const FolderIds &m_skip;
    std::vector<Frame> m_stack;
    bool m_exact = false;
    int m_lowestOpen = 0;
    bool m_stop = false;
    Result m_result;
};

} // namespace

int openFolder(const QByteArray &path)
{
    open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = folderFlags | O_NOATIME;
    how.resolve = RESOLVE_NO_SYMLINKS;
    int fd = int(::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how));
    if (fd >= 0)
        return fd;
    if (errno == EPERM) {
        how.flags = folderFlags;
        fd = int(::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how));
        if (fd >= 0 || errno != EPERM)
            return fd;
    }
    if (errno != ENOSYS && errno != EPERM)
        return -1;
    // Without openat2 (old kernels, some sandboxes) only the last component is guarded here.
    return openWithNoAtime(AT_FDCWD, path.constData(), folderFlags);
}

int openFolderAt(int dirfd, const char *name)
{
    return openWithNoAtime(dirfd, name, folderFlags);
}

bool listFolder(int dirfd, QByteArray &names)
{
    names.clear();
    alignas(8) char buffer[32768];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dirfd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        for (long pos = 0; pos < n;) {
            // struct linux_dirent64: d_ino, d_off, d_reclen, d_type, then the name.
            unsigned short reclen;
            std::memcpy(&reclen, buffer + pos + 16, sizeof reclen);
            const char *name = buffer + pos + 19;
            pos += reclen;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            names.append(name, int(std::strlen(name)) + 1);
        }
    }
}

Result walk(int dirfd, Mode mode, const LimitFunction &limit, const FolderIds &skip)
{
    return Walker(mode, limit, skip).run(dirfd);
}

void setRemovalHook(RemovalHook hook)
{
    removalHook = hook;
}

namespace {

FolderId identityAt(const char *path, int flags)
{
    FolderId id;
    struct statx st;
    if (::statx(AT_FDCWD, path, flags, STATX_TYPE | STATX_INO, &st) == 0 && S_ISDIR(st.stx_mode)) {
        id.valid = true;
        id.dev = deviceOf(st);
        id.ino = st.stx_ino;
    }
    return id;
}

} // namespace

FolderId currentFolder()
{
    // Not ".": looking that up needs the search bit on the folder, which its owner may have taken away.
    return identityAt("", AT_EMPTY_PATH);
}

FolderId folderAt(const QByteArray &path)
{
    return path.isEmpty() ? FolderId() : identityAt(path.constData(), AT_NO_AUTOMOUNT);
}

namespace {

// The device of the folder open at fd; 0 when it cannot be told.
quint64 deviceOfFolder(int fd)
{
    quint64 dev = 0, ino = 0;
    unsigned mode = 0;
    bool mountRoot = false;
    return folderIdentity(fd, dev, ino, mode, mountRoot) ? dev : 0;
}

} // namespace

bool removeEntry(int dirfd, const char *name)
{
    struct statx st;
    if (::statx(dirfd, name, cachedFlags, STATX_TYPE | STATX_MODE, &st) != 0)
        return errno == ENOENT;
    // A file bind-mounted here fails to unlink without its file system being asked anything.
    if (!S_ISDIR(st.stx_mode))
        return ::unlinkat(dirfd, name, 0) == 0 || errno == ENOENT;

    // What is mounted here is not ours to empty, and is not even opened: it may never answer.
    const quint64 parentDev = deviceOfFolder(dirfd);
    if (!isMountRoot(st) && parentDev != 0 && deviceOf(st) == parentDev) {
        const int fd = openToEmpty(dirfd, name);
        quint64 childDev = 0, ino = 0;
        unsigned mode = 0;
        bool mountRoot = false;
        // Check what we opened, not what we looked at: it may have been swapped in between.
        if (fd >= 0 && folderIdentity(fd, childDev, ino, mode, mountRoot) && !mountRoot && childDev == parentDev)
            walk(fd, Mode::RemoveAll);
        else if (fd >= 0)
            ::close(fd);
    }
    return ::unlinkat(dirfd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

quint64 entrySize(int dirfd, const char *name)
{
    struct statx st;
    if (::statx(dirfd, name, cachedFlags, STATX_TYPE | STATX_SIZE, &st) != 0 || isMountRoot(st))
        return 0;
    if (!S_ISDIR(st.stx_mode)) {
        if (!hasExactAttributes(dirfd) && ::statx(dirfd, name, freshFlags, STATX_TYPE | STATX_SIZE, &st) != 0)
            return 0;
        return st.stx_size;
    }
    if (deviceOf(st) != deviceOfFolder(dirfd))
        return 0;
    const int fd = openFolderAt(dirfd, name);
    return fd >= 0 ? walk(fd, Mode::SumSizes).bytes : 0;
}

} // namespace safewalk
