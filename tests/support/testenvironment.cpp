#include "support/testenvironment.h"

#include "app/globals.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testenv {

QString root()
{
    static const QString path = [] {
        const QString value = qEnvironmentVariable("QUILLMERE_TEST_ROOT");
        const char *names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "TMPDIR"};
        for (const char *name : names) {
            const QString folder = qEnvironmentVariable(name);
            if (value.isEmpty() || !folder.startsWith(value + QLatin1Char('/'))) {
                std::fprintf(stderr,
                             "refusing to run: %s is not below a private test root (run the tests through ctest)\n",
                             name);
                std::abort();
            }
        }
        return value;
    }();
    return path;
}

void resetFolders()
{
    const QString base = root();
    for (const char *sub : {"home", "config", "data", "xdg", "runtime", "tmp"}) {
        QDir folder(base + QLatin1Char('/') + QLatin1String(sub));
        folder.removeRecursively();
        QDir().mkpath(folder.path());
    }
}

void clearSettings()
{
    root();
    // Gone, and forgotten, before QSettings parses it: a run that died may have left a file
    // it cannot read.
    QFile::remove(settings.fileName());
    settings.sync();
    settings.clear();
    settings.sync();
}

void writeSettingsFile(const QByteArray &contents)
{
    root();
    settings.sync();
    QFile file(settings.fileName());
    QDir().mkpath(QFileInfo(file).absolutePath());
    // QSettings notices an outside change by size and modification time; make sure one of them moves.
    const QDateTime before = QFileInfo(file).lastModified();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(contents);
    file.close();
    if (QFileInfo(file).lastModified() == before) {
        QThread::msleep(20);
        file.open(QIODevice::Append);
        file.close();
        file.setFileTime(before.addSecs(1), QFileDevice::FileModificationTime);
    }
    settings.sync();
}

void clearTempEnvironment()
{
    const QStringList environment = QProcess::systemEnvironment();
    for (const QString &entry : environment) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        if (name.compare(QLatin1String("TMP"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("TEMP"), Qt::CaseInsensitive) == 0)
            qunsetenv(name.toLocal8Bit().constData());
    }
}

QString homeTrash()
{
    return root() + QStringLiteral("/data/Trash");
}

void putInTrash(int items)
{
    QDir().mkpath(homeTrash() + QStringLiteral("/files"));
    QDir().mkpath(homeTrash() + QStringLiteral("/info"));
    for (int i = 0; i < items; ++i) {
        const QString name = QStringLiteral("item%1").arg(i);
        QFile file(homeTrash() + QStringLiteral("/files/") + name);
        file.open(QIODevice::WriteOnly);
        file.write("trashed");
        QFile info(homeTrash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        info.open(QIODevice::WriteOnly);
        info.write("[Trash Info]\nPath=/somewhere/" + name.toUtf8() + "\nDeletionDate=2026-01-01T10:00:00\n");
    }
}

int itemsInTrash()
{
    return QDir(homeTrash() + QStringLiteral("/files"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
        .size();
}

QString tempFile(int i)
{
    return QDir::tempPath() + QStringLiteral("/old%1.tmp").arg(i);
}

void makeTempFiles(int count)
{
    for (int i = 0; i < count; ++i) {
        QFile file(tempFile(i));
        file.open(QIODevice::WriteOnly);
        file.write("temporary");
    }
}

int tempFilesLeft()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("old*.tmp")}, QDir::Files).size();
}

uid_t unprivilegedUid()
{
    return ::geteuid() == 0 ? 65534 : ::geteuid();
}

namespace {

gid_t unprivilegedGid()
{
    return ::geteuid() == 0 ? 65534 : ::getegid();
}

int giveEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::lchown(path, unprivilegedUid(), unprivilegedGid());
}

// What the child exits with when it cannot switch; anything else but 0 means it died.
constexpr int childCannotSwitch = 125;

} // namespace

bool giveToUnprivileged(const QString &path)
{
    if (!QDir::cleanPath(path).startsWith(root() + QLatin1Char('/')))
        return false;
    if (::geteuid() != 0)
        return true;
    return ::nftw(QFile::encodeName(path).constData(), giveEntry, 16, FTW_PHYS) == 0;
}

namespace {

// Runs body in a forked child once prepare, called in that child, has returned true; the child's
// changes to globals, its user and its mounts stay there. results receives what body returned,
// or stays empty when the child died. False when the child could not be made or prepared.
bool inChild(const std::function<bool()> &prepare, const std::function<QList<qint64>()> &body, QList<qint64> &results)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return false;
    }
    if (child == 0) {
        ::close(channel[0]);
        if (!prepare())
            ::_exit(childCannotSwitch);
        // An exception must not climb back into the test runner, which would go on in this child.
        QList<qint64> values;
        try {
            values = body();
        } catch (...) {
            ::_exit(1);
        }
        for (qint64 value : values) {
            if (::write(channel[1], &value, sizeof value) != ssize_t(sizeof value))
                ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QList<qint64> values;
    qint64 value = 0;
    while (::read(channel[0], &value, sizeof value) == ssize_t(sizeof value))
        values.append(value);
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == childCannotSwitch)
        return false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        results = values;
    return true;
}

} // namespace

bool asUnprivileged(const QString &folder, const std::function<QList<qint64>()> &body, QList<qint64> &results)
{
    results.clear();
    if (::geteuid() != 0) {
        results = body();
        return true;
    }
    const uid_t uid = unprivilegedUid();
    const gid_t gid = unprivilegedGid();
    const auto becomeUser = [&] {
        // Groups first: once the user is dropped, they can no longer be changed.
        const bool switched = ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
                              ::setresuid(uid, uid, uid) == 0 && ::setresuid(0, 0, 0) != 0;
        return switched && ::access(QFile::encodeName(folder).constData(), R_OK | W_OK | X_OK) == 0;
    };
    return inChild(becomeUser, body, results);
}

Mount::~Mount()
{
    if (!m_point.isEmpty())
        ::umount2(m_point.constData(), MNT_DETACH);
}

bool Mount::bind(const QString &from, const QString &at)
{
    const QByteArray point = QFile::encodeName(at);
    if (::mount(QFile::encodeName(from).constData(), point.constData(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    m_point = point;
    return true;
}

bool Mount::tmpfs(const QString &at, const QByteArray &options)
{
    const QByteArray point = QFile::encodeName(at);
    if (::mount("tmpfs", point.constData(), "tmpfs", 0, options.constData()) != 0)
        return false;
    m_point = point;
    return true;
}

bool overPrivateTmpfs(const QString &folder, const std::function<QList<qint64>()> &body, QList<qint64> &results)
{
    results.clear();
    const QByteArray point = QFile::encodeName(QDir::cleanPath(folder));
    struct stat before;
    if (!QDir::isAbsolutePath(folder) || ::stat(point.constData(), &before) != 0 || !S_ISDIR(before.st_mode))
        return false;
    const auto isolate = [&] {
        // Every mount made private first, so that the tmpfs cannot propagate to the machine's
        // namespace; then body runs only once folder is seen to be that fresh, empty tmpfs.
        struct statfs system;
        struct stat after;
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tmpfs", point.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=1777") == 0 &&
               ::statfs(point.constData(), &system) == 0 && system.f_type == TMPFS_MAGIC &&
               ::stat(point.constData(), &after) == 0 && after.st_dev != before.st_dev &&
               QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    return inChild(isolate, body, results);
}

} // namespace testenv
