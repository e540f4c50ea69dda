#include "tray/mainwindow.h"

// Not built yet: the tooltip lands with the memory optimizer.
void mainWindow::updateTrayIcon() {}
