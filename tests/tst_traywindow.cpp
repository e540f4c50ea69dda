/*
 * Tests the tray window's menu, timers, icon and tooltip, and how it opens the statistics and
 * options dialogs. initTestCase builds one shared mainWindow from a paused, level-3 settings file
 * and faked memory figures. It then stops that window's timers, so only the tests call
 * updateTrayIcon, and records the icon as construction left it. Test functions run in declaration
 * order and share the globals (pauseFlag, isStarting, analysisPower, the memory figures), so
 * several of them reset what they change. Extra windows are built with isStarting raised, have
 * their timers stopped, and are deleted at scope end.
 */
#include "app/globals.h"
#include "app/settings.h"
#include "dialogs/optionswindow.h"
#include "dialogs/statswindow.h"
#include "support/fakeplatform.h"
#include "support/testenvironment.h"
#include "tray/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QtTest>

// QTest::addColumn and QFETCH need the activation reason registered as a metatype before it can be
// a data column.
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

namespace {

// With the timers running, mainTimerFunction could resample memory or refresh the icon between a
// test's steps and change what it checks.
void stopTimers(mainWindow *window)
{
    // findChildren searches recursively by default, so timers under nested children are stopped
    // too.
    for (QTimer *timer : window->findChildren<QTimer *>())
        timer->stop();
}

} // namespace

class TestTrayWindow : public QObject
{
    Q_OBJECT

    FakePlatform fake;
    mainWindow *window = nullptr;
    QSystemTrayIcon *icon = nullptr;
    // The icon as it stood right after construction.
    QString startingToolTip;
    QIcon startingImage;

    // qFatal ends the whole run when a name is missing, instead of letting a later step
    // dereference null.
    template <typename T>
    T *child(const char *name)
    {
        T *object = window->findChild<T *>(QLatin1String(name));
        if (!object)
            qFatal("no child %s", name);
        return object;
    }

    // Both sides go through the same scaling, so the comparison holds whatever the file's size.
    bool shows(const QIcon &image, const char *path)
    {
        return image.pixmap(16, 16).toImage() == QIcon(QLatin1String(path)).pixmap(16, 16).toImage();
    }

    // These are the globals mainTimerFunction fills from a good sample; with the timers stopped
    // the tests write them directly before calling updateTrayIcon.
    void setMemory(quint64 total, quint64 avail)
    {
        totalPhysMemory = total;
        availPhysMemory = avail;
    }

private slots:
    // The settings file must exist before loadSettings reads it, and the fake figures must be set
    // before readSystemInfo samples them.
    void initTestCase()
    {
        testenv::clearSettings();
        // As start-up does: the About entry shows the application's icon.
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/mainPicture.png")));
        // Started paused at "High": the menu and the icon must show both from the start.
        testenv::writeSettingsFile("[General]\nPauseFlag=true\nAnalysisPower=3\n");
        fake.fakeMemory = true;
        // 1 GiB total with 700000000 bytes free; pauseAndRestart later expects this to read as 667
        // MB.
        fake.memory.totalPhys = quint64(1) << 30;
        fake.memory.availPhys = 700000000;
        readSystemInfo();
        loadSettings();
        theOptionsWindow = new optionsWindow;
        theStatsWindow = new statsWindow;
        // The window only shows the Initializing text while isStarting is set, so construction
        // must happen before it is cleared.
        QVERIFY(isStarting);
        theMainWindow = window = new mainWindow;
        stopTimers(window);
        icon = child<QSystemTrayIcon>("trayIcon");
        startingToolTip = icon->toolTip();
        startingImage = icon->icon();
        isStarting = false;
    }

    void constructionShowsTheStartingIcon()
    {
        QVERIFY(icon->isVisible());
        // While starting, the tooltip carries the version and "Initializing..." even though the
        // settings say paused.
        QCOMPARE(startingToolTip, QStringLiteral("Quillmere v3.1.3.0\nInitializing..."));
        // The first call sets an image although its state is the blue one.
        QVERIFY(!startingImage.isNull());
        QVERIFY(shows(startingImage, ":/icon16blue.png"));
        QCOMPARE(icon->contextMenu(), child<QMenu>("trayMenu"));
    }

