/*
 * Drives the clean-now buttons of optionsWindow against temporary files and trash items made
 * through testenv. It then checks the balloons recorded by the fake platform, the session counters
 * and the settings store. A stats window and a tray window are made once for the whole run so the
 * buttons have a balloon service to report through. Each test starts from reset() with modal boxes
 * guarded, and cleanup() fails it if any box was seen. Most tests store flags opposite to what the
 * dialog's boxes are set to, so each result shows which of the two the action used.
 */
#include "dialogs/optionswindow.h"
#include "dialogs/statswindow.h"
#include "optionsfixture.h"
#include "tray/mainwindow.h"

#include <QtTest>

// The clean-now buttons: they clean at once with the dialog's choices as they stand, tell the
// user through the tray window's balloon, and leave the stored options as they were.
class TestOptionsActions : public QObject, public OptionsFixture
{
    Q_OBJECT

    QPushButton *button(QWidget *dialog, const char *name) { return control<QPushButton>(dialog, name); }
    QCheckBox *box(QWidget *dialog, const char *name) { return control<QCheckBox>(dialog, name); }

    // Flattens the recorded balloons into their texts, in order. A balloon whose title is not the
    // program's name, or whose time is not 10000 ms, adds an extra line before its text, so a
    // QCOMPARE against the expected texts fails and prints the wrong title and time.
    QStringList balloonTexts() const
    {
        QStringList texts;
        for (const FakePlatform::Balloon &balloon : fake->balloons) {
            if (balloon.title != QLatin1String("Quillmere") || balloon.msecs != 10000)
                texts << QStringLiteral("unexpected balloon: %1, %2 ms").arg(balloon.title).arg(balloon.msecs);
            texts << balloon.text;
        }
        return texts;
    }

private slots:
    void initTestCase()
    {
        // Runs once before any test; init() resets again before each one.
        reset();
        theStatsWindow = new statsWindow;
        theMainWindow = new mainWindow;
        // Only the balloon service of the tray window is wanted here: no freeing pass, no start-up work.
        for (QTimer *timer : theMainWindow->findChildren<QTimer *>())
            timer->stop();
    }

    void cleanupTestCase()
    {
        // Deleted in the reverse order of creation, and each global is set back to null so nothing
        // left over points at a freed window.
        delete theMainWindow;
        theMainWindow = nullptr;
        delete theStatsWindow;
        theStatsWindow = nullptr;
    }

    void init()
    {
        reset();
        // Together with cleanup(), which requires boxesSeen to be empty, this turns any modal box
        // opened during a test into a failure.
        guardModalBoxes();
    }

    void cleanup() { QVERIFY(boxesSeen.isEmpty()); }

    void deleteNowWithNothingOldSaysSoEvenWithoutMessages()
    {
        // One file, old enough for the default 24 hours, so the refresh on showing enables the
        // button.
        testenv::makeTempFiles(1);
        optionsWindow dialog;
        dialog.setVisible(true);
        QVERIFY(button(&dialog, "delTempButton")->isEnabled());
        // The message box is clear, yet the "nothing to delete" balloon is still expected: that
        // text does not follow the box.
        QVERIFY(!box(&dialog, "delTempMessageCheckBox")->isChecked());
        // Gone between the last refresh and the click.
        QVERIFY(QFile::remove(testenv::tempFile(0)));

        // The counter must not move, because nothing was deleted.
        const quint64 before = sessionTempCount;
        button(&dialog, "delTempButton")->click();

        QCOMPARE(balloonTexts(), QStringList{QStringLiteral("No temporary files to delete.")});
        QCOMPARE(sessionTempCount, before);
        // The click's own search found nothing, so the button is disabled without waiting for a
        // refresh timer.
        QVERIFY(!button(&dialog, "delTempButton")->isEnabled());
    }

    // Each row sets the dialog's box one way and the stored flag the other way; only the ticked
    // row expects a balloon.
    void deleteNowBalloonFollowsTheDialogsMessageBox_data()
    {
        QTest::addColumn<bool>("messageBox");
        QTest::addColumn<QStringList>("balloons");
        QTest::newRow("ticked in the dialog, stored clear")
            << true << QStringList{QStringLiteral("2 temporary file(s) deleted.")};
        QTest::newRow("clear in the dialog, stored ticked") << false << QStringList();
    }

    void deleteNowBalloonFollowsTheDialogsMessageBox()
    {
        QFETCH(bool, messageBox);
        delTempMessageFlag = !messageBox;
        testenv::makeTempFiles(2);
        optionsWindow dialog;
        dialog.setVisible(true);
        box(&dialog, "delTempMessageCheckBox")->setChecked(messageBox);

        const quint64 before = sessionTempCount;
        button(&dialog, "delTempButton")->click();

        QTEST(balloonTexts(), "balloons");
        QCOMPARE(sessionTempCount - before, quint64(2));
        QVERIFY(!QFile::exists(testenv::tempFile(0)));
        QVERIFY(!QFile::exists(testenv::tempFile(1)));
        // The global and the settings store keep the stored value, so the click read the box
        // without saving it.
        QCOMPARE(delTempMessageFlag, !messageBox);
        QVERIFY(!settings.contains(QStringLiteral("DelTempMessageFlag")));
        // The button waits for the next refresh to come back.
        QVERIFY(!button(&dialog, "delTempButton")->isEnabled());
    }

