/*
 * Builds the configuration dialog and keeps its clean-now buttons current. The constructor creates
 * every widget from the saved global flags, wires clicks to the action slots, and lays out the
 * temporary-files, recycle-bin and other-options groups above a row of buttons; retranslateUi then
 * sets the texts. Each show restarts two timers owned by the dialog, one searching temporary
 * folders every minute and one counting the trash every 750 ms, and refreshes both buttons at
 * once; stopButtonTimers deletes the timers. The clean-now buttons start disabled, and the
 * refreshes decide when they are enabled.
 */
#include "dialogs/optionswindow.h"

#include "app/globals.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Makes a parentless check box, named so it can be found by object name and ticked from a saved
// flag; the dialog takes it over once the layout holding it is set on the dialog.
QCheckBox *newCheckBox(const char *name, bool ticked)
{
    auto *box = new QCheckBox;
    box->setObjectName(QLatin1String(name));
    box->setChecked(ticked);
    return box;
}

// Makes a parentless push button with one of the current style's standard icons, so the trash,
// reset, Ok and Cancel glyphs follow the platform's style.
QPushButton *newPushButton(const char *name, QStyle::StandardPixmap icon)
{
    auto *button = new QPushButton;
    button->setObjectName(QLatin1String(name));
    button->setIcon(QApplication::style()->standardIcon(icon));
    return button;
}

QString buttonCaption(const QString &text)
{
    // Pads a caption with two spaces on each side to widen the button around its text: "&Ok"
    // becomes "  &Ok  ", and the ampersand still marks the shortcut letter.
    return QStringLiteral("  ") + text + QStringLiteral("  ");
}

} // namespace

