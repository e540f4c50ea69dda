/*
 * Builds the statistics dialog: three group boxes of label/value rows plus an OK button, arranged
 * in grids inside a vertical layout that fixes the window to its contents' size. retranslateUi
 * writes every caption and tooltip and then refreshes all four value groups through the update
 * methods, so it needs every widget to exist; the constructor calls it last. showEvent refreshes
 * only the memory lines and brings the window to the front.
 */
#include "dialogs/statswindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Sets the Qt object name and returns the same pointer, still typed as T, so creating and naming
// fit in one assignment.
template <typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

// Value cells are right-aligned so numbers of different widths line up at the right edge of column
// 1.
QLabel *valueLabel(const char *name)
{
    QLabel *label = named(new QLabel, name);
    label->setAlignment(Qt::AlignRight);
    return label;
}

} // namespace

statsWindow::statsWindow()
{
    // setWindowFlags replaces the default flags rather than adding to them, so the window gets
    // only a title bar and system menu.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);

    // Everything is created without a parent: the layouts hand ownership to the dialog.
    memoryGroupBox = named(new QGroupBox, "memoryGroupBox");
    freeMemoryLabel = named(new QLabel, "freeMemoryLabel");
    freeMemoryValue = valueLabel("freeMemoryValue");
    sessionFreedLabel = named(new QLabel, "sessionFreedLabel");
    sessionFreedValue = valueLabel("sessionFreedValue");
    totalFreedLabel = named(new QLabel, "totalFreedLabel");
    totalFreedValue = valueLabel("totalFreedValue");
    tempGroupBox = named(new QGroupBox, "tempGroupBox");
    tempSessionLabel = named(new QLabel, "tempSessionLabel");
    tempSessionValue = valueLabel("tempSessionValue");
    tempTotalLabel = named(new QLabel, "tempTotalLabel");
    tempTotalValue = valueLabel("tempTotalValue");
    trashGroupBox = named(new QGroupBox, "trashGroupBox");
    trashSessionLabel = named(new QLabel, "trashSessionLabel");
    trashSessionValue = valueLabel("trashSessionValue");
    trashTotalLabel = named(new QLabel, "trashTotalLabel");
    trashTotalValue = valueLabel("trashTotalValue");

    okButton = named(new QPushButton, "okButton");
    okButton->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton));
    // hide() rather than accept(): OK just hides the dialog, and the object lives on to be shown
    // again.
    connect(okButton, SIGNAL(clicked()), this, SLOT(hide()));

    // Row 1 of each grid stays empty. A grid row with nothing in it takes neither height nor
    // spacing, so it leaves no gap: the lines follow one another evenly.
    memoryLayout = named(new QGridLayout, "memoryLayout");
    memoryLayout->addWidget(freeMemoryLabel, 0, 0, Qt::Alignment());
    memoryLayout->addWidget(freeMemoryValue, 0, 1, Qt::Alignment());
    memoryLayout->addWidget(sessionFreedLabel, 2, 0, Qt::Alignment());
    memoryLayout->addWidget(sessionFreedValue, 2, 1, Qt::Alignment());
    memoryLayout->addWidget(totalFreedLabel, 3, 0, Qt::Alignment());
    memoryLayout->addWidget(totalFreedValue, 3, 1, Qt::Alignment());
    memoryGroupBox->setLayout(memoryLayout);

    tempLayout = named(new QGridLayout, "tempLayout");
    tempLayout->addWidget(tempSessionLabel, 0, 0, Qt::Alignment());
    tempLayout->addWidget(tempSessionValue, 0, 1, Qt::Alignment());
    tempLayout->addWidget(tempTotalLabel, 2, 0, Qt::Alignment());
    tempLayout->addWidget(tempTotalValue, 2, 1, Qt::Alignment());
    tempGroupBox->setLayout(tempLayout);

    trashLayout = named(new QGridLayout, "trashLayout");
    trashLayout->addWidget(trashSessionLabel, 0, 0, Qt::Alignment());
    trashLayout->addWidget(trashSessionValue, 0, 1, Qt::Alignment());
    trashLayout->addWidget(trashTotalLabel, 2, 0, Qt::Alignment());
    trashLayout->addWidget(trashTotalValue, 2, 1, Qt::Alignment());
    trashGroupBox->setLayout(trashLayout);

    mainLayout = named(new QVBoxLayout, "mainLayout");
    // SetFixedSize keeps the dialog at its layout's size hint, so the user cannot resize it and it
    // follows the value texts as they change length.
    mainLayout->setSizeConstraint(QLayout::SetFixedSize);
    mainLayout->addWidget(memoryGroupBox, 0, Qt::Alignment());
    mainLayout->addWidget(tempGroupBox, 0, Qt::Alignment());
    mainLayout->addWidget(trashGroupBox, 0, Qt::Alignment());
    mainLayout->addWidget(okButton, 0, Qt::Alignment());
    setLayout(mainLayout);

    // Must come last: retranslateUi calls the update methods, which write into every value label
    // and would dereference null pointers if run before the widgets exist.
    retranslateUi();
}