    void threeRepeatingTimers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("slot");
        QTest::newRow("start-up") << "startupTimer" << 1000 << "startupTimerFunction()";
        QTest::newRow("icon") << "reDisplayIconTimer" << 60000 << "reDisplayIconTimerFunction()";
        QTest::newRow("main") << "mainTimer" << 500 << "mainTimerFunction()";
    }

    void threeRepeatingTimers()
    {
        QFETCH(QString, name);
        QFETCH(int, interval);
        QFETCH(QString, slot);
        // The flag is raised only around construction, so the extra window starts up like the
        // first one and the shared state is back right after.
        isStarting = true;
        QScopedPointer<mainWindow> other(new mainWindow);
        isStarting = false;
        QTimer *timer = other->findChild<QTimer *>(name);
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QVERIFY(!timer->isSingleShot());
        QCOMPARE(timer->interval(), interval);
        // Disconnecting succeeds only where the connection was made.
        const QByteArray method = QByteArray::number(QSLOT_CODE) + slot.toLatin1();
        // QSLOT_CODE prefixes the signature the same way the SLOT() macro does, so this is the
        // slot name disconnect expects.
        QVERIFY(QObject::disconnect(timer, SIGNAL(timeout()), other.data(), method.constData()));
    }

    void menuHoldsTheTenEntries()
    {
        // Thirteen items: ten named entries and three separators, so index 5 is "Power analysis"
        // and index 7 is "Languages".
        const QList<QAction *> entries = child<QMenu>("trayMenu")->actions();
        QStringList shape;
        for (QAction *entry : entries)
            shape << (entry->isSeparator() ? QStringLiteral("|") : entry->text());
        QCOMPARE(shape, (QStringList{"About Quillmere", "Statistics", "|", "Restart", "Stop", "Power analysis", "|",
                                     "Languages", "Configuration", "Help", "License", "|", "Quit"}));
        for (QAction *entry : entries) {
            if (!entry->isSeparator())
                QVERIFY2(!entry->icon().isNull(), qPrintable(entry->text()));
        }
        QCOMPARE(entries.at(5)->menu(), child<QMenu>("analysisMenu"));
        QCOMPARE(entries.at(7)->menu(), child<QMenu>("languageMenu"));

        QStringList levels;
        // Each level's data holds its analysisPower number, from Maximum=1 down to Minimum=7.
        for (QAction *level : child<QMenu>("analysisMenu")->actions())
            levels << level->text() + QLatin1Char('=') + level->data().toString();
        QCOMPARE(levels,
                 (QStringList{"Maximum=1", "Very high=2", "High=3", "Average=4", "Low=5", "Very low=6", "Minimum=7"}));
    }

    void menuStartsFromTheStoredState()
    {
        // The settings file had PauseFlag=true and AnalysisPower=3, so Restart is offered, Stop is
        // not, and High is ticked.
        QVERIFY(child<QAction>("restartAction")->isEnabled());
        QVERIFY(!child<QAction>("pauseAction")->isEnabled());
        QCOMPARE(child<QActionGroup>("analysisGroup")->checkedAction(), child<QAction>("highAction"));
    }

    void levelTickedAtConstruction_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("ticked");
        QTest::newRow("1") << 1 << "maximumAction";
        QTest::newRow("6") << 6 << "veryLowAction";
        QTest::newRow("7") << 7 << "minimumAction";
        // Level 0 is outside 1 to 7, and this row expects the window to tick Minimum for it.
        QTest::newRow("out of range") << 0 << "minimumAction";
    }

    void levelTickedAtConstruction()
    {
        QFETCH(int, level);
        QFETCH(QString, ticked);
        const int saved = analysisPower;
        analysisPower = level;
        isStarting = true;
        QScopedPointer<mainWindow> other(new mainWindow);
        isStarting = false;
        // The level is restored before any check, so a failed row does not leave later tests with
        // a changed analysisPower.
        analysisPower = saved;
        stopTimers(other.data());
        QAction *checked = other->findChild<QActionGroup *>(QStringLiteral("analysisGroup"))->checkedAction();
        QVERIFY(checked);
        QCOMPARE(checked->objectName(), ticked);
    }

    void pauseAndRestart()
    {
        QAction *restart = child<QAction>("restartAction");
        QAction *stop = child<QAction>("pauseAction");
        // These are the start-up figures again, so the restarted tooltip below shows the known 667
        // MB.
        setMemory(quint64(1) << 30, 700000000);
        window->updateTrayIcon();
        QCOMPARE(icon->toolTip(), QStringLiteral("Quillmere is paused."));
        // Starting and paused share the blue image: it is not set again.
        QCOMPARE(icon->icon().cacheKey(), startingImage.cacheKey());

        // Cleared first so the value read back can only have been written by the action.
        testenv::clearSettings();
        restart->trigger();
        QCOMPARE(pauseFlag, false);
        QVERIFY(!restart->isEnabled());
        QVERIFY(stop->isEnabled());
        QCOMPARE(settings.value(QStringLiteral("PauseFlag")), QVariant(false));
        // 700000000 / 1048576 is about 667.6, shown as 667, so the figure is cut down, not
        // rounded.
        QCOMPARE(icon->toolTip(), QStringLiteral("Quillmere v3.1.3.0\nFree memory: 667 MB\nPower analysis: High"));
        const qint64 green = icon->icon().cacheKey();
        QVERIFY(green != startingImage.cacheKey());
        QVERIFY(shows(icon->icon(), ":/icon16green.png"));

        stop->trigger();
        QCOMPARE(pauseFlag, true);
        QVERIFY(restart->isEnabled());
        QVERIFY(!stop->isEnabled());
        QCOMPARE(settings.value(QStringLiteral("PauseFlag")), QVariant(true));
        QCOMPARE(icon->toolTip(), QStringLiteral("Quillmere is paused."));
        QVERIFY(icon->icon().cacheKey() != green);
        QVERIFY(shows(icon->icon(), ":/icon16blue.png"));

        // Restarting again leaves pauseFlag false for the tests that follow.
        restart->trigger();
        QCOMPARE(pauseFlag, false);
    }

    void pickingALevelTicksAndSavesIt()
    {
        QAction *veryLow = child<QAction>("veryLowAction");
        testenv::clearSettings();
        veryLow->trigger();
        QCOMPARE(analysisPower, 6);
        QCOMPARE(settings.value(QStringLiteral("AnalysisPower")), QVariant(6));
        QCOMPARE(child<QActionGroup>("analysisGroup")->checkedAction(), veryLow);

        // The ticked level again: it stays ticked and is written again.
        testenv::clearSettings();
        veryLow->trigger();
        QVERIFY(veryLow->isChecked());
        QCOMPARE(settings.value(QStringLiteral("AnalysisPower")), QVariant(6));

        // The tooltip follows at its next refresh only.
        QVERIFY(icon->toolTip().endsWith(QStringLiteral("High")));
        window->updateTrayIcon();
        QVERIFY(icon->toolTip().endsWith(QStringLiteral("Power analysis: Very low")));
    }

    void activationOpensTheDialogs_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("stats");
        QTest::addColumn<bool>("options");
        QTest::newRow("click") << QSystemTrayIcon::Trigger << true << false;
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << true << false;
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << false << true;
        // Context and Unknown open neither dialog.
        QTest::newRow("context") << QSystemTrayIcon::Context << false << false;
        QTest::newRow("unknown") << QSystemTrayIcon::Unknown << false << false;
    }

    void activationOpensTheDialogs()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, stats);
        QFETCH(bool, options);
        // Hidden before and after each row so one row's visibility cannot satisfy the next row's
        // check.
        theStatsWindow->hide();
        theOptionsWindow->hide();
        emit icon->activated(reason);
        QCOMPARE(theStatsWindow->isVisible(), stats);
        QCOMPARE(theOptionsWindow->isVisible(), options);
        theStatsWindow->hide();
        theOptionsWindow->hide();
    }

    void showingAVisibleDialogOnlyRaisesIt()
    {
        QLabel *caption = theStatsWindow->findChild<QLabel *>(QStringLiteral("freeMemoryLabel"));
        // Set directly because the timers are stopped; the stats window's show handling reads
        // these figures.
        freeMemoryPercent = 10;
        availPhysMemory = 100000000;
        child<QAction>("statsAction")->trigger();
        QVERIFY(theStatsWindow->isVisible());
        QCOMPARE(caption->text(), QStringLiteral("Free memory (10%):"));

        // Were the dialog shown again, its show handling would rewrite the memory line.
        freeMemoryPercent = 20;
        availPhysMemory = 200000000;
        emit icon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(theStatsWindow->isVisible());
        QCOMPARE(caption->text(), QStringLiteral("Free memory (10%):"));

        theStatsWindow->hide();
        child<QAction>("statsAction")->trigger();
        // After a hide, showing again refreshes the caption, so the 20% set earlier now appears.
        QCOMPARE(caption->text(), QStringLiteral("Free memory (20%):"));
        theStatsWindow->hide();

        child<QAction>("optionsAction")->trigger();
        QVERIFY(theOptionsWindow->isVisible());
        theOptionsWindow->hide();
    }

    void tooltipUnit_data()
    {
        QTest::addColumn<quint64>("total");
        QTest::addColumn<quint64>("avail");
        QTest::addColumn<QString>("line");
        // Units switch at powers of two with truncation: 2^28 - 1 bytes is 262143.99 KB, shown as
        // 262143 KB; 2^28 shows as 256 MB; 1023 bytes shows as 0 KB; 2^38 bytes switches to GB.
        QTest::newRow("2^28 - 1") << quint64(268435455) << quint64(268435455) << "Free memory: 262143 KB";
        QTest::newRow("below 1 KB") << quint64(268435455) << quint64(1023) << "Free memory: 0 KB";
        QTest::newRow("2^28") << quint64(268435456) << quint64(268435456) << "Free memory: 256 MB";
        QTest::newRow("1 GiB") << (quint64(1) << 30) << quint64(700000000) << "Free memory: 667 MB";
        QTest::newRow("2^38 - 1") << quint64(274877906943) << quint64(274877906943) << "Free memory: 262143 MB";
        QTest::newRow("2^38") << quint64(274877906944) << quint64(274877906944) << "Free memory: 256 GB";
    }

    void tooltipUnit()
    {
        QFETCH(quint64, total);
        QFETCH(quint64, avail);
        QFETCH(QString, line);
        // Running, not paused, so the tooltip lists the figures; the Maximum action sets level 1,
        // so the last line reads Maximum.
        pauseFlag = false;
        child<QAction>("maximumAction")->trigger();
        setMemory(total, avail);
        window->updateTrayIcon();
        QCOMPARE(icon->toolTip(),
                 QStringLiteral("Quillmere v3.1.3.0\n") + line + QStringLiteral("\nPower analysis: Maximum"));
    }

    void startingWinsOverPaused()
    {
        // Both flags are set, and the Initializing text wins; paused and starting share the blue
        // image, so its cache key stays the same after isStarting is cleared.
        pauseFlag = true;
        isStarting = true;
        window->updateTrayIcon();
        QCOMPARE(icon->toolTip(), QStringLiteral("Quillmere v3.1.3.0\nInitializing..."));
        const qint64 blue = icon->icon().cacheKey();
        isStarting = false;
        window->updateTrayIcon();
        QCOMPARE(icon->toolTip(), QStringLiteral("Quillmere is paused."));
        QCOMPARE(icon->icon().cacheKey(), blue);
        // Reset so the next test starts from the running state.
        pauseFlag = false;
    }

    void unchangedIconIsLeftAlone()
    {
        pauseFlag = false;
        // 500000000 bytes reads as 476 MB; 400000000 later reads as 381 MB, so the text changes
        // while the green state does not.
        setMemory(quint64(1) << 30, 500000000);
        window->updateTrayIcon();
        const qint64 image = icon->icon().cacheKey();
        const QString tip = icon->toolTip();

        // Same figures: neither the image nor the tooltip is handed over again. The
        // tooltip is a new string on every call, so its storage shows whether it was set.
        window->updateTrayIcon();
        QCOMPARE(icon->icon().cacheKey(), image);
        QCOMPARE(icon->toolTip().constData(), tip.constData());

        // Same state, other figure: only the text moves.
        setMemory(quint64(1) << 30, 400000000);
        window->updateTrayIcon();
        QCOMPARE(icon->icon().cacheKey(), image);
        // A different figure makes a different tooltip, which is handed over even though the image
        // was kept.
        QVERIFY(icon->toolTip() != tip);
    }
};

// QTEST_MAIN supplies main and the application object; the Q_OBJECT class lives in this .cpp, so
// its moc output is included at the end.
QTEST_MAIN(TestTrayWindow)
#include "tst_traywindow.moc"
