#ifndef QUILLMERE_TRAY_MAINWINDOW_H
#define QUILLMERE_TRAY_MAINWINDOW_H

#include <QSystemTrayIcon>
#include <QWidget>

class QAction;
class QActionGroup;
class QMenu;
class QTimer;

// The tray window: never shown, it owns the tray icon, its menu and the three
// timers that drive the program. Its members are spread over several files of
// this folder by concern (menu, freeing pass, tooltip, start-up work, languages,
// documents).
class mainWindow : public QWidget
{
    Q_OBJECT

public:
    mainWindow();

    // The one place that sets the tray icon's image and tooltip.
    void updateTrayIcon();
    // A balloon at the tray icon: the program's name as title, 10 seconds.
    void showTrayMessage(const QString &text);

private slots:
    void about();
    void pauseRestart();
    void switchAnalysis(QAction *action);
    void switchLanguage(QAction *action);
    void askToQuit();
    void startupTimerFunction();
    void reDisplayIconTimerFunction();
    void mainTimerFunction();
    void showOptionsWindows();
    void showHelpFile();
    void showLicenseFile();
    void showStatsWindows();
    void trayIcon_on_activated(QSystemTrayIcon::ActivationReason reason);

private:
    void createTrayIcon();
    void retranslateMenu();
    void createAnalysisMenu();
    void createLanguageMenu();
    void cleanAtStart();

    QSystemTrayIcon *trayIcon = nullptr;
    QMenu *trayMenu = nullptr;
    QAction *aboutAction = nullptr;
    QAction *statsAction = nullptr;
    QAction *restartAction = nullptr;
    QAction *pauseAction = nullptr;
    QMenu *analysisMenu = nullptr;
    QActionGroup *analysisGroup = nullptr;
    QAction *maximumAction = nullptr;
    QAction *veryHighAction = nullptr;
    QAction *highAction = nullptr;
    QAction *averageAction = nullptr;
    QAction *lowAction = nullptr;
    QAction *veryLowAction = nullptr;
    QAction *minimumAction = nullptr;
    QMenu *languageMenu = nullptr;
    QActionGroup *languageGroup = nullptr;
    QAction *optionsAction = nullptr;
    QAction *helpAction = nullptr;
    QAction *licenseAction = nullptr;
    QAction *quitAction = nullptr;
    QTimer *startupTimer = nullptr;
    QTimer *reDisplayIconTimer = nullptr;
    QTimer *mainTimer = nullptr;
};

#endif
