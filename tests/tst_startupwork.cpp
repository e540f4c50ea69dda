/*
 * Tests the tray window's start-up work against FakePlatform: the first-run box, the cleaning and
 * the one balloon of a later run, the icon reshow timer, and the quit and about boxes.
 * startProgram resets the shared globals, settings and folders before a case. newTrayWindow then
 * builds the window with the timers the case does not want stopped. BoxAnswerer watches for modal
 * boxes from inside their own event loops, so it can check them, poke the window while they are
 * open, and answer them. TestAlone's cases change the process for good, so inItsOwnProcess reruns
 * this program with --alone and one case, and main sends that run to TestAlone.
 */
#include "app/globals.h"
#include "app/settings.h"
#include "dialogs/optionswindow.h"
#include "dialogs/statswindow.h"
#include "support/fakeplatform.h"
#include "support/testenvironment.h"
#include "tray/mainwindow.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <cstring>
#include <functional>

// The slots keep one-per-process flags (the first-run box opens once per run, the icon
// timer counts six ticks per run): each first-run case runs in a process of its own.

namespace {

// Answers every modal message box that appears, once each, in the order they come.
class BoxAnswerer : public QObject
{
public:
    // Called while the first box is open; every box is answered by answer.
    std::function<void(QMessageBox *)> whileOpen;
    std::function<void(QMessageBox *)> answer;
    // Counts the distinct boxes seen so far; the cases compare it with the number of boxes they
    // expect to have opened.
    int boxes = 0;

    // Polling starts at construction and runs only while an event loop turns, such as a box's own
    // exec loop or a QTest wait, which is where the boxes are open.
    BoxAnswerer()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

private:
    // Picks up the active modal box once: a box still open at the next 10 ms poll is found in
    // m_seen and left alone.
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // m_seen holds QPointers, so a deleted box's entry turns null and a later box at the same
        // address still counts as new.
        if (!box || m_seen.contains(box))
            return;
        m_seen.append(box);
        ++boxes;
        // Handled from a timer of its own: a timer does not fire again while its slot runs,
        // so the poll must return before anything that opens a nested box.
        const bool first = boxes == 1;
        // The QPointer is null if the box was closed and deleted before this single shot ran; then
        // neither callback is called.
        QTimer::singleShot(0, this, [this, first, guarded = QPointer<QMessageBox>(box)] {
            // Only the first box gets whileOpen: a broken guard then shows as an extra box,
            // not as endless nesting.
            if (first && whileOpen && guarded)
                whileOpen(guarded);
            // answer runs after whileOpen returns, so whileOpen's checks and nested calls all
            // happen while the box is still open.
            if (answer && guarded)
                answer(guarded);
        });
    }

    QTimer m_timer;
    // Every box handled so far, kept for the duplicate check in poll.
    QList<QPointer<QMessageBox>> m_seen;
};

// The box must have that standard button, since the result of button() is clicked without a check.
void click(QMessageBox *box, QMessageBox::StandardButton button)
{
    box->button(button)->click();
}

// A fresh program state with both dialogs, as start-up leaves it before the tray window.
void startProgram(FakePlatform &fake)
{
    testenv::resetFolders();
    testenv::clearSettings();
    loadSettings();
    // Memory readings come from fake.memory: 50 % load, 1 GiB total (1 << 30) and 512 MiB (1 <<
    // 29) available.
    fake.fakeMemory = true;
    fake.memory.memoryLoad = 50;
    fake.memory.totalPhys = quint64(1) << 30;
    fake.memory.availPhys = quint64(1) << 29;
    QFile::setPermissions(testenv::root() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    atStartDelTempFlag = false;
    atStartCleanTrashFlag = false;
    // Only the private temporary folder is a source; every file in it counts as old.
    delTempDirFlag = true;
    delTempEnvFlag = false;
    delTempWinFlag = false;
    delTempDrivesFlag = false;
    // With the fake clock 2 × 86400 = 172800 s (48 hours) ahead, a file made now is far past the
    // 1-hour age limit.
    delTempHours = 1;
    fake.clockOffsetSecs = 2 * 86400;
    bootTime = QDateTime::currentDateTime().addDays(1);
    // The two dialogs are built once per process and kept across cases, while isStarting is set as
    // start-up would have it.
    if (!theOptionsWindow) {
        isStarting = true;
        theOptionsWindow = new optionsWindow;
        theStatsWindow = new statsWindow;
    }
}

// The tray window is built while starting, as start-up does; its freeing pass is kept
// out of the tests, and so, when asked, is its start-up timer.
mainWindow *newTrayWindow(bool keepStartupTimer)
{
    // The window is built with isStarting set, and the flag is cleared once its timers are
    // settled, so later ticks run as after start-up.
    isStarting = true;
    auto *window = new mainWindow;
    window->findChild<QTimer *>(QStringLiteral("mainTimer"))->stop();
    if (!keepStartupTimer)
        window->findChild<QTimer *>(QStringLiteral("startupTimer"))->stop();
    isStarting = false;
    return window;
}

QSystemTrayIcon *trayIconOf(mainWindow *window)
{
    // Finds the child named trayIcon; callers use the result without a null check.
    return window->findChild<QSystemTrayIcon *>(QStringLiteral("trayIcon"));
}

// Records when the options dialog is shown.
class ShowWatcher : public QObject
{
public:
    std::function<void()> onShow;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && onShow)
            onShow();
        // Returning false lets the show event reach the dialog unchanged.
        return false;
    }
};

