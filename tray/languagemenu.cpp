#include "tray/mainwindow.h"

// Not built yet: the language menu lands with the language work.
void mainWindow::createLanguageMenu() {}
void mainWindow::switchLanguage(QAction *) {}
