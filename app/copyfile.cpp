#include "app/copyfile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Streams the open source into the open target; the codes from 3 on are copyFile's.
int copyOpenFiles(QFile &in, QFile &out)
{
    char buffer[4096];
    quint64 total = 0;
    while (!in.atEnd()) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        if (out.write(buffer, got) != got) {
            in.close();
            out.close();
            return 3;
        }
        total += quint64(got);
    }
    in.close();
    out.close();
    return total != quint64(in.size()) ? 4 : 0;
}

} // namespace

int copyFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    // Unbuffered, so that a refused write (a full disk) shows in the count of that write
    // instead of failing unseen when the buffer is flushed at close.
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        in.close();
        return 2;
    }
    return copyOpenFiles(in, out);
}

int copyToNewFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    // Creating the file is the last test of its name: whatever stands there at this moment,
    // a link included, makes the open fail instead of being followed or truncated.
    const int fd =
        ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat created;
    QFile out;
    if (fd < 0 || ::fstat(fd, &created) != 0 ||
        !out.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        in.close();
        return 2;
    }
    const int code = copyOpenFiles(in, out);
    // A short copy (a full disk) would pass for the whole file with whoever opens it next:
    // the file we created goes again, and only that one, should the name hold another by now.
    struct stat st;
    if (code != 0 && ::lstat(QFile::encodeName(target).constData(), &st) == 0 && st.st_dev == created.st_dev &&
        st.st_ino == created.st_ino)
        ::unlink(QFile::encodeName(target).constData());
    return code;
}

namespace {

// Adds the owner's write permission to a regular file, through a descriptor opened
// without following a link, so that nothing else can be reached by a swap in between.
// Group and others never get one: on Linux the folder's permission decides a removal.
// Only a file whose one name is this one changes mode: a hard link shares its inode, and so
// its mode, with a name elsewhere, and a file with no name left is gone already. The removal
// needs no such bit anyway.
void makeWritableByOwner(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && !(st.st_mode & S_IWUSR))
        ::fchmod(fd, (st.st_mode & 07777) | S_IWUSR);
    ::close(fd);
}

} // namespace

void writeDocuments(const QString &folder)
{
    const QStringList patterns{QStringLiteral("licence*.rtf"), QStringLiteral("documentation*.html")};
    for (const QString &pattern : patterns) {
        const QStringList names = QDir(QStringLiteral(":/")).entryList({pattern}, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            const QString source = QStringLiteral(":/") + name;
            const QString target = folder + QLatin1Char('/') + name;
            const QByteArray path = QFile::encodeName(target);
            // The entry itself is judged: a link at the name, dangling or not, is removed as a
            // link, whatever it points at.
            struct stat st;
            if (::lstat(path.constData(), &st) == 0) {
                if (S_ISLNK(st.st_mode)) {
                    ::unlink(path.constData());
                } else if (quint64(st.st_size) != quint64(QFile(source).size())) {
                    if (S_ISREG(st.st_mode))
                        makeWritableByOwner(path);
                    ::unlink(path.constData());
                }
            }
            if (::lstat(path.constData(), &st) != 0 && errno == ENOENT)
                copyToNewFile(source, target);
        }
    }
}