// Asks the quit question from inside an event loop, which a Yes must end.
void askToQuitAndAnswer(mainWindow *window, const QString &answer)
{
    // Only a Yes is expected to end the loop and hide the tray icon.
    const bool quits = answer == QLatin1String("yes");
    BoxAnswerer answerer;
    // Calling askToQuit again while the box is open would open a second box and push boxes to 2,
    // which fails the count check after the loop.
    answerer.whileOpen = [&](QMessageBox *box) {
        QCOMPARE(box->windowTitle(), QStringLiteral("Exit Quillmere"));
        QCOMPARE(box->text(), QStringLiteral("Are you sure to want to quit Quillmere?"));
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->parentWidget(), window);
        QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(static_cast<QAbstractButton *>(box->defaultButton()), box->button(QMessageBox::No));
        QCOMPARE(box->escapeButton(), box->button(QMessageBox::Cancel));
        // A second Quit while the question is open opens nothing.
        QMetaObject::invokeMethod(window, "askToQuit");
    };
    answerer.answer = [&](QMessageBox *box) {
        if (answer == QLatin1String("yes"))
            click(box, QMessageBox::Yes);
        else if (answer == QLatin1String("no"))
            click(box, QMessageBox::No);
        else if (answer == QLatin1String("cancel"))
            click(box, QMessageBox::Cancel);
        else if (answer == QLatin1String("enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else
            QTest::keyClick(box, Qt::Key_Escape);
    };

    // askToQuit runs inside this loop. After No, Cancel, Enter (default No) or Escape (Cancel),
    // the loop is still running and the lambda ends it with 1. After Yes the loop has already
    // returned 0, so isRunning is false.
    QEventLoop loop;
    QTimer::singleShot(0, window, [&] {
        QMetaObject::invokeMethod(window, "askToQuit");
        if (loop.isRunning())
            loop.exit(1);
    });
    const int result = loop.exec();
    QCOMPARE(answerer.boxes, 1);
    QCOMPARE(result, quits ? 0 : 1);
    // A Yes hides the tray icon; any other answer leaves it shown.
    QCOMPARE(trayIconOf(window)->isVisible(), !quits);

    if (quits)
        return;
    // The question can be asked again once answered.
    answerer.whileOpen = nullptr;
    // The second question is answered No from the same answerer; askToQuit returns only after its
    // box closes, so the count is already 2.
    answerer.answer = [](QMessageBox *box) { click(box, QMessageBox::No); };
    QMetaObject::invokeMethod(window, "askToQuit");
    QCOMPARE(answerer.boxes, 2);
}

} // namespace

// Cases that leave the process changed for good: the first-run box opens once per
// process, and after a quit no modal box runs its loop any more.
class TestAlone : public QObject
{
    Q_OBJECT

    FakePlatform fake;

private slots:
    void firstRun_data()
    {
        QTest::addColumn<QString>("answer");
        for (const char *answer : {"yes", "no", "enter", "escape", "close"})
            QTest::newRow(answer) << QString::fromLatin1(answer);
    }

