#ifndef QUILLMERE_TESTS_FAKEPLATFORM_H
#define QUILLMERE_TESTS_FAKEPLATFORM_H

#include "platform/platform.h"

#include <QList>
#include <QStringList>
#include <functional>

// A platform whose answers the test sets. Everything not set falls back to the real
// one, except the folders, the drives and the mounts, which default to nothing so
// that a test never reaches the machine's own /tmp, /var/tmp or volumes.
class FakePlatform : public platform::Platform
{
public:
    FakePlatform();
    ~FakePlatform() override;

    bool memoryStatus(platform::MemoryStatus &status) override;
    void *claim(quint32 size) override;
    void release(void *block) override;
    quint64 uptimeMs() override;
    QDateTime currentDateTime() override;
    qint64 fileClockMs() override;
    QString windowsDirectory() override;
    QString systemDirectory() override;
    QString programFolder() override;
    QString accountHome() override;
    QFileInfoList drives() override;
    QStringList mountPoints() override;
    void playTrashSound() override;
    bool openDocument(const QString &path) override;
    void showBalloon(QSystemTrayIcon *icon, const QString &title, const QString &text, int msecs) override;

    // A machine of 8 GiB, half of it free, on which every claim fails: a freeing pass changes nothing.
    void useQuietMachine();

    // Memory: when set, samples come from here (memoryFails makes them fail).
    bool fakeMemory = false;
    bool memoryFails = false;
    platform::MemoryStatus memory;
    // Called on every sample, before it is returned (to change figures between samples).
    std::function<void(platform::MemoryStatus &)> onSample;
    int samples = 0;

    // Heap: claims of these sizes (or all, with failAllClaims) fail; every size asked for is recorded.
    bool failAllClaims = false;
    std::function<bool(quint32)> claimFails;
    QList<quint32> claims;
    QList<quint32> released;
    // Blocks up to patternLimit bytes come filled with pattern; at their release the offsets
    // that no longer hold it (the first few) are recorded here, one entry per such block.
    static constexpr quint32 patternLimit = 16 << 20;
    static constexpr unsigned char pattern = 0xA5;
    QList<QList<quint32>> written;

    // Clock: an offset added to the real time, and a fixed uptime when set.
    qint64 clockOffsetSecs = 0;
    qint64 fixedUptimeMs = -1;
    // The clock that stamps files' times, moved apart from the wall clock above (a time faker moves only that one).
    qint64 fileClockOffsetSecs = 0;

    QString windowsFolder;
    QString systemFolder;
    QString programFolderPath; // empty: the real one
    QString accountHomePath;   // the account database's home; empty: none known (never the machine's own)
    QFileInfoList driveRoots;
    QStringList mounts;

    int trashSounds = 0;
    QStringList openedDocuments;
    bool openSucceeds = true;

    struct Balloon
    {
        QString title;
        QString text;
        int msecs;
    };
    QList<Balloon> balloons;

private:
    QHash<void *, quint32> m_blocks;
};

#endif
