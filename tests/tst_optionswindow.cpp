/*
 * Tests how optionsWindow handles stored choices: loading them at construction, refreshing the
 * clean-now buttons, storing them on OK and registering the program to start with the session.
 * Tables of box names, settings keys and global flags line up by index. That lets Choices render
 * either the dialog's controls or the globals as the same list of name=value strings, so one
 * QCOMPARE shows every difference at once. Each test starts from reset() with modal boxes guarded,
 * and tests that end in OK check boxesSeen themselves. Temporary files, trash items and autostart
 * entries are made through testenv and the XDG environment variables.
 */
#include "app/autostart.h"
#include "cleaner/trash.h"
#include "dialogs/optionswindow.h"
#include "optionsfixture.h"

#include <QGridLayout>
#include <QLabel>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Ten boxes. All ten pair with kFlags by index, and the first nine also pair with kKeys. The last
// is the start box, whose key is handled apart.
const char *const kBoxes[] = {"atStartDelTempCheckBox",    "delTempDirCheckBox",    "delTempEnvCheckBox",
                              "delTempWinCheckBox",        "delTempDrivesCheckBox", "delTempMessageCheckBox",
                              "atStartCleanTrashCheckBox", "trashSoundCheckBox",    "trashMessageCheckBox",
                              "startWithWindowsCheckBox"};

// Nine keys: StartWithWindowFlag is left out because OK writes it only when the start box changed.
const char *const kKeys[] = {"AtStartDelTempFlag",    "DelTempDirFlag",    "DelTempEnvFlag",
                             "DelTempWinFlag",        "DelTempDrivesFlag", "DelTempMessageFlag",
                             "AtStartCleanTrashFlag", "TrashSoundFlag",    "TrashMessageFlag"};

// Addresses of the globals, so stored() can read them and storeNonFactoryChoices() can write them
// at the same index as kBoxes.
bool *const kFlags[] = {&atStartDelTempFlag, &delTempDirFlag,      &delTempEnvFlag,        &delTempWinFlag,
                        &delTempDrivesFlag,  &delTempMessageFlag,  &atStartCleanTrashFlag, &trashSoundFlag,
                        &trashMessageFlag,   &startWithWindowsFlag};

// The eleven choices as "name=value", in the order the dialog goes through them.
struct Choices
{
    // Ten box entries in kBoxes order, followed by hours=N.
    QStringList items;
    // Lets QCOMPARE compare two Choices; a failure is printed through toString below.
    bool operator==(const Choices &other) const { return items == other.items; }
};

// QTest finds this overload to print a failed comparison and frees the result with delete[], hence
// the qstrdup copy.
char *toString(const Choices &choices)
{
    return qstrdup(choices.items.join(QLatin1Char(' ')).toUtf8().constData());
}

// The bool from isChecked() goes through the same arg() overload as the bools in choices(), so the
// dialog and the globals print alike, as in trashSoundCheckBox=1.
Choices shownBy(QWidget *dialog)
{
    Choices shown;
    for (const char *name : kBoxes)
        shown.items << QStringLiteral("%1=%2")
                           .arg(QLatin1String(name))
                           .arg(OptionsFixture::control<QCheckBox>(dialog, name)->isChecked());
    shown.items
        << QStringLiteral("hours=%1").arg(OptionsFixture::control<QSpinBox>(dialog, "delTempHoursSpinBox")->value());
    return shown;
}

// flags must hold at least ten entries; entry i is named after kBoxes[i].
Choices choices(const QList<bool> &flags, int hours)
{
    Choices result;
    for (int i = 0; i < 10; ++i)
        result.items << QStringLiteral("%1=%2").arg(QLatin1String(kBoxes[i])).arg(flags.at(i));
    result.items << QStringLiteral("hours=%1").arg(hours);
    return result;
}

