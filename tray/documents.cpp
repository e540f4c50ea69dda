#include "tray/mainwindow.h"

// Not built yet: Help and License land with the language work.
void mainWindow::showHelpFile() {}
void mainWindow::showLicenseFile() {}
