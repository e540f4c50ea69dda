#ifndef QUILLMERE_TESTS_CLEANERTREE_H
#define QUILLMERE_TESTS_CLEANERTREE_H

// Small helpers to build real file trees for the cleaner tests.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QString>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tree {

inline QString folder(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

inline QString file(const QString &path, int size = 10)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(size, 'x'));
    return path;
}

// A file whose path is raw bytes (names that are not valid UTF-8).
inline bool rawFile(const QByteArray &path, int size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::string data(size_t(size), 'x');
    const bool written = ::write(fd, data.data(), data.size()) == ssize_t(data.size());
    ::close(fd);
    return written;
}

inline bool fifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

// A socket left on disk by a server that has gone. sun_path holds only 108 bytes, so the
// short name is bound from inside its folder rather than by the full path.
inline bool socket(const QString &path)
{
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0)
        return false;
    bool bound = false;
    if (::chdir(QFile::encodeName(info.absolutePath()).constData()) == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un address;
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        if (fd >= 0 && size_t(name.size()) < sizeof address.sun_path) {
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            bound = ::bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) == 0;
        }
        if (fd >= 0)
            ::close(fd);
        bound = ::fchdir(here) == 0 && bound;
    }
    ::close(here);
    return bound;
}

// A character device like /dev/null; needs the right to make device nodes.
inline bool charDevice(const QString &path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

// Sets the read and modification times (ms since the epoch) of path itself, a link included.
inline bool setTimes(const QString &path, qint64 readMs, qint64 modifiedMs)
{
    struct timespec times[2];
    times[0].tv_sec = readMs / 1000;
    times[0].tv_nsec = (readMs % 1000) * 1000000;
    times[1].tv_sec = modifiedMs / 1000;
    times[1].tv_nsec = (modifiedMs % 1000) * 1000000;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

inline bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

inline unsigned mode(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the mode of path (chmod follows a link: give it the entry itself).
inline bool setMode(const QString &path, unsigned mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

inline int entries(const QString &path)
{
    return int(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size());
}

// Whether the file system of path records a birth time (statx gives STATX_BTIME).
inline bool hasBirthTime(const QString &path)
{
    struct statx st;
    return ::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st) == 0 &&
           (st.stx_mask & STATX_BTIME);
}

enum class LockAnswer
{
    Granted,
    Refused,
    Failed // the folder could not be opened, or the child did not answer
};

// Asks, from a child process and without waiting, for a shared BSD lock (flock) on a folder, as
// another program would; the lock goes with the child.
inline LockAnswer tryLockShared(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls here: the parent may have other threads.
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            ::_exit(2);
        ::_exit(::flock(fd, LOCK_SH | LOCK_NB) == 0 ? 0 : errno == EWOULDBLOCK ? 1 : 2);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return LockAnswer::Failed;
    switch (WEXITSTATUS(status)) {
    case 0:
        return LockAnswer::Granted;
    case 1:
        return LockAnswer::Refused;
    default:
        return LockAnswer::Failed;
    }
}

// A BSD lock (flock) on a folder, held by a child process, as another program would hold it,
// until release() or the end of the scope.
class FolderLock
{
public:
    FolderLock(const QString &path, bool exclusive)
    {
        const QByteArray name = QFile::encodeName(path);
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only system calls here: the parent may have other threads.
            const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const char locked = fd >= 0 && ::flock(fd, exclusive ? LOCK_EX : LOCK_SH) == 0;
            if (::write(ready[1], &locked, 1) == 1)
                for (;;)
                    ::pause();
            ::_exit(1);
        }
        ::close(ready[1]);
        char locked = 0;
        m_held = m_pid > 0 && ::read(ready[0], &locked, 1) == 1 && locked;
        ::close(ready[0]);
    }
    ~FolderLock() { release(); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    bool held() const { return m_held; }

    // Ends the child, and with it the lock.
    void release()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
        m_held = false;
    }

private:
    pid_t m_pid = -1;
    bool m_held = false;
};

} // namespace tree

#endif
