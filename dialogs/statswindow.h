/*
 * Declares the statistics dialog, with four public update methods that each rebuild one group of
 * value rows from program-wide state, and retranslateUi, which resets every caption and then calls
 * all four. The widget pointers start null and are filled by the constructor, so the update
 * methods may be called only after construction.
 */
#ifndef QUILLMERE_DIALOGS_STATSWINDOW_H
#define QUILLMERE_DIALOGS_STATSWINDOW_H

#include <QDialog>

class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The statistics dialog: memory, memory freed, and the cleaning counters.
// It only reads the program-wide state.
class statsWindow : public QDialog
{
    Q_OBJECT

public:
    statsWindow();

    void retranslateUi();
    // updateMemory and updateFreedMemory skip work when nothing changed; updateTempStats and
    // updateTrashStats always rewrite their rows and resize the dialog.
    void updateMemory();
    void updateFreedMemory();
    void updateTempStats();
    void updateTrashStats();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QGroupBox *memoryGroupBox = nullptr;
    QLabel *freeMemoryLabel = nullptr;
    QLabel *freeMemoryValue = nullptr;
    QLabel *sessionFreedLabel = nullptr;
    QLabel *sessionFreedValue = nullptr;
    QLabel *totalFreedLabel = nullptr;
    QLabel *totalFreedValue = nullptr;
    QGroupBox *tempGroupBox = nullptr;
    QLabel *tempSessionLabel = nullptr;
    QLabel *tempSessionValue = nullptr;
    QLabel *tempTotalLabel = nullptr;
    QLabel *tempTotalValue = nullptr;
    QGroupBox *trashGroupBox = nullptr;
    QLabel *trashSessionLabel = nullptr;
    QLabel *trashSessionValue = nullptr;
    QLabel *trashTotalLabel = nullptr;
    QLabel *trashTotalValue = nullptr;
    QPushButton *okButton = nullptr;
    QGridLayout *memoryLayout = nullptr;
    QGridLayout *tempLayout = nullptr;
    QGridLayout *trashLayout = nullptr;
    QVBoxLayout *mainLayout = nullptr;
};

#endif
