#include "dialogs/statswindow.h"

// Not built yet: the statistics texts land with the memory optimizer.
void statsWindow::updateMemory() {}
void statsWindow::updateFreedMemory() {}
void statsWindow::updateTempStats() {}
void statsWindow::updateTrashStats() {}