// The globals as they stand now, in the same form as shownBy().
Choices stored()
{
    QList<bool> flags;
    for (bool *flag : kFlags)
        flags << *flag;
    return choices(flags, delTempHours);
}

// Factory values in kBoxes order: the first two boxes and the start box ticked, the rest clear.
// The factory hours, 24, are written where they are needed.
const QList<bool> kFactoryFlags = {true, true, false, false, false, false, false, false, false, true};

// Every stored choice the opposite of its factory value.
void storeNonFactoryChoices(bool startWithSession)
{
    // Every flag is inverted from its factory value, then the start flag is set from the argument.
    // The 5 hours differs from the default 24.
    for (int i = 0; i < 10; ++i)
        *kFlags[i] = !kFactoryFlags.at(i);
    startWithWindowsFlag = startWithSession;
    delTempHours = 5;
}

// The per-user autostart entry, which the start-box tests write, read back and expect to be
// removed.
QString userAutostartEntry()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/Quillmere.desktop");
}

// A missing or unreadable file gives an empty array.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts only running direct children, sorted so the two refresh timers compare as {750, 60000}
// whatever order they were made in.
QList<int> refreshTimerIntervals(QObject *dialog)
{
    QList<int> intervals;
    for (QTimer *timer : dialog->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        if (timer->isActive())
            intervals << timer->interval();
    std::sort(intervals.begin(), intervals.end());
    return intervals;
}

} // namespace

// Each test builds its own dialog on the stack, so its timers and controls go with it. The globals
// and the settings store are shared and are cleared again by init().
class TestOptionsWindow : public QObject, public OptionsFixture
{
    Q_OBJECT

    QPushButton *button(QWidget *dialog, const char *name) { return control<QPushButton>(dialog, name); }
    QCheckBox *box(QWidget *dialog, const char *name) { return control<QCheckBox>(dialog, name); }

private slots:
    // There is no cleanup() check here, so tests that click OK assert boxesSeen themselves.
    void init()
    {
        reset();
        guardModalBoxes();
    }