    // One row per way of leaving the box: only Yes opens the options window, Enter takes the
    // default No, and Escape maps to No.
    void firstRun()
    {
        QFETCH(QString, answer);

        startProgram(fake);
        QVERIFY(!firstScreenDone);
        // The trash is set to be emptied at start with a message, and 2 items are put in, so the
        // one balloon must report 2 files.
        atStartCleanTrashFlag = true;
        trashMessageFlag = true;
        testenv::putInTrash(2);
        mainWindow *window = newTrayWindow(true);
        // The QPointer turns null when the start-up timer is deleted, which marks the end of the
        // start-up work.
        QPointer<QTimer> startupTimer = window->findChild<QTimer *>(QStringLiteral("startupTimer"));

        QStringList events;
        ShowWatcher watcher;
        // The options window must show before FirstScreenDone is saved and while the start-up
        // timer still exists.
        watcher.onShow = [&] {
            events << QStringLiteral("options shown");
            QVERIFY(!settings.contains(QStringLiteral("FirstScreenDone")));
            QVERIFY(startupTimer);
        };
        theOptionsWindow->installEventFilter(&watcher);
        // When the timer dies, FirstScreenDone is already saved but the trash still holds 2 items:
        // the cleaning comes afterwards.
        connect(startupTimer, &QObject::destroyed, [&] {
            events << QStringLiteral("timer ended");
            QCOMPARE(settings.value(QStringLiteral("FirstScreenDone")), QVariant(true));
            QCOMPARE(testenv::itemsInTrash(), 2);
        });

        BoxAnswerer answerer;
        answerer.whileOpen = [&](QMessageBox *box) {
            QCOMPARE(box->windowTitle(), QStringLiteral("Quillmere: First run"));
            QCOMPARE(box->text(), QStringLiteral("To access the Quillmere menu, right click on the program icon in the "
                                                 "task bar.<br /><br />Do you want to open the configuration window "
                                                 "now?"));
            QCOMPARE(box->icon(), QMessageBox::Question);
            QCOMPARE(box->parentWidget(), window);
            QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(static_cast<QAbstractButton *>(box->defaultButton()), box->button(QMessageBox::No));
            QCOMPARE(box->escapeButton(), box->button(QMessageBox::No));
            // Ticks while the box is open, from its timer and called directly, do nothing.
            QTest::qWait(1100);
            QMetaObject::invokeMethod(window, "startupTimerFunction");
            QVERIFY(startupTimer);
            QVERIFY(startupTimer->isActive());
            QVERIFY(!settings.contains(QStringLiteral("FirstScreenDone")));
            QCOMPARE(testenv::itemsInTrash(), 2);
            events << QStringLiteral("answered");
        };
        // The default branch closes the box through its window, the "close" row.
        answerer.answer = [&](QMessageBox *box) {
            if (answer == QLatin1String("yes"))
                click(box, QMessageBox::Yes);
            else if (answer == QLatin1String("no"))
                click(box, QMessageBox::No);
            else if (answer == QLatin1String("enter"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (answer == QLatin1String("escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
        };

        // This wait turns the event loop: the kept start-up timer ticks, opens the box, and
        // everything after the answer runs inside it.
        QTRY_VERIFY_WITH_TIMEOUT(!startupTimer, 10000);
        QCOMPARE(answerer.boxes, 1);
        QCOMPARE(theOptionsWindow->isVisible(), answer == QLatin1String("yes"));
        QStringList expected{QStringLiteral("answered"), QStringLiteral("timer ended")};
        // "options shown" falls between "answered" and "timer ended", so a Yes gives answered,
        // options shown, timer ended.
        if (answer == QLatin1String("yes"))
            expected.insert(1, QStringLiteral("options shown"));
        QCOMPARE(events, expected);
        QVERIFY(firstScreenDone);
        QCOMPARE(settings.value(QStringLiteral("FirstScreenDone")), QVariant(true));
        // The cleaning ran after the box, in the same tick.
        QCOMPARE(testenv::itemsInTrash(), 0);
        QCOMPARE(fake.balloons.size(), 1);
        QCOMPARE(fake.balloons.at(0).text, QStringLiteral("2 file(s) deleted from recycle bin."));
        QVERIFY(trayIconOf(window)->isVisible());
        QVERIFY(!trayIconOf(window)->toolTip().contains(QStringLiteral("Initializing")));
    }

    // A Yes quit ends the process's modal box handling, so this case runs only alone.
    void quitYes()
    {
        startProgram(fake);
        askToQuitAndAnswer(newTrayWindow(false), QStringLiteral("yes"));
    }
};

class TestStartupWork : public QObject
{
    Q_OBJECT

    FakePlatform fake;

private slots:
    // Each case starts from the reset state startProgram makes.
    void init() { startProgram(fake); }

    // Each tag is passed to a child as a QTest function:data-tag selector, such as "firstRun:yes"
    // or "quitYes".
    void inItsOwnProcess_data()
    {
        QTest::addColumn<QString>("testCase");
        for (const char *answer : {"yes", "no", "enter", "escape", "close"})
            QTest::newRow(answer) << QStringLiteral("firstRun:") + QLatin1String(answer);
        QTest::newRow("quit yes") << QStringLiteral("quitYes");
    }

    // Channels are merged so a failing child's whole output becomes this case's failure message;
    // the child gets 60 s.
    void inItsOwnProcess()
    {
        QFETCH(QString, testCase);
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--alone"), testCase});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            QFAIL(output.constData());
    }

    // Each row sets the two clean-at-start flags, the two message flags and the counts, with the
    // balloon text expected. An empty balloon means no balloon at all; two lines are joined by a
    // single line feed, the temporary-files line first.
    void laterRunsCleanAndReportInOneBalloon_data()
    {
        QTest::addColumn<bool>("atStartTemp");
        QTest::addColumn<bool>("atStartTrash");
        QTest::addColumn<bool>("tempMessage");
        QTest::addColumn<bool>("trashMessage");
        QTest::addColumn<int>("oldFiles");
        QTest::addColumn<int>("trashed");
        QTest::addColumn<QString>("balloon");

        const QString tempLine = QStringLiteral("2 temporary file(s) deleted.");
        const QString trashLine = QStringLiteral("3 file(s) deleted from recycle bin.");
        QTest::newRow("nothing cleaned at start") << false << false << true << true << 2 << 3 << QString();
        QTest::newRow("nothing to clean") << true << true << true << true << 0 << 0 << QString();
        QTest::newRow("both lines, files first")
            << true << true << true << true << 2 << 3 << tempLine + QLatin1Char('\n') + trashLine;
        QTest::newRow("bin line alone, no line feed") << true << true << false << true << 2 << 3 << trashLine;
        QTest::newRow("files line alone") << true << true << true << false << 2 << 3 << tempLine;
        QTest::newRow("no line wanted") << true << true << false << false << 2 << 3 << QString();
        QTest::newRow("only files cleaned")
            << true << false << true << true << 1 << 3 << QStringLiteral("1 temporary file(s) deleted.");
        QTest::newRow("only the bin emptied")
            << false << true << true << true << 2 << 1 << QStringLiteral("1 file(s) deleted from recycle bin.");
        QTest::newRow("bin emptied, no old file") << true << true << true << true << 0 << 3 << trashLine;
    }

    void laterRunsCleanAndReportInOneBalloon()
    {
        QFETCH(bool, atStartTemp);
        QFETCH(bool, atStartTrash);
        QFETCH(bool, tempMessage);
        QFETCH(bool, trashMessage);
        QFETCH(int, oldFiles);
        QFETCH(int, trashed);
        QFETCH(QString, balloon);

        // FirstScreenDone is saved before loadSettings, so this is a later run and no first-run
        // box may open.
        settings.setValue(QStringLiteral("FirstScreenDone"), QVariant(true));
        loadSettings();
        QVERIFY(firstScreenDone);
        atStartDelTempFlag = atStartTemp;
        atStartCleanTrashFlag = atStartTrash;
        delTempMessageFlag = tempMessage;
        trashMessageFlag = trashMessage;
        testenv::makeTempFiles(oldFiles);
        testenv::putInTrash(trashed);
        // Balloons from earlier cases are dropped so the count below covers this run only.
        fake.balloons.clear();

        mainWindow *window = newTrayWindow(true);
        QPointer<QTimer> startupTimer = window->findChild<QTimer *>(QStringLiteral("startupTimer"));
        BoxAnswerer answerer;
        // Any box is closed so it cannot block the case; boxes must still stay 0.
        answerer.answer = [](QMessageBox *box) { box->close(); };

        // Ticks while starting do nothing.
        isStarting = true;
        QMetaObject::invokeMethod(window, "startupTimerFunction");
        QVERIFY(startupTimer);
        QCOMPARE(testenv::itemsInTrash(), trashed);
        QCOMPARE(testenv::tempFilesLeft(), oldFiles);
        isStarting = false;

        // A later run: no box, the timer ends and the cleaning runs in the first tick.
        QMetaObject::invokeMethod(window, "startupTimerFunction");
        // The QPointer is already null right after the call, so the tick deletes the timer
        // directly.
        QVERIFY(!startupTimer);
        QCOMPARE(answerer.boxes, 0);
        QCOMPARE(testenv::itemsInTrash(), atStartTrash ? 0 : trashed);
        QCOMPARE(testenv::tempFilesLeft(), atStartTemp ? 0 : oldFiles);
        if (balloon.isEmpty()) {
            QVERIFY(fake.balloons.isEmpty());
        } else {
            QCOMPARE(fake.balloons.size(), 1);
            QCOMPARE(fake.balloons.at(0).title, QStringLiteral("Quillmere"));
            QCOMPARE(fake.balloons.at(0).text, balloon);
            // Every balloon lasts 10000 ms.
            QCOMPARE(fake.balloons.at(0).msecs, 10000);
        }
        delete window;
    }

    void balloonsCarryTheProgramsNameUnchanged()
    {
        mainWindow *window = newTrayWindow(false);
        fake.balloons.clear();
        // Text goes to the balloon as given, the empty string and an embedded line feed included.
        window->showTrayMessage(QString());
        window->showTrayMessage(QStringLiteral("a\nb"));
        QCOMPARE(fake.balloons.size(), 2);
        QCOMPARE(fake.balloons.at(0).text, QString());
        QCOMPARE(fake.balloons.at(1).text, QStringLiteral("a\nb"));
        QCOMPARE(fake.balloons.at(1).title, QStringLiteral("Quillmere"));
        QCOMPARE(fake.balloons.at(1).msecs, 10000);
        delete window;
    }

    void iconTimerEndsAfterSixReshows()
    {
        mainWindow *window = newTrayWindow(false);
        // The timer must be running after construction, with a 60000 ms interval.
        QPointer<QTimer> timer = window->findChild<QTimer *>(QStringLiteral("reDisplayIconTimer"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 60000);

        for (int tick = 1; tick <= 6; ++tick) {
            isStarting = true;
            // A tick while starting neither counts nor ends the timer.
            QMetaObject::invokeMethod(window, "reDisplayIconTimerFunction");
            isStarting = false;
            QVERIFY(timer);
            QMetaObject::invokeMethod(window, "reDisplayIconTimerFunction");
            // Ticks 1 to 5 keep the timer; the sixth deletes it, and the icon stays visible
            // throughout.
            QCOMPARE(bool(timer), tick < 6);
            QVERIFY(trayIconOf(window)->isVisible());
        }
        delete window;
    }

    // The Yes answer is missing here because it runs only in its own process, as quitYes.
    void quit_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("no") << "no";
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("enter") << "enter";
        QTest::newRow("escape") << "escape";
    }

    void quit()
    {
        QFETCH(QString, answer);
        mainWindow *window = newTrayWindow(false);
        askToQuitAndAnswer(window, answer);
        delete window;
    }

    // Calling about while its box is open must not open a second box, so boxes stays 1; once the
    // box is answered, a new about opens box 2.
    void aboutShowsOneBoxAtATime()
    {
        mainWindow *window = newTrayWindow(false);
        BoxAnswerer answerer;
        answerer.whileOpen = [&](QMessageBox *box) {
            QCOMPARE(box->windowTitle(), QStringLiteral("About Quillmere"));
            QCOMPARE(box->text(),
                     QStringLiteral("<h2 style=\"color: 'navy'\">Quillmere version 3.1.3.0</h2>"
                                    "<p>Copyright 2009-2026 <a href=\"https://www.ostraven.example\">OSTRAVEN</a><br />"
                                    "Support: <a href=\"mailto:support@ostraven.example\">support@ostraven.example</a>"
                                    "</p><p>Quillmere is a small application that allows you to free unused memory to "
                                    "speed up other softwares.<br />Incidentally, it can remove old temporary files "
                                    "and empty the recycle bin.</p>"));
            QCOMPARE(box->parentWidget(), window);
            QCOMPARE(box->buttons().size(), 1);
            QMetaObject::invokeMethod(window, "about");
        };
        answerer.answer = [](QMessageBox *box) { box->buttons().at(0)->click(); };

        QMetaObject::invokeMethod(window, "about");
        QCOMPARE(answerer.boxes, 1);
        answerer.whileOpen = nullptr;
        QMetaObject::invokeMethod(window, "about");
        QCOMPARE(answerer.boxes, 2);
        delete window;
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The child is given only the program name and the selected case, so TestAlone runs that one
    // case and extra arguments are dropped.
    if (argc > 2 && std::strcmp(argv[1], "--alone") == 0) {
        TestAlone test;
        char *args[] = {argv[0], argv[2]};
        return QTest::qExec(&test, 2, args);
    }
    TestStartupWork test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startupwork.moc"
