#include "app/globals.h"
#include "app/settings.h"
#include "support/testenvironment.h"

#include <QtTest>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init() { testenv::clearSettings(); }

    void emptyStoreTakesDefaultsAndWritesOnlyTheStartFlag()
    {
        loadSettings();
        QCOMPARE(firstScreenDone, false);
        QCOMPARE(startWithWindowsFlag, true);
        QCOMPARE(analysisPower, 1);
        QCOMPARE(delTempHours, 24);
        QCOMPARE(atStartDelTempFlag, true);
        QCOMPARE(delTempDirFlag, true);
        QCOMPARE(languageName, QStringLiteral("en"));
        QCOMPARE(settings.allKeys(), QStringList{QStringLiteral("StartWithWindowFlag")});
        QCOMPARE(settings.value(QStringLiteral("StartWithWindowFlag")).toBool(), true);
    }

    void splitTotalCarries()
    {
        quint64 units = 0, remainder = 1048000;
        addToSplitTotal(units, remainder, 1000, SplitUnit::KiloBytes);
        QCOMPARE(units, quint64(1));
        QCOMPARE(remainder, quint64(424));
        units = 0;
        remainder = (quint64(1) << 30) - 100;
        addToSplitTotal(units, remainder, 300, SplitUnit::Bytes);
        QCOMPARE(units, quint64(1));
        QCOMPARE(remainder, quint64(200));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