void statsWindow::retranslateUi()
{
    // The application name is passed through %1 instead of sitting in the source text, so
    // translators keep the placeholder and the name itself is never translated.
    setWindowTitle(
        tr("%1: Statistics", "Stats window: Title (ApplicationName: Statistics).").arg(QStringLiteral("Quillmere")));

    memoryGroupBox->setTitle(tr("Memory", "Stats window: Title of Memory part."));
    // freeMemoryLabel gets no text here; updateMemory writes it together with the percentage.
    freeMemoryLabel->setToolTip(
        tr("Physical memory used by Windows. It can be different from physical memory of computer.",
           "Stats window: text of tool tip for physical memory."));
    // The value cell copies its label's tooltip so hovering either half of the row shows the same
    // help; it must come after the label's setToolTip.
    freeMemoryValue->setToolTip(freeMemoryLabel->toolTip());
    sessionFreedLabel->setText(tr("Freed memory (session):", "Stats window: text for freed memory in the session."));
    sessionFreedLabel->setToolTip(tr("Total memory freed since starting the software.",
                                     "Stats window: text of tool tip for freed memory in the session."));
    sessionFreedValue->setToolTip(sessionFreedLabel->toolTip());
    totalFreedLabel->setText(
        tr("Freed memory (in total):", "Stats window: text for freed memory since installation of software."));
    totalFreedLabel->setToolTip(tr("Total memory freed since installing the software.",
                                   "Stats window: text of tool tip for freed memory since installing the software."));
    totalFreedValue->setToolTip(totalFreedLabel->toolTip());

    tempGroupBox->setTitle(tr("Temporary files", "Stats window: Title of Temporary files part."));
    tempSessionLabel->setText(tr("Session:", "Stats window: text."));
    tempSessionLabel->setToolTip(tr("Information about deleted temporary files since starting the software.",
                                    "Stats window: text of tool tip."));
    tempSessionValue->setToolTip(tempSessionLabel->toolTip());
    tempTotalLabel->setText(tr("In total:", "Stats window: text."));
    tempTotalLabel->setToolTip(tr("Information about deleted temporary files since installing the software.",
                                  "Stats window: text of tool tip."));
    tempTotalValue->setToolTip(tempTotalLabel->toolTip());

    trashGroupBox->setTitle(tr("Recycle bin", "Stats window: Title of Trash part"));
    trashSessionLabel->setText(tr("Session:", "Stats window: text."));
    trashSessionLabel->setToolTip(tr("Information about deleted files from recycle bin since starting the software.",
                                     "Stats window: text of tool tip."));
    trashSessionValue->setToolTip(trashSessionLabel->toolTip());
    trashTotalLabel->setText(tr("In total:", "Stats window: text."));
    trashTotalLabel->setToolTip(tr("Information about deleted files from recycle bin since installing the software.",
                                   "Stats window: text of tool tip."));
    trashTotalValue->setToolTip(trashTotalLabel->toolTip());

    // The spaces on both sides widen the button around its text, and & marks O as the keyboard
    // mnemonic.
    okButton->setText(QStringLiteral("  ") + tr("&Ok", "Stats window: text of push button.") + QStringLiteral("  "));

    // The value texts contain translated words and units too, so every value row is rebuilt in the
    // current language.
    updateMemory();
    updateFreedMemory();
    updateTempStats();
    updateTrashStats();
}

// The memory lines are only kept current while the dialog is visible, so they catch up here.
// The event is deliberately not passed on.
void statsWindow::showEvent(QShowEvent *)
{
    updateMemory();
    updateFreedMemory();
    // Brings the dialog to the front and gives it focus when it is shown again behind other
    // windows.
    activateWindow();
    raise();
}