    void constructionLoadsTheStoredChoicesAndRefreshesNothing()
    {
        // Non-factory values mean a match with stored() proves the constructor read the globals
        // rather than the defaults.
        storeNonFactoryChoices(false);
        testenv::makeTempFiles(1);
        testenv::putInTrash(1);

        // Construction alone: the work that exists must not enable a button, start a timer or
        // write a setting.
        optionsWindow dialog;

        QCOMPARE(shownBy(&dialog), stored());
        QVERIFY(dialog.isHidden());
        QVERIFY(!button(&dialog, "delTempButton")->isEnabled());
        QVERIFY(!button(&dialog, "cleanTrashButton")->isEnabled());
        QVERIFY(refreshTimerIntervals(&dialog).isEmpty());
        QCOMPARE(settings.allKeys(), QStringList());
        // Only title and system-menu hints, so the dialog has no minimize or maximize button.
        QCOMPARE(dialog.windowFlags(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    }

    void textsNameTheProgramAndSurviveARetranslation()
    {
        optionsWindow dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Quillmere: Configuration"));
        QCOMPARE(box(&dialog, "startWithWindowsCheckBox")->text(), QStringLiteral("Start Quillmere with Windows."));
        QCOMPARE(box(&dialog, "startWithWindowsCheckBox")->toolTip(),
                 QStringLiteral("Allow you to configure Windows to run Quillmere when Windows starts."));
        // The padding spaces and the & mnemonic are part of the expected texts.
        QCOMPARE(button(&dialog, "delTempButton")->text(), QStringLiteral("  Delete &temporary files now  "));
        QCOMPARE(button(&dialog, "okButton")->text(), QStringLiteral("  &Ok  "));
        QCOMPARE(button(&dialog, "cancelButton")->text(), QStringLiteral("  &Cancel  "));

        auto *hours = control<QSpinBox>(&dialog, "delTempHoursSpinBox");
        auto *caption = control<QLabel>(&dialog, "delTempHoursLabel");
        QCOMPARE(hours->minimum(), 1);
        QCOMPARE(hours->maximum(), 999);
        QCOMPARE(hours->suffix(), QStringLiteral(" h"));
        // The label is the spin box's buddy and carries the tooltip; the spin box has none.
        QCOMPARE(caption->buddy(), static_cast<QWidget *>(hours));
        QVERIFY(!caption->toolTip().isEmpty());
        QVERIFY(hours->toolTip().isEmpty());

        box(&dialog, "trashSoundCheckBox")->setChecked(true);
        hours->setValue(300);
        // Captured after edits, so the retranslation is shown to change texts only, not checks or
        // values.
        const Choices before = shownBy(&dialog);
        dialog.retranslateUi();
        QCOMPARE(shownBy(&dialog), before);
        QVERIFY(dialog.isHidden());
        // Equal minimum and maximum sizes fix the dialog's size.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    }

    // The made files are old enough for 24 hours but not for 999, as the "too recent" row shows.
    void showingEnablesEachCleanNowButtonWithWork_data()
    {
        QTest::addColumn<int>("tempFiles");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("trashed");
        QTest::addColumn<bool>("tempWork");
        QTest::addColumn<bool>("trashWork");
        QTest::newRow("nothing") << 0 << 24 << 0 << false << false;
        QTest::newRow("old temporary files") << 2 << 24 << 0 << true << false;
        QTest::newRow("temporary files too recent") << 2 << 999 << 0 << false << false;
        QTest::newRow("trash items") << 0 << 24 << 3 << false << true;
        QTest::newRow("both") << 1 << 24 << 1 << true << true;
    }

    void showingEnablesEachCleanNowButtonWithWork()
    {
        QFETCH(int, tempFiles);
        QFETCH(int, hours);
        QFETCH(int, trashed);
        delTempHours = hours;
        testenv::makeTempFiles(tempFiles);
        testenv::putInTrash(trashed);

        optionsWindow dialog;
        // Showing refreshes at once, so the buttons are right without waiting for a timer.
        dialog.setVisible(true);

        QTEST(button(&dialog, "delTempButton")->isEnabled(), "tempWork");
        QTEST(button(&dialog, "cleanTrashButton")->isEnabled(), "trashWork");
        // The refresh only counts: every file and item is still there and nothing was stored.
        QCOMPARE(QDir(QDir::tempPath()).entryList(QDir::Files).size(), tempFiles);
        QCOMPARE(testenv::itemsInTrash(), trashed);
        QCOMPARE(delTempHours, hours);
        QCOMPARE(settings.allKeys(), QStringList());
    }

    void eachShowingReplacesTheRefreshTimers()
    {
        optionsWindow dialog;
        // Four showings must still leave exactly two timers of 750 and 60000 ms, so each showing
        // replaces the pair instead of adding to it. Hiding stops neither timer.
        for (int i = 0; i < 4; ++i) {
            dialog.setVisible(true);
            QCOMPARE(refreshTimerIntervals(&dialog), (QList<int>{750, 60000}));
            dialog.setVisible(false);
        }
        QCOMPARE(dialog.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
        QCOMPARE(refreshTimerIntervals(&dialog), (QList<int>{750, 60000}));

        // The pair keeps the hidden dialog's buttons current.
        QVERIFY(!button(&dialog, "cleanTrashButton")->isEnabled());
        testenv::putInTrash(1);
        QTRY_VERIFY_WITH_TIMEOUT(button(&dialog, "cleanTrashButton")->isEnabled(), 3000);
        QDir(testenv::homeTrash()).removeRecursively();
        QTRY_VERIFY_WITH_TIMEOUT(!button(&dialog, "cleanTrashButton")->isEnabled(), 3000);
        QVERIFY(dialog.isHidden());
    }

    // The trash refresh runs every 750 ms on the interface thread, hidden or not, and needs only
    // the number of items: it must never walk into a trashed folder, however much that holds.
    void trashRefreshNeverEntersATrashedFolder()
    {
        // A trashed folder holding a subfolder and a file.
        const QString folder = testenv::homeTrash() + QStringLiteral("/files/folder");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));
        QFile file(folder + QStringLiteral("/file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The folder itself opened or listed, or anything in it opened.
        const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watcher >= 0);
        QVERIFY(::inotify_add_watch(watcher, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS) >= 0);
        // Drains every pending inotify event and returns true if any arrived since the last drain.
        const auto touched = [watcher] {
            char events[4096];
            bool any = false;
            while (::read(watcher, events, sizeof events) > 0)
                any = true;
            return any;
        };

        optionsWindow dialog;
        // Shown and hidden again, so the timer ticks below happen while the dialog is hidden.
        dialog.setVisible(true);
        dialog.setVisible(false);
        auto *timer = dialog.findChild<QTimer *>(QStringLiteral("trashButtonTimer"));
        QVERIFY(timer);
        QSignalSpy tick(timer, &QTimer::timeout);
        // Waits up to three seconds for one tick of the trash timer.
        QVERIFY(tick.wait(3000));
        QVERIFY(button(&dialog, "cleanTrashButton")->isEnabled());
        const bool byRefresh = touched();
        // The watch does see a walk: the size-summing query enters the folder.
        RecycleBinInfo info;
        // The true argument makes this the size-summing query.
        QCOMPARE(queryRecycleBin(info, true), 0);
        const bool byWalk = touched();
        ::close(watcher);

        // Checked only after the watcher is closed, so a failed QVERIFY cannot leave the
        // descriptor open.
        QVERIFY(!byRefresh);
        QVERIFY(byWalk);
    }

    void showingAVisibleDialogRefreshesNothing()
    {
        optionsWindow dialog;
        dialog.setVisible(true);
        const auto timers = dialog.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(!button(&dialog, "delTempButton")->isEnabled());

        testenv::makeTempFiles(1);
        // Showing an already visible dialog through either call must not refresh. The new file
        // leaves the button disabled, and the same timer objects remain.
        dialog.setVisible(true);
        dialog.show();

        QVERIFY(!button(&dialog, "delTempButton")->isEnabled());
        QCOMPARE(dialog.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly), timers);
    }

    void folderBoxClicksAndHoursRefreshTheDeleteButtonAtOnce()
    {
        testenv::makeTempFiles(1);
        optionsWindow dialog;
        dialog.setVisible(true);
        QPushButton *deleteNow = button(&dialog, "delTempButton");
        // Of the folder boxes, only the dir box is ticked by default, and it finds the made file.
        QVERIFY(deleteNow->isEnabled());

        // Unticking the last ticked folder box.
        box(&dialog, "delTempDirCheckBox")->click();
        QVERIFY(!deleteNow->isEnabled());

        // Only the ticked source is searched, and its folder is empty.
        box(&dialog, "delTempEnvCheckBox")->click();
        QVERIFY(box(&dialog, "delTempEnvCheckBox")->isChecked());
        QVERIFY(!deleteNow->isEnabled());

        // Ticking from code emits no click, so nothing is searched.
        box(&dialog, "delTempDirCheckBox")->setChecked(true);
        QVERIFY(!deleteNow->isEnabled());

        // A changed hours value searches, whoever changed it.
        control<QSpinBox>(&dialog, "delTempHoursSpinBox")->setValue(25);
        // At 25 hours the file still counts as old; at 999 it does not.
        QVERIFY(deleteNow->isEnabled());
        control<QSpinBox>(&dialog, "delTempHoursSpinBox")->setValue(999);
        QVERIFY(!deleteNow->isEnabled());

        // The search borrowed the dialog's choices only.
        QCOMPARE(delTempDirFlag, true);
        QCOMPARE(delTempEnvFlag, false);
        QCOMPARE(delTempHours, 24);
        QCOMPARE(settings.allKeys(), QStringList());
        QVERIFY(QFile::exists(testenv::tempFile(0)));
    }

    void cancelPutsTheStoredChoicesBack()
    {
        optionsWindow dialog;
        dialog.setVisible(true);
        // Every box is flipped and the hours are moved to 100, none of it stored.
        for (const char *name : kBoxes)
            box(&dialog, name)->setChecked(!box(&dialog, name)->isChecked());
        control<QSpinBox>(&dialog, "delTempHoursSpinBox")->setValue(100);

        // Cancel hides the dialog and sets the controls back from the globals, still writing
        // nothing.
        button(&dialog, "cancelButton")->click();

        QVERIFY(dialog.isHidden());
        QCOMPARE(shownBy(&dialog), stored());
        QCOMPARE(settings.allKeys(), QStringList());

        // The next OK stores what the controls show again.
        dialog.setVisible(true);
        button(&dialog, "okButton")->click();
        // Nine keys are checked and the start key must be absent: the start box is back at its
        // stored value, so OK sees no change there.
        for (int i = 0; i < 9; ++i)
            QCOMPARE(settings.value(QLatin1String(kKeys[i])).toBool(), kFactoryFlags.at(i));
        QCOMPARE(settings.value(QStringLiteral("DelTempHours")).toInt(), 24);
        QVERIFY(!settings.contains(QStringLiteral("StartWithWindowFlag")));
        QVERIFY(boxesSeen.isEmpty());
    }

    void defaultValuesThenCancelSavesNothing()
    {
        storeNonFactoryChoices(false);
        optionsWindow dialog;
        dialog.setVisible(true);

        // Default puts the factory choices into the controls only; the dialog stays open and the
        // global keeps 5 hours.
        button(&dialog, "defaultButton")->click();
        QCOMPARE(shownBy(&dialog), choices(kFactoryFlags, 24));
        QVERIFY(dialog.isVisible());
        QCOMPARE(delTempHours, 5);
        QCOMPARE(settings.allKeys(), QStringList());

        button(&dialog, "cancelButton")->click();
        QCOMPARE(shownBy(&dialog), stored());
        QCOMPARE(settings.allKeys(), QStringList());
    }

    void defaultValuesThenOkStoresTheFactoryValues()
    {
        // The start flag is on, so the factory value true leaves the start box unchanged and OK
        // writes only the nine keys and the hours.
        storeNonFactoryChoices(true);
        optionsWindow dialog;
        dialog.setVisible(true);

        button(&dialog, "defaultButton")->click();
        button(&dialog, "okButton")->click();

        QVERIFY(dialog.isHidden());
        QCOMPARE(stored(), choices(kFactoryFlags, 24));
        QStringList expectedKeys;
        for (int i = 0; i < 9; ++i) {
            expectedKeys << QLatin1String(kKeys[i]);
            QCOMPARE(settings.value(QLatin1String(kKeys[i])).toBool(), kFactoryFlags.at(i));
        }
        expectedKeys << QStringLiteral("DelTempHours");
        QCOMPARE(settings.value(QStringLiteral("DelTempHours")).toInt(), 24);
        // Both lists are sorted, since allKeys() need not follow the order of writing.
        expectedKeys.sort();
        QStringList keys = settings.allKeys();
        keys.sort();
        QCOMPARE(keys, expectedKeys);
        QVERIFY(boxesSeen.isEmpty());
    }

    void okWithTheStartBoxUnchangedLeavesTheRegistrationAlone_data()
    {
        QTest::addColumn<bool>("startWithSession");
        QTest::newRow("ticked") << true;
        QTest::newRow("clear") << false;
    }

    void okWithTheStartBoxUnchangedLeavesTheRegistrationAlone()
    {
        QFETCH(bool, startWithSession);
        startWithWindowsFlag = startWithSession;
        // Another program's entry, which neither an add nor a removal would leave as it is.
        const QByteArray foreign = "[Desktop Entry]\nType=Application\nName=Quillmere\nExec=/elsewhere/quillmere\n";
        // The foreign entry is written before the dialog exists.
        QDir().mkpath(QFileInfo(userAutostartEntry()).absolutePath());
        QFile entry(userAutostartEntry());
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(foreign);
        entry.close();

        optionsWindow dialog;
        dialog.setVisible(true);
        // Another box changes, so OK does store, while the start box stays as stored.
        box(&dialog, "trashMessageCheckBox")->setChecked(true);
        button(&dialog, "okButton")->click();

        // Byte for byte the same: OK neither rewrote nor removed the entry.
        QCOMPARE(readFile(userAutostartEntry()), foreign);
        QVERIFY(!settings.contains(QStringLiteral("StartWithWindowFlag")));
        QCOMPARE(startWithWindowsFlag, startWithSession);
        QCOMPARE(settings.value(QStringLiteral("TrashMessageFlag")).toBool(), true);
        QCOMPARE(trashMessageFlag, true);
        QVERIFY(boxesSeen.isEmpty());
    }

    void okAppliesAChangedStartBox()
    {
        startWithWindowsFlag = false;
        optionsWindow dialog;
        dialog.setVisible(true);
        box(&dialog, "startWithWindowsCheckBox")->setChecked(true);
        button(&dialog, "okButton")->click();

        QVERIFY(boxesSeen.isEmpty());
        // isInWindowsStartup() reads the registration back, and the change is stored under
        // StartWithWindowFlag.
        QVERIFY(isInWindowsStartup());
        QCOMPARE(startWithWindowsFlag, true);
        QCOMPARE(settings.value(QStringLiteral("StartWithWindowFlag")).toBool(), true);

        dialog.setVisible(true);
        // Unticking and pressing OK a second time removes the per-user entry file.
        box(&dialog, "startWithWindowsCheckBox")->setChecked(false);
        button(&dialog, "okButton")->click();

        QVERIFY(!isInWindowsStartup());
        QVERIFY(!QFile::exists(userAutostartEntry()));
        QCOMPARE(startWithWindowsFlag, false);
        QCOMPARE(settings.value(QStringLiteral("StartWithWindowFlag")).toBool(), false);
    }

    void okWarnsAndUnticksWhenTheProgramCannotBeRegistered()
    {
        startWithWindowsFlag = false;
        // Regular files where both autostart folders belong: no entry can be written, even as root.
        for (const QString &base : {qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_CONFIG_DIRS")}) {
            // Opening for writing creates an empty regular file named autostart, and QFile closes
            // it when blocker leaves scope.
            QFile blocker(base + QStringLiteral("/autostart"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }

        optionsWindow dialog;
        dialog.setVisible(true);
        box(&dialog, "startWithWindowsCheckBox")->setChecked(true);
        button(&dialog, "okButton")->click();

        // Exactly one warning box is expected, recorded as title|text.
        QCOMPARE(boxesSeen,
                 QStringList{QStringLiteral("Quillmere|Unable to configure Quillmere to start with Windows.")});
        QVERIFY(dialog.isHidden());
        // After the failure the box is unticked, the global is false, and false is what gets
        // stored.
        QVERIFY(!box(&dialog, "startWithWindowsCheckBox")->isChecked());
        QCOMPARE(startWithWindowsFlag, false);
        QVERIFY(settings.contains(QStringLiteral("StartWithWindowFlag")));
        QCOMPARE(settings.value(QStringLiteral("StartWithWindowFlag")).toBool(), false);
        // The cleaning choices were stored before the warning opened.
        QCOMPARE(settings.value(QStringLiteral("DelTempHours")).toInt(), 24);
    }
};

QTEST_MAIN(TestOptionsWindow)
#include "tst_optionswindow.moc"
