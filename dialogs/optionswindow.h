/*
 * Declares the options dialog as a QDialog whose widgets, layouts and two timers are held by raw
 * pointer, each starting as nullptr. Its click handlers and timer callbacks are private slots,
 * reached through Qt signal connections rather than direct calls. The forward declarations let
 * this header name the Qt widget classes without including their headers; only code that builds or
 * touches the widgets needs them.
 */
#ifndef QUILLMERE_DIALOGS_OPTIONSWINDOW_H
#define QUILLMERE_DIALOGS_OPTIONSWINDOW_H

#include <QDialog>

class QCheckBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QVBoxLayout;

// The configuration dialog: cleaning and start-with-session options, the two
// clean-now buttons and the timers that keep them enabled when there is work.
class optionsWindow : public QDialog
{
    Q_OBJECT

public:
    optionsWindow();

    void retranslateUi();

protected:
    void showEvent(QShowEvent *event) override;
    // Virtual and protected, so a subclass can change how the two button timers are stopped.
    virtual void stopButtonTimers();

private slots:
    void delTempClick();
    void cleanTrashClick();
    void defaultClick();
    void validClick();
    void quitClick();
    void updateTempButtonTimerFunction();
    void updateTrashButtonTimerFunction();

private:
    // Each pointer stays null until the dialog's widgets are created, so any use before then
    // dereferences null.
    QGroupBox *tempGroupBox = nullptr;
    QCheckBox *atStartDelTempCheckBox = nullptr;
    QCheckBox *delTempDirCheckBox = nullptr;
    QCheckBox *delTempEnvCheckBox = nullptr;
    QCheckBox *delTempWinCheckBox = nullptr;
    QCheckBox *delTempDrivesCheckBox = nullptr;
    QFrame *separatorLine = nullptr;
    QLabel *delTempHoursLabel = nullptr;
    QSpinBox *delTempHoursSpinBox = nullptr;
    QLabel *delTempNoteLabel = nullptr;
    QCheckBox *delTempMessageCheckBox = nullptr;
    QPushButton *delTempButton = nullptr;
    QGroupBox *trashGroupBox = nullptr;
    QCheckBox *atStartCleanTrashCheckBox = nullptr;
    QCheckBox *trashSoundCheckBox = nullptr;
    QCheckBox *trashMessageCheckBox = nullptr;
    QPushButton *cleanTrashButton = nullptr;
    QGroupBox *otherGroupBox = nullptr;
    QCheckBox *startWithWindowsCheckBox = nullptr;
    QPushButton *defaultButton = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QGridLayout *tempDirsLayout = nullptr;
    QHBoxLayout *hoursLayout = nullptr;
    QVBoxLayout *tempGroupLayout = nullptr;
    QVBoxLayout *trashGroupLayout = nullptr;
    QVBoxLayout *otherGroupLayout = nullptr;
    QHBoxLayout *buttonsLayout = nullptr;
    QVBoxLayout *mainLayout = nullptr;
    // One timer per clean-now button, each with its own callback slot.
    QTimer *tempButtonTimer = nullptr;
    QTimer *trashButtonTimer = nullptr;
};

#endif