// With no parent, the dialog is a top-level window of its own.
optionsWindow::optionsWindow() : QDialog(nullptr, Qt::WindowFlags())
{
    // Replaces the flags passed to the base constructor with a dialog that has a title bar and a
    // system menu.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);

    tempGroupBox = new QGroupBox;
    tempGroupBox->setObjectName(QStringLiteral("tempGroupBox"));
    // Ticks start from the saved flags; from here on the widgets hold the unsaved choices until Ok
    // or Cancel.
    atStartDelTempCheckBox = newCheckBox("atStartDelTempCheckBox", atStartDelTempFlag);
    // clicked() only, so that ticking from code (Default values, Cancel) searches nothing.
    delTempDirCheckBox = newCheckBox("delTempDirCheckBox", delTempDirFlag);
    // Each source box refreshes the clean-now button, so its enabled state follows the boxes as
    // ticked, not as saved.
    connect(delTempDirCheckBox, SIGNAL(clicked()), this, SLOT(updateTempButtonTimerFunction()));
    delTempEnvCheckBox = newCheckBox("delTempEnvCheckBox", delTempEnvFlag);
    connect(delTempEnvCheckBox, SIGNAL(clicked()), this, SLOT(updateTempButtonTimerFunction()));
    delTempWinCheckBox = newCheckBox("delTempWinCheckBox", delTempWinFlag);
    connect(delTempWinCheckBox, SIGNAL(clicked()), this, SLOT(updateTempButtonTimerFunction()));
    delTempDrivesCheckBox = newCheckBox("delTempDrivesCheckBox", delTempDrivesFlag);
    connect(delTempDrivesCheckBox, SIGNAL(clicked()), this, SLOT(updateTempButtonTimerFunction()));
    separatorLine = new QFrame;
    separatorLine->setObjectName(QStringLiteral("separatorLine"));
    // A horizontal line between the folder sources and the age settings.
    separatorLine->setFrameStyle(QFrame::HLine);
    delTempHoursLabel = new QLabel;
    delTempHoursLabel->setObjectName(QStringLiteral("delTempHoursLabel"));
    delTempHoursSpinBox = new QSpinBox;
    delTempHoursSpinBox->setObjectName(QStringLiteral("delTempHoursSpinBox"));
    // Ages of 1 to 999 hours; setValue clamps a saved value outside this range, so a stored 0
    // shows as 1.
    delTempHoursSpinBox->setRange(1, 999);
    delTempHoursSpinBox->setValue(delTempHours);
    // Connected only now: loading the stored value must not start a search.
    connect(delTempHoursSpinBox, SIGNAL(valueChanged(int)), this, SLOT(updateTempButtonTimerFunction()));
    // Through the buddy, a shortcut letter in the label's text, if it has one, moves focus to the
    // spin box.
    delTempHoursLabel->setBuddy(delTempHoursSpinBox);
    delTempNoteLabel = new QLabel;
    delTempNoteLabel->setObjectName(QStringLiteral("delTempNoteLabel"));
    delTempMessageCheckBox = newCheckBox("delTempMessageCheckBox", delTempMessageFlag);
    delTempButton = newPushButton("delTempButton", QStyle::SP_TrashIcon);
    connect(delTempButton, SIGNAL(clicked()), this, SLOT(delTempClick()));
    // Disabled until the first refresh in showEvent finds an old file in a ticked source.
    delTempButton->setEnabled(false);

    trashGroupBox = new QGroupBox;
    trashGroupBox->setObjectName(QStringLiteral("trashGroupBox"));
    atStartCleanTrashCheckBox = newCheckBox("atStartCleanTrashCheckBox", atStartCleanTrashFlag);
    trashSoundCheckBox = newCheckBox("trashSoundCheckBox", trashSoundFlag);
    trashMessageCheckBox = newCheckBox("trashMessageCheckBox", trashMessageFlag);
    cleanTrashButton = newPushButton("cleanTrashButton", QStyle::SP_TrashIcon);
    connect(cleanTrashButton, SIGNAL(clicked()), this, SLOT(cleanTrashClick()));
    // Likewise disabled until the trash refresh counts at least one item.
    cleanTrashButton->setEnabled(false);

    otherGroupBox = new QGroupBox;
    otherGroupBox->setObjectName(QStringLiteral("otherGroupBox"));
    // On Ok this box is compared with startWithWindowsFlag, so the start-up entry is changed only
    // when the box differs from the saved flag.
    startWithWindowsCheckBox = newCheckBox("startWithWindowsCheckBox", startWithWindowsFlag);

    defaultButton = newPushButton("defaultButton", QStyle::SP_DialogResetButton);
    // Default values refills only the widgets; Ok saves them, and Cancel restores them from the
    // saved flags.
    connect(defaultButton, SIGNAL(clicked()), this, SLOT(defaultClick()));
    okButton = newPushButton("okButton", QStyle::SP_DialogOkButton);
    connect(okButton, SIGNAL(clicked()), this, SLOT(validClick()));
    cancelButton = newPushButton("cancelButton", QStyle::SP_DialogCancelButton);
    connect(cancelButton, SIGNAL(clicked()), this, SLOT(quitClick()));

    tempDirsLayout = new QGridLayout;
    // Column 0 stays empty and only indents the four source boxes, which sit in column 1 below the
    // at-start box.
    tempDirsLayout->setObjectName(QStringLiteral("tempDirsLayout"));
    // Measured once: the indent keeps the width it had at start-up, whatever fonts do later.
    tempDirsLayout->setColumnMinimumWidth(
        0, QFontMetrics(delTempDirCheckBox->font()).horizontalAdvance(QStringLiteral("MM")));
    // Column 1 takes all spare width, so column 0 keeps just its minimum, the advance of "MM".
    tempDirsLayout->setColumnStretch(1, 1);
    // No gap between the four source boxes, so they read as one block.
    tempDirsLayout->setVerticalSpacing(0);
    tempDirsLayout->addWidget(delTempDirCheckBox, 0, 1);
    tempDirsLayout->addWidget(delTempEnvCheckBox, 1, 1);
    tempDirsLayout->addWidget(delTempWinCheckBox, 2, 1);
    tempDirsLayout->addWidget(delTempDrivesCheckBox, 3, 1);

    hoursLayout = new QHBoxLayout;
    hoursLayout->setObjectName(QStringLiteral("hoursLayout"));
    hoursLayout->addWidget(delTempHoursLabel);
    hoursLayout->addWidget(delTempHoursSpinBox);
    // The stretch keeps the label and the spin box together at the left edge.
    hoursLayout->addStretch(0);

    tempGroupLayout = new QVBoxLayout;
    tempGroupLayout->setObjectName(QStringLiteral("tempGroupLayout"));
    // From top to bottom: the at-start box, the indented sources, the line, the age, the note, the
    // balloon box and the clean-now button.
    tempGroupLayout->addWidget(atStartDelTempCheckBox);
    tempGroupLayout->addLayout(tempDirsLayout);
    tempGroupLayout->addWidget(separatorLine);
    tempGroupLayout->addLayout(hoursLayout);
    tempGroupLayout->addWidget(delTempNoteLabel);
    tempGroupLayout->addWidget(delTempMessageCheckBox);
    tempGroupLayout->addWidget(delTempButton);
    tempGroupBox->setLayout(tempGroupLayout);

    trashGroupLayout = new QVBoxLayout;
    trashGroupLayout->setObjectName(QStringLiteral("trashGroupLayout"));
    trashGroupLayout->addWidget(atStartCleanTrashCheckBox);
    trashGroupLayout->addWidget(trashSoundCheckBox);
    trashGroupLayout->addWidget(trashMessageCheckBox);
    trashGroupLayout->addWidget(cleanTrashButton);
    trashGroupBox->setLayout(trashGroupLayout);

    otherGroupLayout = new QVBoxLayout;
    otherGroupLayout->setObjectName(QStringLiteral("otherGroupLayout"));
    otherGroupLayout->addWidget(startWithWindowsCheckBox);
    otherGroupBox->setLayout(otherGroupLayout);

    buttonsLayout = new QHBoxLayout;
    buttonsLayout->setObjectName(QStringLiteral("buttonsLayout"));
    buttonsLayout->addWidget(defaultButton);
    buttonsLayout->addStretch(0);
    buttonsLayout->addWidget(okButton);
    buttonsLayout->addWidget(cancelButton);

    mainLayout = new QVBoxLayout;
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    // SetFixedSize makes the dialog take its layout's size hint and refuse resizing, so longer
    // texts grow it instead of being cut.
    mainLayout->setSizeConstraint(QLayout::SetFixedSize);
    mainLayout->addWidget(tempGroupBox);
    mainLayout->addWidget(trashGroupBox);
    mainLayout->addWidget(otherGroupBox);
    mainLayout->addLayout(buttonsLayout);
    setLayout(mainLayout);

    // Texts come last, once every widget they touch exists.
    retranslateUi();
}

