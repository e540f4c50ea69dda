#include "tray/mainwindow.h"

// Not built yet: the freeing pass lands with the memory optimizer.
void mainWindow::mainTimerFunction() {}
