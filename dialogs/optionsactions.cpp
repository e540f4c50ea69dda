/*
 * Carries out the configuration dialog's actions: the two clean-now buttons, the timer refreshes
 * that enable them, Default values, Ok and Cancel. The global flags hold what is saved, and the
 * widgets hold what is being edited. Ok copies the widgets into the flags and the settings, Cancel
 * copies the flags back into the widgets, and Default values changes only the widgets. The
 * temporary-file actions swap the widgets' choices into the globals around a synchronous cleaner
 * call, and the trash clean-now swaps only the sound flag, so the stored values are back before
 * the event loop runs again.
 */
#include "dialogs/optionswindow.h"

#include "app/autostart.h"
#include "app/globals.h"
#include "app/settings.h"
#include "cleaner/tempfiles.h"
#include "cleaner/trash.h"
#include "tray/mainwindow.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVariant>

namespace {

// Where and how deep the temporary-file cleaner looks. The clean-now button and the refresh lend
// the cleaner the dialog's unsaved choices for one call and put the stored ones back before the
// event loop runs again, so nothing else ever sees them.
struct FolderChoices
{
    // In order, dir, env, win and drives mirror the four folder-source flags, and hours mirrors
    // delTempHours, the age in hours below which files stay.
    bool dir;
    bool env;
    bool win;
    bool drives;
    int hours;
};

// A snapshot of the saved choices, taken before lending and handed back to putFolderChoices
// afterwards.
FolderChoices storedFolderChoices()
{
    return {delTempDirFlag, delTempEnvFlag, delTempWinFlag, delTempDrivesFlag, delTempHours};
}

// Writes all five globals together; the cleaner reads them on each call, so whatever is put here
// governs the next search or deletion.
void putFolderChoices(const FolderChoices &choices)
{
    delTempDirFlag = choices.dir;
    delTempEnvFlag = choices.env;
    delTempWinFlag = choices.win;
    delTempDrivesFlag = choices.drives;
    delTempHours = choices.hours;
}

// A rise of a session counter as the count shown in a balloon.
int balloonCount(quint64 before, quint64 after)
{
    // The rise is cut to 32 bits and read as an int, the type tr() takes for %n; a counter going
    // from 40 to 43 gives 3.
    return static_cast<int>(static_cast<quint32>(after - before));
}

} // namespace

void optionsWindow::delTempClick()
{
    // Read before the call, because deleteTempFiles adds to sessionTempCount; the difference is
    // what this click deleted.
    const quint64 countBefore = sessionTempCount;
    const FolderChoices stored = storedFolderChoices();
    putFolderChoices({delTempDirCheckBox->isChecked(), delTempEnvCheckBox->isChecked(), delTempWinCheckBox->isChecked(),
                      delTempDrivesCheckBox->isChecked(), delTempHoursSpinBox->value()});
    // Disabled at once; the next refresh sets it from hasTempFilesToDelete, whether that refresh
    // comes from the timer, a source box or the hours spin box.
    delTempButton->setEnabled(false);

    deleteTempFiles();

    const int n = balloonCount(countBefore, sessionTempCount);
    // A click that deleted nothing always says so, while a count is shown only when the balloon
    // box is ticked, its unsaved state deciding; with n of 1, tr() picks the singular form.
    if (n == 0)
        theMainWindow->showTrayMessage(tr("No temporary files to delete.",
                                          "Deletion temporary files information box: Push button pressed, and no "
                                          "files to delete."));
    else if (delTempMessageCheckBox->isChecked())
        theMainWindow->showTrayMessage(
            tr("%n temporary file(s) deleted.", "Deletion temporary files information box.", n));

    // Restored only after the balloon, which reads no folder choice, so no other code ever sees
    // the lent values.
    putFolderChoices(stored);
}

void optionsWindow::cleanTrashClick()
{
    const quint64 countBefore = sessionTrashCount;
    const bool storedSound = trashSoundFlag;
    // emptyRecycleBin plays its sound according to this global, so the unsaved box decides for
    // this click only.
    trashSoundFlag = trashSoundCheckBox->isChecked();
    cleanTrashButton->setEnabled(false);

    emptyRecycleBin();

    // The rise is the drop in items between emptyRecycleBin's two counts; when it returns early
    // (trash empty or home trash unreadable), the counter stays put and no balloon shows.
    if (sessionTrashCount != countBefore && trashMessageCheckBox->isChecked())
        theMainWindow->showTrayMessage(tr("%n file(s) deleted from recycle bin.", "Trash information box.",
                                          balloonCount(countBefore, sessionTrashCount)));

    trashSoundFlag = storedSound;
}

void optionsWindow::defaultClick()
{
    // Only the widgets change, and nothing is saved until Ok. Setting a check box from code emits
    // no clicked(), so no search starts, but the spin box emits valueChanged when its value
    // differs from 24 and so refreshes the clean-now button.
    atStartDelTempCheckBox->setChecked(true);
    delTempDirCheckBox->setChecked(true);
    delTempEnvCheckBox->setChecked(false);
    delTempWinCheckBox->setChecked(false);
    delTempDrivesCheckBox->setChecked(false);
    delTempHoursSpinBox->setValue(24);
    delTempMessageCheckBox->setChecked(false);
    atStartCleanTrashCheckBox->setChecked(false);
    trashSoundCheckBox->setChecked(false);
    trashMessageCheckBox->setChecked(false);
    startWithWindowsCheckBox->setChecked(true);
}

