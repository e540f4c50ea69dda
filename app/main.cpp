#include "app/autostart.h"
#include "app/copyfile.h"
#include "app/globals.h"
#include "app/settings.h"
#include "app/singleapplication.h"
#include "dialogs/optionswindow.h"
#include "dialogs/statswindow.h"
#include "platform/runningmarker.h"
#include "tray/mainwindow.h"

#include <QIcon>
#include <QStyle>
#include <QStyleFactory>

int main(int argc, char *argv[])
{
    // One copy on the whole machine: a second one ends at once, without a word.
    RunningMarker marker("Global\\Quillmere_is_unning...");
    if (marker.alreadyExists())
        return 0;

    SingleApplication app(argc, argv);
    if (app.isRunning())
        return 0;

    // The style is a plugin in Qt 5; without it the platform's default style stays.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Plastique")))
        QApplication::setStyle(style);
    // There is no main window: closing a dialog must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
    QCoreApplication::setOrganizationName(QStringLiteral("OSTRAVEN"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/mainPicture.png")));

    readSystemInfo();
    loadSettings();

    QCoreApplication::installTranslator(&appTranslator);
    QCoreApplication::installTranslator(&qtTranslator);
    appTranslator.load(QStringLiteral("quillmere_") + languageName, QStringLiteral(":/translations"));
    qtTranslator.load(QStringLiteral("qt_") + languageName, QStringLiteral(":/translations"));

    reconcileWindowsStartup();

    writeDocuments(QCoreApplication::applicationDirPath());

    // The windows use one another without a test, so all three exist before any slot runs.
    theOptionsWindow = new optionsWindow;
    theStatsWindow = new statsWindow;
    theMainWindow = new mainWindow;

    isStarting = false;
    theMainWindow->updateTrayIcon();

    const int result = app.exec();
    marker.close();
    return result;
}
