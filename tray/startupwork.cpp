#include "tray/mainwindow.h"

// Not built yet: start-up work and message boxes land with their own work.
void mainWindow::about() {}
void mainWindow::askToQuit() {}
void mainWindow::startupTimerFunction() {}
void mainWindow::reDisplayIconTimerFunction() {}
void mainWindow::cleanAtStart() {}
void mainWindow::showTrayMessage(const QString &) {}
