/*
 * Drives the tray window's timer slot against a fake platform to pin down how the memory-freeing
 * pass behaves: which block sizes each nesting level claims and in what order, how often a pass
 * runs for each analysis power, how levels 2 and 3 are gated by their counters, and how the rise
 * from the sample before a pass to the one after it becomes kilobytes that are added up and saved.
 * Each test sets globals such as analysisPower and pauseFlag, queues memory figures in script for
 * the fake to hand out sample by sample, calls tick(), and then reads the sizes the fake recorded
 * as claimed, written and released. init() puts the fake, the counters and the globals back before
 * every test, so no result carries over into the next.
 */
#include "app/globals.h"
#include "app/settings.h"
#include "dialogs/optionswindow.h"
#include "dialogs/statswindow.h"
#include "support/fakeplatform.h"
#include "support/programstart.h"
#include "support/testenvironment.h"
#include "tray/freeingpass.h"
#include "tray/mainwindow.h"

#include <QLabel>
#include <QTimer>
#include <QtTest>

// Registers the status type with Qt's meta-type system so it can be a column of the data-driven
// gain test and be read back with QFETCH.
Q_DECLARE_METATYPE(platform::MemoryStatus)

namespace {

// Builds a reading with a fixed 40% load and 1 GiB of physical memory; only the available figures
// vary, and the page-file and virtual ones default to zero so a test can leave them out.
platform::MemoryStatus status(quint64 availPhys, quint64 availPageFile = 0, quint64 availVirtual = 0)
{
    platform::MemoryStatus s;
    s.memoryLoad = 40;
    s.totalPhys = quint64(1) << 30;
    s.availPhys = availPhys;
    s.availPageFile = availPageFile;
    s.availVirtual = availVirtual;
    return s;
}

// The sizes a level tries when every claim fails: the listed start, then steps of `step` down to `last`.
QList<quint32> sizes(QList<quint32> start, quint32 step, quint32 last)
{
    // Each step is checked against last before it is added: for level 1, 120353 − 25·4096 = 17953,
    // so 25 sizes follow the three listed ones, 28 claims in all.
    for (quint32 s = start.last() - step; s >= last; s -= step)
        start.append(s);
    return start;
}

} // namespace

// Holds one fake platform and one tray window for the whole run; the window is built once in
// initTestCase and every test drives it through tick().
class TestFreeingPass : public QObject
{
    Q_OBJECT

    FakePlatform fake;
    mainWindow *window = nullptr;
    // Figures handed out by the next samples, one per sample; afterwards the last one stays.
    QList<platform::MemoryStatus> script;

    // Calls the window's timer slot by name through Qt's meta-object system, as the timer would;
    // QVERIFY fails the test if the slot cannot be invoked, though it returns only from this
    // helper.
    void tick() { QVERIFY(QMetaObject::invokeMethod(window, "mainTimerFunction")); }

    // Makes the next tick run a pass at the current level.
    void passOnNextTick() { freeing::counters().tickCounter = analysisPower; }

private slots:
    // Runs once: the program and the tray window start against the fake figures, and isStarting is
    // cleared afterwards so that ticks do their work instead of being held back as at start-up.
    void initTestCase()
    {
        testenv::clearSettings();
        fake.fakeMemory = true;
        fake.memory = status(1000000);
        testenv::startProgram();
        window = testenv::createTrayWindow();
        isStarting = false;
    }

