#include "tray/mainwindow.h"

// Not built yet: the tray window lands with the memory optimizer.
mainWindow::mainWindow() {}
void mainWindow::pauseRestart() {}
void mainWindow::switchAnalysis(QAction *) {}
void mainWindow::showOptionsWindows() {}
void mainWindow::showStatsWindows() {}
void mainWindow::trayIcon_on_activated(QSystemTrayIcon::ActivationReason) {}
void mainWindow::createTrayIcon() {}
void mainWindow::retranslateMenu() {}
void mainWindow::createAnalysisMenu() {}