void optionsWindow::retranslateUi()
{
    // Each tr() takes a second argument, a note for translators; %1 is filled with the program
    // name after translation, so a translation may place it anywhere.
    setWindowTitle(tr("%1: Configuration", "Configuration window: title (ApplicationName: Configuration).")
                       .arg(QStringLiteral("Quillmere")));
    tempGroupBox->setTitle(tr("Temporary files", "Configuration window (Temporary files options): Title"));
    atStartDelTempCheckBox->setText(
        tr("When starting, delete old temporary files from...",
           "Configuration window (Temporary files options): check box - AT START, delete temporary files from..."));
    atStartDelTempCheckBox->setToolTip(tr("Check this box to delete old temporary files at start of the software.",
                                          "Configuration window (Temporary files options): Tool Tip of check box - "
                                          "AT START, delete temporary files from..."));
    delTempDirCheckBox->setText(
        tr("temporary directory.",
           "Configuration window (Temporary files options): first check box - delete temporary files from..."));
    delTempDirCheckBox->setToolTip(tr("Check this box to delete old files in your temporary directory.",
                                      "Configuration window (Temporary files options): Tool Tip of first check box - "
                                      "delete temporary files from..."));
    delTempEnvCheckBox->setText(
        tr("temporary directories set in tmp/temp environment variables.",
           "Configuration window (Temporary files options): second check box - delete temporary files from..."));
    delTempEnvCheckBox->setToolTip(
        tr("Check this box to delete old files in directories defined by tmp/temp environment variables.",
           "Configuration window (Temporary files options): Tool Tip of second check box - delete temporary files "
           "from..."));
    delTempWinCheckBox->setText(
        tr("tmp/temp directories of Windows directory (if exist).",
           "Configuration window (Temporary files options): third check box - delete temporary files from..."));
    delTempWinCheckBox->setToolTip(
        tr("Check this box to delete old files in tmp/temp sub-directories of windows directory.",
           "Configuration window (Temporary files options): Tool Tip of third check box - delete temporary files "
           "from..."));
    delTempDrivesCheckBox->setText(
        tr("tmp/temp directories in root directory of each drive (if exist).",
           "Configuration window (Temporary files options): fourth check box - delete temporary files from..."));
    delTempDrivesCheckBox->setToolTip(
        tr("Check this box to delete old files in tmp/temp directories in root directory of each drive.",
           "Configuration window (Temporary files options): Tool Tip of fourth check box - delete temporary files "
           "from..."));
    delTempHoursLabel->setText(tr("Don't delete temporary files newer than:",
                                  "Configuration window (Temporary files options): option to not delete recent "
                                  "temporary file (value in hours)."));
    delTempHoursLabel->setToolTip(tr("Enter how old must a temporary file be (in hours) to be deleted by software.",
                                     "Configuration window (Temporary files options): Tool Tip of option to not "
                                     "delete recent temporary file (value in hours)."));
    // The suffix follows the number shown, so 24 reads as "24 h" in English.
    delTempHoursSpinBox->setSuffix(tr(" h", "Configuration window (Temporary files options): Unit ot the value to not "
                                            "delete recent temporary file (hours)."));
    delTempNoteLabel->setText(tr("(Files used since start of Windows will never be deleted.)",
                                 "Configuration window (Temporary files options): note about which temporary files "
                                 "will never be deleted."));
    delTempMessageCheckBox->setText(tr("Display balloon message when temporary files are deleted.",
                                       "Configuration window (Temporary files options): Option to have a balloon "
                                       "message when temporary files are deleted."));
    delTempMessageCheckBox->setToolTip(
        tr("Check this box if you want a balloon message above the system tray icon when temporary files are deleted.",
           "Configuration window (Temporary files options): Tool Tip of Option to have a balloon message when "
           "temporary files are deleted"));
    // Ampersands mark the Alt shortcut letters; across the five buttons the letters t, e, d, o and
    // c are all distinct.
    delTempButton->setText(buttonCaption(tr("Delete &temporary files now",
                                            "Configuration window (Temporary files options): Push button to delete "
                                            "temporary files immediatly.")));
    trashGroupBox->setTitle(tr("Recycle bin", "Configuration window (Trash options): Title."));
    atStartCleanTrashCheckBox->setText(
        tr("When starting, empty the recycle bin.",
           "Configuration window (Trash options): Check box to clean up Trash at start."));
    atStartCleanTrashCheckBox->setToolTip(
        tr("Check this box to clean up recycle bin when starting the software.",
           "Configuration window (Trash options): Tool Tip of check box to clean up Trash at start."));
    trashSoundCheckBox->setText(
        tr("Send sound when recycle bin is emptied.",
           "Configuration window (Trash options): Option to have a sound when Trash is recycled."));
    trashSoundCheckBox->setToolTip(
        tr("Check this box if you want a sound when software clean up the recycle bin.",
           "Configuration window (Trash options): Tool Tip of option to have a sound when Trash is recycled."));
    trashMessageCheckBox->setText(
        tr("Display balloon message when recycle bin is emptied.",
           "Configuration window (Trash options): Option to have a balloon message when Trash is recycled."));
    trashMessageCheckBox->setToolTip(
        tr("Check this box if you want a message above the system tray icon when software empties the recycle bin.",
           "Configuration window (Trash options): Tool Tip of option to have a balloon message when Trash is "
           "recycled."));
    cleanTrashButton->setText(buttonCaption(tr(
        "&Empty recycle bin now", "Configuration window (Trash options): Push button to reclycle Trash immediatly.")));
    otherGroupBox->setTitle(tr("Other options", "Configuration window (Other options): Title"));
    startWithWindowsCheckBox->setText(tr("Start %1 with Windows.",
                                         "Configuration window (Other options): Check box to know if software must "
                                         "run when Windows starts (Start ApplicationName with Windows.).")
                                          .arg(QStringLiteral("Quillmere")));
    startWithWindowsCheckBox->setToolTip(
        tr("Allow you to configure Windows to run %1 when Windows starts.",
           "Configuration window (Other options): Tool tip of check box to know if software must run when Windows "
           "starts (Configure Windows to run ApplicationName when Windows starts.).")
            .arg(QStringLiteral("Quillmere")));
    defaultButton->setText(buttonCaption(tr("&Default values", "Configuration window (push buttons)")));
    okButton->setText(buttonCaption(tr("&Ok", "Configuration window (push buttons)")));
    cancelButton->setText(buttonCaption(tr("&Cancel", "Configuration window (push buttons)")));

    // New texts change the size hint; fixing the size to it again keeps the dialog fitted to the
    // current language.
    setFixedSize(sizeHint());
    update();
}

