/*
 * Implements the real platform's plain calls: heap claims through malloc and free, the clocks, the
 * fixed folders, the account's home, the drive roots and tray balloons. instance() hands out the
 * Platform installed by setInstance if there is one, otherwise a single real one built on first
 * use. setInstance does not take ownership, so an installed object must outlive every call made
 * through it.
 */
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <pwd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

Platform *installed = nullptr;

Platform &realPlatform()
{
    static Platform real;
    return real;
}

} // namespace

Platform::~Platform() = default;

Platform &instance()
{
    return installed ? *installed : realPlatform();
}

void setInstance(Platform *platform)
{
    installed = platform;
}

void *Platform::claim(quint32 size)
{
    return std::malloc(size);
}

void Platform::release(void *block)
{
    std::free(block);
}

QDateTime Platform::currentDateTime()
{
    return QDateTime::currentDateTime();
}

qint64 Platform::fileClockMs()
{
    struct timespec now;
    // The system call goes to the kernel directly, past any libc clock function a preloaded
    // library replaces; should it fail, Qt's own clock is used instead.
    if (::syscall(SYS_clock_gettime, CLOCK_REALTIME_COARSE, &now) != 0)
        return QDateTime::currentMSecsSinceEpoch();
    // Sub-millisecond nanoseconds are dropped: tv_sec 2 with tv_nsec 345678901 gives 2345.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QString Platform::windowsDirectory()
{
    // The operating system's own variable-data folder: its tmp is the system-wide persistent temporary folder.
    return QStringLiteral("/var");
}

QString Platform::systemDirectory()
{
    return QStringLiteral("/usr");
}

QString Platform::programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString Platform::accountHome()
{
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[16384];
    // A non-zero return, including a buffer too small for the entry's strings, gives an empty
    // home, as does an effective user id with no entry.
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_dir)
        return QString();
    return QFile::decodeName(found->pw_dir);
}

QFileInfoList Platform::drives()
{
    return QDir::drives();
}

void Platform::showBalloon(QSystemTrayIcon *icon, const QString &title, const QString &text, int msecs)
{
    icon->showMessage(title, text, QSystemTrayIcon::Information, msecs);
}

} // namespace platform
