#include "dialogs/statswindow.h"

// Not built yet: the statistics dialog lands with the memory optimizer.
statsWindow::statsWindow() {}
void statsWindow::retranslateUi() {}
void statsWindow::showEvent(QShowEvent *) {}
