#include "dialogs/optionswindow.h"

// Not built yet: the options dialog lands with its own work.
void optionsWindow::delTempClick() {}
void optionsWindow::cleanTrashClick() {}
void optionsWindow::defaultClick() {}
void optionsWindow::validClick() {}
void optionsWindow::quitClick() {}
void optionsWindow::updateTempButtonTimerFunction() {}
void optionsWindow::updateTrashButtonTimerFunction() {}