    void init()
    {
        testenv::clearSettings();
        freeing::counters() = freeing::Counters();
        fake.claims.clear();
        fake.released.clear();
        fake.written.clear();
        fake.failAllClaims = false;
        fake.claimFails = nullptr;
        fake.memoryFails = false;
        fake.memory = status(1000000);
        script.clear();
        // Every sample the program takes runs this hook, which hands out the next queued figure;
        // with nothing queued it leaves the figure the fake supplied untouched.
        fake.onSample = [this](platform::MemoryStatus &memory) {
            if (!script.isEmpty())
                memory = script.takeFirst();
        };
        // The globals the pass reads and writes are reset by hand; analysisPower 1 gives a pass on
        // every second tick.
        pauseFlag = false;
        analysisPower = 1;
        sessionFreedKB = 0;
        gainedMem1 = 0;
        gainedMem2 = 0;
        // Hidden so that a test sees a visible statistics dialog only when it shows one itself.
        theStatsWindow->hide();
    }

    void blockSize_data()
    {
        QTest::addColumn<quint64>("available");
        QTest::addColumn<quint32>("size");
        // The rows pin the edges of the size rule: up to 131071 available the block stays at
        // 131072 (2^17), from 131072 on it is one byte more than the figure, and from 2^31 − 1
        // upwards, 2^32 + 5 included, it is held at 2147483646.
        QTest::newRow("nothing") << quint64(0) << quint32(131072);
        QTest::newRow("2^17 - 1") << quint64(131071) << quint32(131072);
        QTest::newRow("2^17") << quint64(131072) << quint32(131073);
        QTest::newRow("2^31 - 2") << quint64(2147483646) << quint32(2147483647);
        QTest::newRow("2^31 - 1") << quint64(2147483647) << quint32(2147483646);
        QTest::newRow("2^32 + 5") << quint64(4294967301) << quint32(2147483646);
    }

    void blockSize()
    {
        QFETCH(quint64, available);
        QFETCH(quint32, size);
        QCOMPARE(freeing::blockSizeFor(available), size);
    }

    void claimLoopWhenEveryClaimFails_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<quint64>("available");
        QTest::addColumn<QList<quint32>>("tried");

