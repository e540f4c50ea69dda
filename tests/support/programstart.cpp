/*
 * Repeats the program's own start-up for tests, on whatever platform instance is installed and on
 * the program's globals.
 */
#include "support/programstart.h"

#include "app/globals.h"
#include "app/settings.h"
#include "dialogs/optionswindow.h"
#include "dialogs/statswindow.h"
#include "tray/mainwindow.h"

#include <QCoreApplication>
#include <QTimer>

namespace testenv {

void startProgram()
{
    readSystemInfo();
    loadSettings();
    isStarting = true;
    QCoreApplication::installTranslator(&appTranslator);
    QCoreApplication::installTranslator(&qtTranslator);
    theOptionsWindow = new optionsWindow;
    theStatsWindow = new statsWindow;
}

mainWindow *createTrayWindow()
{
    theMainWindow = new mainWindow;
    const QList<QTimer *> timers = theMainWindow->findChildren<QTimer *>();
    // With every QTimer child stopped, no slot runs on its own during the test.
    for (QTimer *timer : timers)
        timer->stop();
    return theMainWindow;
}

} // namespace testenv