void optionsWindow::showEvent(QShowEvent *)
{
    // Timers from an earlier show are removed first, so repeated shows never run two of each.
    if (tempButtonTimer || trashButtonTimer)
        stopButtonTimers();

    // Refreshed at once, so the button is right when the dialog appears rather than only after the
    // first minute.
    updateTempButtonTimerFunction();
    tempButtonTimer = new QTimer(this);
    tempButtonTimer->setObjectName(QStringLiteral("tempButtonTimer"));
    connect(tempButtonTimer, SIGNAL(timeout()), this, SLOT(updateTempButtonTimerFunction()));
    // Every 60000 ms, one minute: this refresh walks the ticked folders, which can take much
    // longer than counting the trash.
    tempButtonTimer->start(60000);

    updateTrashButtonTimerFunction();
    trashButtonTimer = new QTimer(this);
    trashButtonTimer->setObjectName(QStringLiteral("trashButtonTimer"));
    connect(trashButtonTimer, SIGNAL(timeout()), this, SLOT(updateTrashButtonTimerFunction()));
    // Every 750 ms: counting items without sizes is cheap, so the trash button soon follows items
    // trashed or restored.
    trashButtonTimer->start(750);

    // The size is fixed again in case texts or fonts changed while the dialog was hidden.
    setFixedSize(sizeHint());
    update();
    // Brings the dialog to the front with focus, even when it was already open behind other
    // windows.
    activateWindow();
    raise();
}

// Stops, disconnects and deletes each timer that exists, then clears its pointer, so the check in
// showEvent and any later call skip it.
void optionsWindow::stopButtonTimers()
{
    if (tempButtonTimer) {
        tempButtonTimer->stop();
        disconnect(tempButtonTimer, SIGNAL(timeout()), this, SLOT(updateTempButtonTimerFunction()));
        // Deleted now rather than left until the dialog, its parent, is destroyed.
        delete tempButtonTimer;
        tempButtonTimer = nullptr;
    }
    if (trashButtonTimer) {
        trashButtonTimer->stop();
        disconnect(trashButtonTimer, SIGNAL(timeout()), this, SLOT(updateTrashButtonTimerFunction()));
        delete trashButtonTimer;
        trashButtonTimer = nullptr;
    }
}