        // With every claim failing, each level starts at 131072, the size for 0 available, walks
        // its own list of smaller sizes and then drops in 4096-byte steps; the rows give the exact
        // sizes tried.
        QTest::newRow("level 1 from 128 KiB") << 1 << quint64(0) << sizes({131072, 123791, 120353}, 4096, 17953);
        QTest::newRow("level 2 from 128 KiB")
            << 2 << quint64(0) << sizes({131072, 98304, 86016, 78848, 73920, 70224}, 4096, 8784);
        QTest::newRow("level 3 from 128 KiB")
            << 3 << quint64(0) << sizes({131072, 87382, 72819, 64728, 59334, 55379}, 4096, 10323);
    }

    void claimLoopWhenEveryClaimFails()
    {
        QFETCH(int, level);
        QFETCH(quint64, available);
        QFETCH(QList<quint32>, tried);
        fake.failAllClaims = true;
        // size starts non-zero so the test can see the function write 0 into it when it gives up
        // with a null block.
        quint32 size = 1;
        QCOMPARE(freeing::claimBlock(level, available, size), nullptr);
        QCOMPARE(size, quint32(0));
        QCOMPARE(fake.claims, tried);
    }

    void claimCountsFromTheLargestBlock()
    {
        fake.failAllClaims = true;
        // With 2^40 available the first claim is clamped to 2147483646; the counts are the total
        // claims each level makes from there before giving up.
        const int expected[] = {375, 60, 17};
        for (int level = 1; level <= 3; ++level) {
            fake.claims.clear();
            quint32 size = 0;
            QCOMPARE(freeing::claimBlock(level, quint64(1) << 40, size), nullptr);
            QCOMPARE(fake.claims.first(), quint32(2147483646));
            QCOMPARE(fake.claims.size(), expected[level - 1]);
        }
    }

    void claimTakesTheFirstSizeThatFits()
    {
        // Anything above 120353 is refused, so level 1 from 131071 available (block size 131072)
        // fails twice and keeps its third size; the block it returns is real and is handed back to
        // the fake at the end.
        fake.claimFails = [](quint32 size) { return size > 120353; };
        quint32 size = 0;
        void *block = freeing::claimBlock(1, 131071, size);
        QVERIFY(block);
        QCOMPARE(size, quint32(120353));
        QCOMPARE(fake.claims, (QList<quint32>{131072, 123791, 120353}));
        fake.release(block);
    }

    void passPeriodFollowsTheLevel_data()
    {
        QTest::addColumn<int>("level");
        for (int level = 1; level <= 7; ++level)
            QTest::addRow("level %d", level) << level;
    }

    void passPeriodFollowsTheLevel()
    {
        // A level of L runs the pass on tick L + 1 and then again after L + 1 more: level 3 makes
        // no claim on ticks 1 to 3, passes on tick 4, then on tick 8, with the counter back at 0
        // after each pass; 1000001 is the block size for the 1000000 set in init().
        QFETCH(int, level);
        analysisPower = level;
        fake.failAllClaims = true;
        for (int round = 0; round < 2; ++round) {
            for (int i = 1; i <= level; ++i) {
                tick();
                QVERIFY2(fake.claims.isEmpty(), qPrintable(QStringLiteral("pass at tick %1").arg(i)));
            }
            tick();
            QCOMPARE(fake.claims.first(), quint32(1000001));
            QCOMPARE(freeing::counters().tickCounter, 0);
            fake.claims.clear();
        }
    }

    void pauseAndStartLeaveTheTickCounterAlone()
    {
        // Three counted ticks, then ten paused and ten starting ticks that must neither count nor
        // claim; with analysisPower 7 the pass then comes on the eighth counted tick.
        analysisPower = 7;
        fake.failAllClaims = true;
        for (int i = 0; i < 3; ++i)
            tick();
        QCOMPARE(freeing::counters().tickCounter, 3);

        pauseFlag = true;
        for (int i = 0; i < 10; ++i)
            tick();
        pauseFlag = false;
        isStarting = true;
        for (int i = 0; i < 10; ++i)
            tick();
        isStarting = false;
        QCOMPARE(freeing::counters().tickCounter, 3);
        QVERIFY(fake.claims.isEmpty());

        tick();
        QCOMPARE(freeing::counters().tickCounter, 4);
        for (int i = 0; i < 3; ++i)
            tick();
        QVERIFY(fake.claims.isEmpty());
        tick();
        QVERIFY(!fake.claims.isEmpty());
    }

    void pausedTicksStillSample()
    {
        // A paused tick still refreshes the shared figures: the free percent is 100 minus the
        // load, 100 − 70 = 30, yet no claim is made.
        pauseFlag = true;
        fake.memory = status(123456789);
        fake.memory.memoryLoad = 70;
        tick();
        QCOMPARE(availPhysMemory, quint64(123456789));
        QCOMPARE(freeMemoryPercent, 30);
        QVERIFY(fake.claims.isEmpty());
    }

    void levelTwoRate_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QList<bool>>("levelTwo");
        // The rows give, pass by pass, whether level 2 runs: at these two levels on every pass, at
        // the two lower ones only on every second pass, starting with the second.
        QTest::newRow("Maximum") << 1 << QList<bool>{true, true, true, true};
        QTest::newRow("Average") << 4 << QList<bool>{true, true, true, true};
        QTest::newRow("Low") << 5 << QList<bool>{false, true, false, true};
        QTest::newRow("Minimum") << 7 << QList<bool>{false, true, false, true};
    }

    void levelTwoRate()
    {
        QFETCH(int, level);
        QFETCH(QList<bool>, levelTwo);
        analysisPower = level;
        // Level 3 (sized from 300,000 available) is kept out of the way by failing its claims.
        fake.claimFails = [](quint32 size) { return size < 400000; };
        for (bool expected : levelTwo) {
            fake.claims.clear();
            fake.released.clear();
            // The figures are read in order: the tick's own sample, the one that sizes level 2,
            // the one for level 3 and the after-sample; each figure plus one is the block size its
            // sample gives.
            script = {status(1000000), status(500000), status(300000), status(1000000)};
            passOnNextTick();
            tick();
            QCOMPARE(fake.claims.first(), quint32(1000001));
            QCOMPARE(fake.claims.contains(500001), expected);
            QCOMPARE(fake.released.contains(500001), expected);
            // Whether or not level 2 ran, the level 1 block is the last one handed back.
            QCOMPARE(fake.released.last(), quint32(1000001));
        }
    }

    void levelThreeOnEverySecondLevelTwoBlock()
    {
        // With analysisPower 1 level 2 runs on every pass, and level 3 joins it on every second
        // one, from the second pass.
        for (bool expected : {false, true, false, true}) {
            fake.claims.clear();
            fake.released.clear();
            script = {status(1000000), status(500000), status(300000), status(1000000)};
            passOnNextTick();
            tick();
            QCOMPARE(fake.claims.contains(300001), expected);
            // Released innermost first.
            const QList<quint32> released =
                expected ? QList<quint32>{300001, 500001, 1000001} : QList<quint32>{500001, 1000001};
            QCOMPARE(fake.released, released);
        }
    }

    void blocksAreWrittenAtTheirEndsOnly()
    {
        // Level 1 takes its second size, and level 3 runs on this pass.
        fake.claimFails = [](quint32 size) { return size == 1000001; };
        // levelTwoCounter starts at 1 so that this pass is the one where level 3 runs; 1000001 is
        // refused, so level 1 keeps its next size, 944446.
        freeing::counters().levelTwoCounter = 1;
        script = {status(1000000), status(500000), status(300000), status(1000000)};
        passOnNextTick();
        tick();
        QCOMPARE(fake.released, (QList<quint32>{300001, 500001, 944446}));
        // Each write entry lists the offsets touched, the first byte and the last (size − 1, so
        // 944446 − 1 = 944445), in the same order as the releases.
        const QList<QList<quint32>> ends{{0, 300000}, {0, 500000}, {0, 944445}};
        QCOMPARE(fake.written.size(), ends.size());
        for (int i = 0; i < ends.size(); ++i)
            QCOMPARE(fake.written.at(i), ends.at(i));
    }

    void noBlockAtLevelTwoStopsTheNesting()
    {
        // Every size at or below 500001 is refused: level 1 still gets 1000001, but level 2 gets
        // nothing in two passes, so level 3 never runs and levelTwoCounter stays 0, advancing only
        // for blocks level 2 actually obtained.
        fake.claimFails = [](quint32 size) { return size <= 500001; };
        for (int pass = 0; pass < 2; ++pass) {
            script = {status(1000000), status(500000), status(300000), status(1000000)};
            passOnNextTick();
            tick();
        }
        QVERIFY(!fake.claims.contains(300001));
        QCOMPARE(freeing::counters().levelTwoCounter, 0);
        QCOMPARE(fake.released, (QList<quint32>{1000001, 1000001}));
    }

    void gainIsCountedAndSaved_data()
    {
        QTest::addColumn<platform::MemoryStatus>("before");
        QTest::addColumn<platform::MemoryStatus>("after");
        QTest::addColumn<quint64>("remainderBefore");
        QTest::addColumn<quint64>("gainKB");
        QTest::addColumn<quint64>("units");
        QTest::addColumn<quint64>("remainder");

        // The gain is the sum of the rises in available physical, page-file and virtual memory, in
        // bytes rounded to the nearest KB: 512 bytes make 1 KB, 511 make 0; the total is kept as
        // units of 1048576 KB in gainedMem1 plus a remainder in gainedMem2.
        QTest::newRow("512 bytes round up")
            << status(1000000) << status(1000512) << quint64(0) << quint64(1) << quint64(0) << quint64(1);
        QTest::newRow("511 bytes round down")
            << status(1000000) << status(1000511) << quint64(0) << quint64(0) << quint64(0) << quint64(0);
        QTest::newRow("page file alone") << status(1000000, 5000, 7000) << status(900000, 7048, 7000) << quint64(0)
                                         << quint64(2) << quint64(0) << quint64(2);
        QTest::newRow("three rises add up") << status(1000000, 1000, 1000) << status(1001024, 2024, 2024) << quint64(0)
                                            << quint64(3) << quint64(0) << quint64(3);
        // A figure that falls counts as nothing: it neither wraps the gain round nor takes off another's rise.
        QTest::newRow("commit room falls") << status(1000000, 9000, 1000) << status(1002048, 1000, 1000) << quint64(0)
                                           << quint64(2) << quint64(0) << quint64(2);
        QTest::newRow("address space falls") << status(1000000, 1000, 9000) << status(1001024, 2024, 1000) << quint64(0)
                                             << quint64(2) << quint64(0) << quint64(2);
        // Physical memory rises by 1024000 bytes (1000 KB) while the address space falls by
        // 512000; only the rise counts, giving 1000 KB.
        QTest::newRow("a fall smaller than another's rise")
            << status(1000000, 0, 600000) << status(2024000, 0, 88000) << quint64(0) << quint64(1000) << quint64(0)
            << quint64(1000);
        // Carry: 1048000 + 1000 = 1049000 KB, which is 1 unit of 1048576 with 424 left over.
        QTest::newRow("carry into the units") << status(1000000) << status(1000000 + 1024000) << quint64(1048000)
                                              << quint64(1000) << quint64(1) << quint64(424);
    }

    void gainIsCountedAndSaved()
    {
        QFETCH(platform::MemoryStatus, before);
        QFETCH(platform::MemoryStatus, after);
        QFETCH(quint64, remainderBefore);
        QFETCH(quint64, gainKB);
        QFETCH(quint64, units);
        QFETCH(quint64, remainder);
        fake.failAllClaims = true;
        // The remainder and the session total start non-zero so the test sees the gain added to
        // them rather than written over them; with every claim failing only the two queued samples
        // are taken.
        gainedMem2 = remainderBefore;
        sessionFreedKB = 5;
        script = {before, after};
        passOnNextTick();
        tick();

        QCOMPARE(sessionFreedKB, 5 + gainKB);
        QCOMPARE(gainedMem1, units);
        QCOMPARE(gainedMem2, remainder);
        // Written even when the gain rounds to 0 KB.
        QCOMPARE(settings.value(QStringLiteral("GainedMem1")), QVariant(qulonglong(units)));
        QCOMPARE(settings.value(QStringLiteral("GainedMem2")), QVariant(qulonglong(remainder)));
        // The tooltip and the totals' readers keep the figure from before the pass.
        QCOMPARE(availPhysMemory, before.availPhys);
    }

    // The samples taken inside the pass, while blocks are held, show little free: the gain is
    // the rise from the tick's own sample, taken before the pass, to the one taken after it.
    void nestedPassCountsFromTheSampleBeforeIt_data()
    {
        QTest::addColumn<int>("levelTwoCounter");
        QTest::addColumn<QList<quint32>>("claims");
        // A levelTwoCounter of 0 leaves level 3 out of the pass; 1 brings it in.
        QTest::newRow("level 2") << 0 << QList<quint32>{1000001, 500001};
        QTest::newRow("level 3") << 1 << QList<quint32>{1000001, 500001, 300001};
    }

    void nestedPassCountsFromTheSampleBeforeIt()
    {
        QFETCH(int, levelTwoCounter);
        QFETCH(QList<quint32>, claims);
        freeing::counters().levelTwoCounter = levelTwoCounter;
        gainedMem2 = 1000;
        sessionFreedKB = 5;
        // Commit room and address space shrink with every block held; after the pass 20 KB of
        // memory and 4 KB of commit room are freer than before it.
        script = {status(1000000, 4000000, 9000000), status(500000, 3000000, 8000000), status(300000, 2500000, 7500000),
                  status(1000000 + 20 * 1024, 4000000 + 4 * 1024, 9000000)};
        // Without level 3 its sample is never taken, so the figure is dropped to keep the
        // after-sample in fourth place.
        if (levelTwoCounter == 0)
            script.removeAt(2);
        passOnNextTick();
        tick();

        QCOMPARE(fake.claims, claims);
        // 20 KB of memory and 4 KB of commit room make 24 KB; the address space ends where it
        // began and adds nothing.
        QCOMPARE(sessionFreedKB, quint64(5 + 24));
        QCOMPARE(gainedMem1, quint64(0));
        QCOMPARE(gainedMem2, quint64(1000 + 24));
        QCOMPARE(settings.value(QStringLiteral("GainedMem2")), QVariant(qulonglong(1000 + 24)));
    }

    void noGainWritesNothing()
    {
        fake.failAllClaims = true;
        // Every figure falls, so there is no rise at all: unlike a gain that rounds to 0 KB, this
        // writes neither setting.
        script = {status(1000000, 5000, 5000), status(999000, 4000, 4000)};
        passOnNextTick();
        tick();
        QCOMPARE(sessionFreedKB, quint64(0));
        QVERIFY(!settings.contains(QStringLiteral("GainedMem1")));
        QVERIFY(!settings.contains(QStringLiteral("GainedMem2")));
    }

    void gainRefreshesAVisibleDialog()
    {
        theStatsWindow->show();
        auto *total = theStatsWindow->findChild<QLabel *>(QStringLiteral("totalFreedValue"));
        fake.failAllClaims = true;
        // The 20 KB gain goes into a total that init() left at 0, and the visible label must
        // already show it in its bold value.
        script = {status(1000000), status(1000000 + 20 * 1024)};
        passOnNextTick();
        tick();
        QVERIFY2(total->text().contains(QStringLiteral(">20 KB<")), qPrintable(total->text()));
    }

    void failedTickSampleKeepsTheLastFigures()
    {
        // A good first tick sets the figures to 1000000 available and 100 − 40 = 60 percent free.
        fake.memory = status(1000000);
        tick();
        const quint64 total = totalPhysMemory;
        fake.memoryFails = true;
        fake.failAllClaims = true;
        passOnNextTick();
        tick();
        QCOMPARE(totalPhysMemory, total);
        QCOMPARE(availPhysMemory, quint64(1000000));
        QCOMPARE(freeMemoryPercent, 60);
        // The pass still runs from the last good figure, but nothing is counted.
        QCOMPARE(fake.claims.first(), quint32(1000001));
        QVERIFY(!settings.contains(QStringLiteral("GainedMem1")));
    }

    void failedSampleDuringThePass()
    {
        // Only the tick's own sample succeeds: level 2 has no figure to size a block from, and
        // without an after-sample there is no gain.
        int samples = 0;
        // Counts the one sample that succeeds and then makes the fake fail every later one.
        fake.onSample = [this, &samples](platform::MemoryStatus &) {
            ++samples;
            fake.memoryFails = true;
        };
        passOnNextTick();
        tick();
        QCOMPARE(samples, 1);
        // Level 1 is sized from the tick's own sample, and its block is still released.
        QCOMPARE(fake.claims, QList<quint32>{1000001});
        QCOMPARE(fake.released, QList<quint32>{1000001});
        QCOMPARE(sessionFreedKB, quint64(0));
        QVERIFY(!settings.contains(QStringLiteral("GainedMem1")));
    }
};

// Creates the application and runs every private slot as a test, initTestCase first and init
// before each; the moc include builds the meta-object this class needs, since it is declared in a
// .cpp file.
QTEST_MAIN(TestFreeingPass)
#include "tst_freeingpass.moc"
