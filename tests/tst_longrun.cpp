#include "app/globals.h"
#include "app/settings.h"
#include "dialogs/optionswindow.h"
#include "dialogs/statswindow.h"
#include "support/fakeplatform.h"
#include "support/programstart.h"
#include "support/testenvironment.h"
#include "tray/mainwindow.h"

#include <QFile>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLMERE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLMERE_ASAN 1
#endif
#endif

namespace {

// Claims are served from fixed blocks, one per nesting level of the pass, and nothing is
// recorded: a record of every claim, or the sanitizer's handling of a fresh large block on
// every pass, would grow or slow with the number of ticks and hide what the ticks do.
class LongRunPlatform : public FakePlatform
{
public:
    static constexpr quint32 blockSize = 1 << 20;

    void *claim(quint32 size) override
    {
        if (size > blockSize || depth == levels)
            return nullptr;
        return blocks[depth++];
    }
    void release(void *) override { --depth; }

private:
    static constexpr int levels = 4;
    static char blocks[levels][blockSize];
    int depth = 0;
};
char LongRunPlatform::blocks[LongRunPlatform::levels][LongRunPlatform::blockSize];

quint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toULongLong() * quint64(::sysconf(_SC_PAGESIZE)) : 0;
}

} // namespace

// The main timer runs twice a second for as long as the session lasts: a hundred thousand
// ticks (about fourteen hours) must leave the resident size where it was.
class TestLongRun : public QObject
{
    Q_OBJECT

    LongRunPlatform fake;
    mainWindow *window = nullptr;

    void ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            QVERIFY(QMetaObject::invokeMethod(window, "mainTimerFunction"));
            // Let deferred deletions and repaints happen, as the event loop would.
            if (i % 1000 == 999)
                QCoreApplication::processEvents();
        }
    }

private slots:
    void initTestCase()
    {
        testenv::clearSettings();
        fake.fakeMemory = true;
        fake.memory.memoryLoad = 40;
        fake.memory.totalPhys = quint64(1) << 30;
        // Every other sample shows more free memory, so passes gain and the totals, the
        // settings, the tooltip and the statistics lines all change on every pass.
        fake.onSample = [this](platform::MemoryStatus &status) {
            status.availPhys = (fake.samples % 2 ? 600000 : 500000) + quint64(fake.samples % 7) * 4096;
            status.memoryLoad = quint32(30 + fake.samples % 40);
        };
        testenv::startProgram();
        analysisPower = 1;
        pauseFlag = false;
        window = testenv::createTrayWindow();
        isStarting = false;
        theStatsWindow->setVisible(true);
    }

    void hundredThousandTicksKeepTheResidentSize()
    {
        // Caches, the allocator's arenas and the settings store settle within the first ticks.
        ticks(10000);
        QVERIFY(sessionFreedKB > 0);
        const quint64 freedBefore = sessionFreedKB;
        const quint64 before = residentBytes();

        ticks(100000);

        const quint64 after = residentBytes();
        QVERIFY(sessionFreedKB > freedBefore);
        qInfo("resident size: %llu KiB before, %llu KiB after 100000 ticks", before / 1024, after / 1024);
#ifdef QUILLMERE_ASAN
        // The sanitizer's quarantine keeps freed blocks resident; LeakSanitizer checks at exit instead.
        Q_UNUSED(after)
#else
        // 2 MiB over 100,000 ticks: a leak of 21 bytes per tick shows.
        QVERIFY2(after <= before + 2 * 1024 * 1024,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg((after - before) / 1024)));
#endif
    }
};

QTEST_MAIN(TestLongRun)
#include "tst_longrun.moc"
