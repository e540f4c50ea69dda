#ifndef QUILLMERE_PLATFORM_PLATFORM_H
#define QUILLMERE_PLATFORM_PLATFORM_H

// The operating-system calls the program depends on, behind one seam.
// Production code calls platform::instance(); a test installs a subclass that
// overrides what it needs to control (memory figures, failing claims, the clock,
// the drive roots, the trash volumes, the sound, the document opener).

#include <QDateTime>
#include <QFileInfoList>
#include <QString>
#include <QStringList>

class QSystemTrayIcon;

namespace platform {

// The memory status as the program uses it (all byte counts).
struct MemoryStatus
{
    quint32 memoryLoad = 0; // percent of physical memory in use, 0 to 100
    quint64 totalPhys = 0;
    quint64 availPhys = 0;
    quint64 availPageFile = 0;
    quint64 availVirtual = 0;
};

class Platform
{
public:
    virtual ~Platform();

    // Fills status from /proc/meminfo; false (status untouched) when it cannot be read.
    virtual bool memoryStatus(MemoryStatus &status);

    // Heap claims of the freeing pass; claim returns nullptr on failure.
    virtual void *claim(quint32 size);
    virtual void release(void *block);

    // Milliseconds since the system started (64-bit, never wraps).
    virtual quint64 uptimeMs();
    virtual QDateTime currentDateTime();
    // Milliseconds since the epoch on the clock the kernel stamps files' times with (its
    // coarse real-time clock), read from the kernel itself: a preloaded time faker that
    // shifts currentDateTime() does not shift the times written on files either.
    virtual qint64 fileClockMs();

    // The folders that stand in for the Windows and system folders ("/var", "/usr").
    virtual QString windowsDirectory();
    virtual QString systemDirectory();
    // The folder of the program's executable.
    virtual QString programFolder();
    // The user's home as the account database names it, whatever HOME says; empty when unknown.
    virtual QString accountHome();
    // The drive roots (on Linux, the single root "/").
    virtual QFileInfoList drives();

    // Mount points of local file systems (disks, memory), for the per-volume trash folders: a
    // network share or a FUSE mount without a disk is never looked at, for it may never answer.
    virtual QStringList mountPoints();

    // The "trash-empty" sound of the desktop's sound theme; silent without a sound server.
    virtual void playTrashSound();

    // Opens a document with the desktop's default program; false when that fails.
    virtual bool openDocument(const QString &path);

    // A balloon message at the tray icon.
    virtual void showBalloon(QSystemTrayIcon *icon, const QString &title, const QString &text, int msecs);
};

// The platform in use: the real one unless a test installed another.
Platform &instance();

// Installs platform (not owned); nullptr puts the real one back.
void setInstance(Platform *platform);

} // namespace platform

#endif
