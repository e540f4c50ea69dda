#include "dialogs/optionswindow.h"

// Not built yet: the options dialog lands with its own work.
optionsWindow::optionsWindow() {}
void optionsWindow::retranslateUi() {}
void optionsWindow::showEvent(QShowEvent *) {}
void optionsWindow::stopButtonTimers() {}