void optionsWindow::validClick()
{
    // Hidden first; then each widget's value becomes its global and is saved under its key
    // straight away.
    setVisible(false);

    atStartDelTempFlag = atStartDelTempCheckBox->isChecked();
    writeSetting(QStringLiteral("AtStartDelTempFlag"), QVariant(atStartDelTempFlag));
    delTempDirFlag = delTempDirCheckBox->isChecked();
    writeSetting(QStringLiteral("DelTempDirFlag"), QVariant(delTempDirFlag));
    delTempEnvFlag = delTempEnvCheckBox->isChecked();
    writeSetting(QStringLiteral("DelTempEnvFlag"), QVariant(delTempEnvFlag));
    delTempWinFlag = delTempWinCheckBox->isChecked();
    writeSetting(QStringLiteral("DelTempWinFlag"), QVariant(delTempWinFlag));
    delTempDrivesFlag = delTempDrivesCheckBox->isChecked();
    writeSetting(QStringLiteral("DelTempDrivesFlag"), QVariant(delTempDrivesFlag));
    delTempHours = delTempHoursSpinBox->value();
    writeSetting(QStringLiteral("DelTempHours"), QVariant(delTempHours));
    delTempMessageFlag = delTempMessageCheckBox->isChecked();
    writeSetting(QStringLiteral("DelTempMessageFlag"), QVariant(delTempMessageFlag));
    atStartCleanTrashFlag = atStartCleanTrashCheckBox->isChecked();
    writeSetting(QStringLiteral("AtStartCleanTrashFlag"), QVariant(atStartCleanTrashFlag));
    trashSoundFlag = trashSoundCheckBox->isChecked();
    writeSetting(QStringLiteral("TrashSoundFlag"), QVariant(trashSoundFlag));
    trashMessageFlag = trashMessageCheckBox->isChecked();
    writeSetting(QStringLiteral("TrashMessageFlag"), QVariant(trashMessageFlag));

    // An unchanged start-up box leaves the system's start-up entry untouched.
    if (startWithWindowsCheckBox->isChecked() == startWithWindowsFlag)
        return;

    if (startWithWindowsCheckBox->isChecked()) {
        // On failure the box is unticked, so the flag and the key written below both record that
        // the program does not start with the session.
        if (!addToWindowsStartup()) {
            QMessageBox::warning(
                this, QStringLiteral("Quillmere"),
                tr("Unable to configure %1 to start with Windows.",
                   "Configuration window (Other options): Start with Windows (error): message when software can not "
                   "write in Windows register to add itself in the 'run' section (Unable to configure ApplicationName "
                   "to start with Windows.).")
                    .arg(QStringLiteral("Quillmere")),
                QMessageBox::Ok, QMessageBox::NoButton);
            // Box, flag and stored key must agree that the program does not start with the session.
            startWithWindowsCheckBox->setChecked(false);
        }
    } else {
        // Its outcome is not checked; the flag follows the box either way.
        removeFromWindowsStartup();
    }

    // Taken from the box after the branch above, which may have unticked it.
    startWithWindowsFlag = startWithWindowsCheckBox->isChecked();
    writeSetting(QStringLiteral("StartWithWindowFlag"), QVariant(startWithWindowsFlag));
}

void optionsWindow::quitClick()
{
    setVisible(false);

    // Cancel sets every widget back from the saved globals, dropping unsaved edits and any Default
    // values; setting the spin box can emit valueChanged and so refresh the clean-now button while
    // hidden.
    atStartDelTempCheckBox->setChecked(atStartDelTempFlag);
    delTempDirCheckBox->setChecked(delTempDirFlag);
    delTempEnvCheckBox->setChecked(delTempEnvFlag);
    delTempWinCheckBox->setChecked(delTempWinFlag);
    delTempDrivesCheckBox->setChecked(delTempDrivesFlag);
    delTempHoursSpinBox->setValue(delTempHours);
    delTempMessageCheckBox->setChecked(delTempMessageFlag);
    atStartCleanTrashCheckBox->setChecked(atStartCleanTrashFlag);
    trashSoundCheckBox->setChecked(trashSoundFlag);
    trashMessageCheckBox->setChecked(trashMessageFlag);
    startWithWindowsCheckBox->setChecked(startWithWindowsFlag);
}

void optionsWindow::updateTempButtonTimerFunction()
{
    // With no source ticked there is nothing to search, so the button is disabled without lending
    // any choice.
    if (!delTempDirCheckBox->isChecked() && !delTempEnvCheckBox->isChecked() && !delTempWinCheckBox->isChecked() &&
        !delTempDrivesCheckBox->isChecked()) {
        delTempButton->setEnabled(false);
        return;
    }

    // Reached from the timer, from a source box's click and from the hours spin box, so the search
    // uses the dialog's current, unsaved choices.
    const FolderChoices stored = storedFolderChoices();
    putFolderChoices({delTempDirCheckBox->isChecked(), delTempEnvCheckBox->isChecked(), delTempWinCheckBox->isChecked(),
                      delTempDrivesCheckBox->isChecked(), delTempHoursSpinBox->value()});

    const bool wanted = hasTempFilesToDelete();
    // setEnabled runs only when the state actually changes.
    if (wanted != delTempButton->isEnabled())
        delTempButton->setEnabled(wanted);

    putFolderChoices(stored);
}

void optionsWindow::updateTrashButtonTimerFunction()
{
    RecycleBinInfo info;
    // Counting without sizes is cheap enough for the short trash timer; a non-zero result, when
    // the home trash cannot be read, leaves the button disabled.
    const bool wanted = queryRecycleBin(info, false) == 0 && info.numItems > 0;
    if (wanted != cleanTrashButton->isEnabled())
        cleanTrashButton->setEnabled(wanted);
}