    void deleteNowUsesTheUnsavedFolderChoicesForOneCall()
    {
        // At 999 hours the freshly made file counts as too recent, so the button starts disabled.
        delTempHours = 999;
        testenv::makeTempFiles(1);
        optionsWindow dialog;
        dialog.setVisible(true);
        QVERIFY(!button(&dialog, "delTempButton")->isEnabled());

        // Moving the spin box to 24 searches again with the unsaved value; the global stays at
        // 999.
        control<QSpinBox>(&dialog, "delTempHoursSpinBox")->setValue(24);
        QVERIFY(button(&dialog, "delTempButton")->isEnabled());
        QCOMPARE(delTempHours, 999);

        button(&dialog, "delTempButton")->click();

        QVERIFY(!QFile::exists(testenv::tempFile(0)));
        // Still 999 after the deletion, so the dialog's value served this one call only. No
        // balloon is expected because the message box shows the cleared default.
        QCOMPARE(delTempHours, 999);
        QCOMPARE(delTempDirFlag, true);
        QVERIFY(!settings.contains(QStringLiteral("DelTempHours")));
        QCOMPARE(balloonTexts(), QStringList());
    }

    // All four combinations of the two boxes.
    void emptyNowFollowsTheDialogsSoundAndMessageBoxes_data()
    {
        QTest::addColumn<bool>("soundBox");
        QTest::addColumn<bool>("messageBox");
        QTest::newRow("sound and message") << true << true;
        QTest::newRow("sound only") << true << false;
        QTest::newRow("message only") << false << true;
        QTest::newRow("neither") << false << false;
    }

    void emptyNowFollowsTheDialogsSoundAndMessageBoxes()
    {
        QFETCH(bool, soundBox);
        QFETCH(bool, messageBox);
        // The stored flags say the opposite of the boxes.
        trashSoundFlag = !soundBox;
        trashMessageFlag = !messageBox;
        testenv::putInTrash(2);
        optionsWindow dialog;
        dialog.setVisible(true);
        QVERIFY(button(&dialog, "cleanTrashButton")->isEnabled());
        box(&dialog, "trashSoundCheckBox")->setChecked(soundBox);
        box(&dialog, "trashMessageCheckBox")->setChecked(messageBox);

        const quint64 before = sessionTrashCount;
        button(&dialog, "cleanTrashButton")->click();

        QCOMPARE(testenv::itemsInTrash(), 0);
        QCOMPARE(sessionTrashCount - before, quint64(2));
        // The fake platform counts trash sounds; one emptying with the box ticked gives exactly
        // one.
        QCOMPARE(fake->trashSounds, soundBox ? 1 : 0);
        QCOMPARE(balloonTexts(),
                 messageBox ? QStringList{QStringLiteral("2 file(s) deleted from recycle bin.")} : QStringList());
        QCOMPARE(trashSoundFlag, !soundBox);
        QCOMPARE(trashMessageFlag, !messageBox);
        QVERIFY(!settings.contains(QStringLiteral("TrashSoundFlag")));
        QVERIFY(!button(&dialog, "cleanTrashButton")->isEnabled());
    }

    void emptyNowOnABinEmptiedMeanwhileShowsNothing()
    {
        testenv::putInTrash(1);
        optionsWindow dialog;
        dialog.setVisible(true);
        QVERIFY(button(&dialog, "cleanTrashButton")->isEnabled());
        box(&dialog, "trashMessageCheckBox")->setChecked(true);
        box(&dialog, "trashSoundCheckBox")->setChecked(true);
        // Another program empties the bin before the next refresh.
        QVERIFY(QDir(testenv::homeTrash()).removeRecursively());

        button(&dialog, "cleanTrashButton")->click();

        // Nothing was removed, so neither the sound nor the balloon comes, even with both boxes
        // ticked.
        QCOMPARE(balloonTexts(), QStringList());
        QCOMPARE(fake->trashSounds, 0);

        // Items trashed later bring the button back by the next refresh.
        testenv::putInTrash(1);
        // Polls for up to three seconds, which covers several runs of the 750 ms trash refresh
        // timer.
        QTRY_VERIFY_WITH_TIMEOUT(button(&dialog, "cleanTrashButton")->isEnabled(), 3000);
    }
};

QTEST_MAIN(TestOptionsActions)
#include "tst_optionsactions.moc"
