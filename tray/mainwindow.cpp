/*
 * Sets up the tray side of the program: the icon, its context menu with the analysis-level and
 * language submenus, and the three timers that drive the start-up work, the icon redisplay and the
 * main cycle. Menu actions flip the pause state, pick one of seven analysis levels, or open the
 * statistics or configuration dialogs. Each change is written to the settings at once and, for
 * pause, shown on the icon. retranslateMenu is the single place that sets menu texts, so every
 * action must exist before it runs.
 */
#include "tray/mainwindow.h"

#include "app/globals.h"
#include "app/settings.h"
#include "dialogs/optionswindow.h"
#include "dialogs/statswindow.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QTimer>
#include <QVariant>

mainWindow::mainWindow()
{
    // The icon and the whole menu are built before any timer starts, since the timer slots use the
    // icon.
    createTrayIcon();

    startupTimer = new QTimer(this);
    startupTimer->setObjectName(QStringLiteral("startupTimer"));
    connect(startupTimer, SIGNAL(timeout()), this, SLOT(startupTimerFunction()));
    // Ticks every second; startupTimerFunction deletes this timer once its one-time start-up work
    // has run.
    startupTimer->start(1000);

    reDisplayIconTimer = new QTimer(this);
    reDisplayIconTimer->setObjectName(QStringLiteral("reDisplayIconTimer"));
    connect(reDisplayIconTimer, SIGNAL(timeout()), this, SLOT(reDisplayIconTimerFunction()));
    // Ticks every 60 seconds; reDisplayIconTimerFunction deletes this timer after its sixth
    // redisplay.
    reDisplayIconTimer->start(60000);

    mainTimer = new QTimer(this);
    mainTimer->setObjectName(QStringLiteral("mainTimer"));
    connect(mainTimer, SIGNAL(timeout()), this, SLOT(mainTimerFunction()));
    mainTimer->start(500);

    // Shown only now, once the context menu is attached.
    trayIcon->setVisible(true);
}

