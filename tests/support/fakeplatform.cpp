/*
 * Answers the program's platform calls from fields the test sets, and records each call so the
 * test can inspect it afterwards. Constructing one installs it as the platform instance, and
 * destroying it sets that instance to null. Heap claims use the real allocator but are tracked in
 * m_blocks, so release can report which bytes of a patterned block were written.
 */
#include "support/fakeplatform.h"

#include <cstring>

FakePlatform::FakePlatform()
{
    platform::setInstance(this);
}

FakePlatform::~FakePlatform()
{
    platform::setInstance(nullptr);
}

void FakePlatform::useQuietMachine()
{
    fakeMemory = true;
    memory.memoryLoad = 50;
    memory.totalPhys = quint64(8) << 30;
    memory.availPhys = quint64(4) << 30;
    failAllClaims = true;
}

bool FakePlatform::memoryStatus(platform::MemoryStatus &status)
{
    ++samples;
    if (!fakeMemory)
        return Platform::memoryStatus(status);
    if (memoryFails)
        return false;
    if (onSample)
        onSample(memory);
    status = memory;
    return true;
}

// Every size is recorded before the failure checks, so a refused claim still shows in claims. A
// block of patternLimit bytes or less is filled with pattern so that release can spot the writes.
void *FakePlatform::claim(quint32 size)
{
    claims.append(size);
    if (failAllClaims || (claimFails && claimFails(size)))
        return nullptr;
    void *block = Platform::claim(size);
    if (block) {
        m_blocks.insert(block, size);
        if (size <= patternLimit)
            std::memset(block, pattern, size);
    }
    return block;
}

void FakePlatform::release(void *block)
{
    // take yields 0 for a block not claimed here. That 0 is still appended to released, but the
    // scan is skipped.
    const quint32 size = m_blocks.take(block);
    released.append(size);
    if (size != 0 && size <= patternLimit) {
        // A few offsets are enough to tell the expected writes from a block written all over.
        const unsigned char *bytes = static_cast<const unsigned char *>(block);
        QList<quint32> offsets;
        for (quint32 i = 0; i < size && offsets.size() < 8; ++i) {
            if (bytes[i] != pattern)
                offsets.append(i);
        }
        written.append(offsets);
    }
    Platform::release(block);
}

quint64 FakePlatform::uptimeMs()
{
    // A negative fixedUptimeMs, the default -1, means the real uptime.
    return fixedUptimeMs >= 0 ? quint64(fixedUptimeMs) : Platform::uptimeMs();
}

QDateTime FakePlatform::currentDateTime()
{
    return Platform::currentDateTime().addSecs(clockOffsetSecs);
}

qint64 FakePlatform::fileClockMs()
{
    return Platform::fileClockMs() + fileClockOffsetSecs * 1000;
}

QString FakePlatform::windowsDirectory()
{
    return windowsFolder;
}

QString FakePlatform::systemDirectory()
{
    return systemFolder;
}

QString FakePlatform::programFolder()
{
    return programFolderPath.isEmpty() ? Platform::programFolder() : programFolderPath;
}

QString FakePlatform::accountHome()
{
    return accountHomePath;
}

QFileInfoList FakePlatform::drives()
{
    return driveRoots;
}

QStringList FakePlatform::mountPoints()
{
    return mounts;
}

void FakePlatform::playTrashSound()
{
    ++trashSounds;
}

bool FakePlatform::openDocument(const QString &path)
{
    openedDocuments.append(path);
    return openSucceeds;
}

void FakePlatform::showBalloon(QSystemTrayIcon *, const QString &title, const QString &text, int msecs)
{
    balloons.append({title, text, msecs});
}
