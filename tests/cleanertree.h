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

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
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

inline int entries(const QString &path)
{
    return int(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace tree

#endif
