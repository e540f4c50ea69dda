#include "app/globals.h"
#include "app/settings.h"
#include "platform/platform.h"
#include "support/fakeplatform.h"
#include "support/testenvironment.h"

#include <QtTest>

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testenv::root(); }

    void memoryStatusOfThisMachineIsSane()
    {
        platform::MemoryStatus status;
        QVERIFY(platform::instance().memoryStatus(status));
        QVERIFY(status.totalPhys > 0);
        QVERIFY(status.availPhys <= status.totalPhys);
        QVERIFY(status.memoryLoad <= 100);
        QCOMPARE(quint64(status.memoryLoad), (status.totalPhys - status.availPhys) * 100 / status.totalPhys);
        QVERIFY(status.availVirtual > 0);
        QVERIFY(status.availVirtual < (quint64(1) << 47));

        // A second sample re-reads the kept files from their start.
        platform::MemoryStatus again;
        QVERIFY(platform::instance().memoryStatus(again));
        QCOMPARE(again.totalPhys, status.totalPhys);
    }

    void bootTimeFromUptime_data()
    {
        QTest::addColumn<quint64>("uptimeMs");
        QTest::addColumn<qint64>("secondsBack");
        const quint64 day = 86400000;
        QTest::newRow("just started") << quint64(999) << qint64(0);
        QTest::newRow("25 days: beyond 2^31 ms") << 25 * day + 999 << qint64(25 * 86400);
        QTest::newRow("60 days: beyond 2^32 ms") << 60 * day << qint64(60 * 86400);
        QTest::newRow("a year") << 365 * day + 1500 << qint64(365 * 86400 + 1);
    }

    void bootTimeFromUptime()
    {
        QFETCH(quint64, uptimeMs);
        QFETCH(qint64, secondsBack);
        const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
        QCOMPARE(bootTimeFrom(now, uptimeMs), now.addSecs(-secondsBack));
    }

    void bootTimeWasTakenFromTheRealUptime()
    {
        const QDateTime expected =
            QDateTime::currentDateTime().addSecs(-qint64(platform::instance().uptimeMs() / 1000));
        QVERIFY(qAbs(bootTime.secsTo(expected)) <= 2);
    }

    void readSystemInfoTakesTheSampleAndTheFolders()
    {
        FakePlatform fake;
        fake.fakeMemory = true;
        fake.memory.memoryLoad = 30;
        fake.memory.totalPhys = 8000;
        fake.memory.availPhys = 5600;
        fake.windowsFolder = QStringLiteral("/private/var");
        fake.systemFolder = QStringLiteral("/private/usr");
        readSystemInfo();
        QCOMPARE(freeMemoryPercent, 70);
        QCOMPARE(totalPhysMemory, quint64(8000));
        QCOMPARE(availPhysMemory, quint64(5600));
        QCOMPARE(windowsDirectory, QStringLiteral("/private/var"));
        QCOMPARE(systemDirectory, QStringLiteral("/private/usr"));

        // A failed sample keeps the last good figures rather than a zero total.
        fake.memoryFails = true;
        readSystemInfo();
        QCOMPARE(totalPhysMemory, quint64(8000));
        QCOMPARE(freeMemoryPercent, 70);
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
