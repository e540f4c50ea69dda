#include "tray/freeingpass.h"

#include "app/globals.h"
#include "app/settings.h"
#include "dialogs/statswindow.h"
#include "platform/platform.h"
#include "tray/mainwindow.h"

#include <QVariant>

namespace freeing {

namespace {

Counters passCounters;

struct LevelRule
{
    quint32 minimum;
    quint32 step;
};

LevelRule ruleFor(int level, quint32 first)
{
    switch (level) {
    case 1:
        return {first >> 3, qMax<quint32>(first >> 9, 4096)};
    case 2:
        return {first >> 4, qMax<quint32>(first >> 7, 4096)};
    default:
        return {first >> 4, first >> 5};
    }
}

// The share taken off after the r-th failure; it falls as r grows.
quint32 decrementFor(int level, quint32 size, quint32 r)
{
    switch (level) {
    case 1:
        return size / 18 / r;
    case 2:
        return (size >> 2) / r;
    default:
        return size / 3 / r;
    }
}

// Once the divided share is below the step, r is parked here and only the step is taken off.
const quint32 fixedStepMarker = 1024;

} // namespace

quint32 blockSizeFor(quint64 available)
{
    if (available >= 2147483647u)
        return 2147483646u;
    if (available <= 131071u)
        return 131072u;
    return static_cast<quint32>(available) + 1;
}

void *claimBlock(int level, quint64 available, quint32 &size)
{
    platform::Platform &system = platform::instance();
    const quint32 first = blockSizeFor(available);
    const LevelRule rule = ruleFor(level, first);
    quint32 s = first;
    quint32 r = 0;
    // s never reaches the step here (the minimum is above it), so the subtractions cannot wrap.
    while (s > rule.minimum) {
        if (void *block = system.claim(s)) {
            // Two touches are enough to make the system back the block's ends with real pages.
            static_cast<char *>(block)[0] = 0;
            static_cast<char *>(block)[s - 1] = 0;
            size = s;
            return block;
        }
        if (r == fixedStepMarker) {
            s -= rule.step;
        } else {
            ++r;
            const quint32 d = decrementFor(level, s, r);
            if (d < rule.step)
                r = fixedStepMarker;
            s -= d;
        }
    }
    size = 0;
    return nullptr;
}

Counters &counters()
{
    return passCounters;
}

namespace {

// Level 2 and 3 are sized from a fresh sample taken while the outer blocks are held.
// Without one there is no current figure to size a block from, so the nesting ends.
void runLevel(int level, quint64 available, platform::MemoryStatus &record)
{
    quint32 size = 0;
    void *block = claimBlock(level, available, size);
    if (!block)
        return;

    platform::Platform &system = platform::instance();
    if (level == 1) {
        ++passCounters.levelOneCounter;
        // Levels 5 to 7 go one deeper only after every second block. The bound keeps a
        // level below 1 (never loaded, but the load value is 0) from dividing by zero.
        const int rate = qMax(1, (analysisPower + 3) / 4);
        if (passCounters.levelOneCounter % rate == 0) {
            passCounters.levelOneCounter = 0;
            if (system.memoryStatus(record))
                runLevel(2, record.availPhys, record);
        }
    } else if (level == 2) {
        ++passCounters.levelTwoCounter;
        if (passCounters.levelTwoCounter % 2 == 0) {
            passCounters.levelTwoCounter = 0;
            if (system.memoryStatus(record))
                runLevel(3, record.availPhys, record);
        }
    }
    system.release(block);
}

// What the three available figures rose by; a fall counts as nothing.
quint64 gainOver(const platform::MemoryStatus &before, const platform::MemoryStatus &after)
{
    quint64 gain = 0;
    if (after.availPhys > before.availPhys)
        gain += after.availPhys - before.availPhys;
    if (after.availPageFile > before.availPageFile)
        gain += after.availPageFile - before.availPageFile;
    if (after.availVirtual > before.availVirtual)
        gain += after.availVirtual - before.availVirtual;
    return gain;
}

} // namespace

} // namespace freeing

void mainWindow::mainTimerFunction()
{
    platform::Platform &system = platform::instance();
    freeing::Counters &counters = freeing::counters();

    // A failed sample keeps the last good figures: a zero total must never reach a division.
    platform::MemoryStatus record;
    const bool sampled = system.memoryStatus(record);
    if (sampled) {
        freeMemoryPercent = 100 - static_cast<int>(record.memoryLoad);
        totalPhysMemory = record.totalPhys;
        availPhysMemory = record.availPhys;
    }

    if (theStatsWindow->isVisible())
        theStatsWindow->updateMemory();

    if (!isStarting && !pauseFlag) {
        ++counters.tickCounter;
        if (counters.tickCounter % (analysisPower + 1) == 0) {
            counters.tickCounter = 0;

            const platform::MemoryStatus before = record;
            freeing::runLevel(1, availPhysMemory, record);

            // Without both samples of this tick there is nothing to compare, so nothing is counted.
            platform::MemoryStatus after;
            const quint64 gain = sampled && system.memoryStatus(after) ? freeing::gainOver(before, after) : 0;
            if (gain != 0) {
                const quint64 gainKB = (gain + 512) >> 10;
                sessionFreedKB += gainKB;
                addToSplitTotal(gainedMem1, gainedMem2, gainKB, SplitUnit::KiloBytes);
                writeSetting(QStringLiteral("GainedMem1"), QVariant(qulonglong(gainedMem1)));
                writeSetting(QStringLiteral("GainedMem2"), QVariant(qulonglong(gainedMem2)));
                if (theStatsWindow->isVisible())
                    theStatsWindow->updateFreedMemory();
            }
        }
    }

    updateTrayIcon();
}