namespace {

// The window owns the action through Qt's parent chain, so it is deleted with the window; the
// object name lets findChild locate it.
QAction *newAction(QWidget *window, const char *name)
{
    QAction *action = new QAction(window);
    action->setObjectName(QLatin1String(name));
    return action;
}

QMenu *newMenu(QWidget *window, const char *name)
{
    QMenu *menu = new QMenu(window);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

} // namespace

// The on-screen menu order follows the order of the addAction and addMenu calls below. Each
// submenu is created and added before its create function fills it. retranslateMenu runs last
// because it sets the text of every action, including the seven level actions.
void mainWindow::createTrayIcon()
{
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setObjectName(QStringLiteral("trayIcon"));
    connect(trayIcon, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
            SLOT(trayIcon_on_activated(QSystemTrayIcon::ActivationReason)));

    // Only the starting case of the tooltip runs here, which needs neither the menu nor the levels.
    updateTrayIcon();

    trayMenu = newMenu(this, "trayMenu");

    aboutAction = newAction(this, "aboutAction");
    trayMenu->addAction(aboutAction);
    aboutAction->setIcon(windowIcon());
    connect(aboutAction, SIGNAL(triggered()), this, SLOT(about()));

    statsAction = newAction(this, "statsAction");
    trayMenu->addAction(statsAction);
    statsAction->setIcon(QIcon(QStringLiteral(":/statusIcon.png")));
    connect(statsAction, SIGNAL(triggered()), this, SLOT(showStatsWindows()));

    trayMenu->addSeparator();

    restartAction = newAction(this, "restartAction");
    trayMenu->addAction(restartAction);
    restartAction->setIcon(QIcon(QStringLiteral(":/restartIcon.png")));
    // Restart is enabled only while paused and Stop only while running, so exactly one of the two
    // can be picked; pauseRestart keeps this swap.
    restartAction->setEnabled(pauseFlag);
    connect(restartAction, SIGNAL(triggered()), this, SLOT(pauseRestart()));

    pauseAction = newAction(this, "pauseAction");
    trayMenu->addAction(pauseAction);
    pauseAction->setIcon(QIcon(QStringLiteral(":/pauseIcon.png")));
    pauseAction->setEnabled(!pauseFlag);
    connect(pauseAction, SIGNAL(triggered()), this, SLOT(pauseRestart()));

    analysisMenu = newMenu(this, "analysisMenu");
    trayMenu->addMenu(analysisMenu);
    analysisMenu->setIcon(QIcon(QStringLiteral(":/analysis.png")));
    createAnalysisMenu();

    trayMenu->addSeparator();

    languageMenu = newMenu(this, "languageMenu");
    trayMenu->addMenu(languageMenu);
    languageMenu->setIcon(QIcon(QStringLiteral(":/languageIcon.png")));
    createLanguageMenu();

    optionsAction = newAction(this, "optionsAction");
    trayMenu->addAction(optionsAction);
    optionsAction->setIcon(QIcon(QStringLiteral(":/configIcon.png")));
    connect(optionsAction, SIGNAL(triggered()), this, SLOT(showOptionsWindows()));

    helpAction = newAction(this, "helpAction");
    trayMenu->addAction(helpAction);
    helpAction->setIcon(QIcon(QStringLiteral(":/helpIcon.png")));
    connect(helpAction, SIGNAL(triggered()), this, SLOT(showHelpFile()));

    licenseAction = newAction(this, "licenseAction");
    trayMenu->addAction(licenseAction);
    licenseAction->setIcon(QIcon(QStringLiteral(":/licenseIcon.png")));
    connect(licenseAction, SIGNAL(triggered()), this, SLOT(showLicenseFile()));

    trayMenu->addSeparator();

    quitAction = newAction(this, "quitAction");
    trayMenu->addAction(quitAction);
    quitAction->setIcon(QIcon(QStringLiteral(":/exitIcon.png")));
    connect(quitAction, SIGNAL(triggered()), this, SLOT(askToQuit()));

    retranslateMenu();

    trayIcon->setContextMenu(trayMenu);
}

// Called once from createTrayIcon and again by switchLanguage. The program name is filled in after
// translation, so the %1 marker stays in each catalogue's text.
void mainWindow::retranslateMenu()
{
    aboutAction->setText(tr("About %1", "Main menu (About ApplicationName).").arg(QStringLiteral("Quillmere")));
    statsAction->setText(tr("Statistics", "Main menu."));
    restartAction->setText(tr("Restart", "Main menu."));
    pauseAction->setText(tr("Stop", "Main menu (Suspend)."));
    analysisMenu->setTitle(tr("Power analysis", "Analysis sub-menu title."));
    maximumAction->setText(tr("Maximum", "Analysis sub-menu option."));
    veryHighAction->setText(tr("Very high", "Analysis sub-menu option."));
    highAction->setText(tr("High", "Analysis sub-menu option."));
    averageAction->setText(tr("Average", "Analysis sub-menu option."));
    lowAction->setText(tr("Low", "Analysis sub-menu option."));
    veryLowAction->setText(tr("Very low", "Analysis sub-menu option."));
    minimumAction->setText(tr("Minimum", "Analysis sub-menu option."));
    languageMenu->setTitle(tr("Languages", "Language sub-menu title."));
    optionsAction->setText(tr("Configuration", "Main menu (Options)."));
    helpAction->setText(tr("Help", "Main menu."));
    licenseAction->setText(tr("License", "Main menu."));
    quitAction->setText(tr("Quit", "Main menu (Exit)."));
}

void mainWindow::createAnalysisMenu()
{
    analysisGroup = new QActionGroup(this);
    analysisGroup->setObjectName(QStringLiteral("analysisGroup"));
    connect(analysisGroup, SIGNAL(triggered(QAction *)), this, SLOT(switchAnalysis(QAction *)));

    maximumAction = newAction(this, "maximumAction");
    veryHighAction = newAction(this, "veryHighAction");
    highAction = newAction(this, "highAction");
    averageAction = newAction(this, "averageAction");
    lowAction = newAction(this, "lowAction");
    veryLowAction = newAction(this, "veryLowAction");
    minimumAction = newAction(this, "minimumAction");
    QAction *const levels[] = {maximumAction, veryHighAction, highAction,   averageAction,
                               lowAction,     veryLowAction,  minimumAction};
    // The data runs from 1 for Maximum to 7 for Minimum; switchAnalysis stores this value in
    // analysisPower.
    int level = 1;
    for (QAction *action : levels) {
        action->setCheckable(true);
        action->setData(level++);
        analysisMenu->addAction(action);
        analysisGroup->addAction(action);
    }

    // Anything outside 1 to 6 ticks "Minimum", so exactly one level is always ticked.
    const int index = (analysisPower >= 1 && analysisPower <= 6) ? analysisPower - 1 : 6;
    // For example, analysisPower 3 gives index 2 and ticks High, while 0, 7 or 9 all give index 6.
    levels[index]->setChecked(true);
}

void mainWindow::pauseRestart()
{
    // Flipped first, so the enabling, the saved PauseFlag and the icon all follow the new state.
    // updateTrayIcon then shows either the blue icon with the paused tooltip, or the green one
    // with the free memory.
    pauseFlag = !pauseFlag;
    restartAction->setEnabled(pauseFlag);
    pauseAction->setEnabled(!pauseFlag);
    writeSetting(QStringLiteral("PauseFlag"), QVariant(pauseFlag));
    updateTrayIcon();
}

void mainWindow::switchAnalysis(QAction *action)
{
    // Stores the picked level, 1 to 7, and saves it as AnalysisPower at once.
    action->setChecked(true);
    analysisPower = action->data().toInt();
    writeSetting(QStringLiteral("AnalysisPower"), QVariant(analysisPower));
}

void mainWindow::showStatsWindows()
{
    // A hidden window is shown; an open one is only focused and brought to the front.
    if (!theStatsWindow->isVisible()) {
        theStatsWindow->setVisible(true);
    } else {
        theStatsWindow->activateWindow();
        theStatsWindow->raise();
    }
}

void mainWindow::showOptionsWindows()
{
    if (!theOptionsWindow->isVisible()) {
        theOptionsWindow->setVisible(true);
    } else {
        theOptionsWindow->activateWindow();
        theOptionsWindow->raise();
    }
}

void mainWindow::trayIcon_on_activated(QSystemTrayIcon::ActivationReason reason)
{
    // Single and double clicks both open the statistics window; a middle click opens the
    // configuration window.
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::Trigger:
        showStatsWindows();
        break;
    case QSystemTrayIcon::MiddleClick:
        showOptionsWindows();
        break;
    default:
        // A right click opens the context menu by itself.
        break;
    }
}
