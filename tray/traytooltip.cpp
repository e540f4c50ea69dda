/*
 * Composes the tray icon's image and tooltip from the program state: starting, paused, or running
 * with the free memory and the current analysis level. The file-level trayIconState remembers the
 * last image, so setIcon only runs when the state changes. The tooltip is replaced only when its
 * text differs.
 */
#include "tray/mainwindow.h"

#include "app/globals.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>

namespace {

// The image last given to the icon: -1 none yet, 0 blue, 1 green.
int trayIconState = -1;

} // namespace

// The free-memory unit is KB when total memory is below 256 MiB (1 << 28), MB below 256 GiB (1 <<
// 38), and GB above that. For example, with 8 GiB in total and 3 GiB available, the tooltip shows
// 3072 MB.
void mainWindow::updateTrayIcon()
{
    QString text = tr("%1 v%2", "ToolTip Message (main icon): ApplicationName vV.VV.")
                       .arg(QStringLiteral("Quillmere"))
                       .arg(QStringLiteral("3.1.3.0")) +
                   QLatin1Char('\n');
    int state;
    if (isStarting) {
        text += tr("Initializing...", "ToolTip Message (main icon): When software is starting.");
        state = 0;
    } else if (pauseFlag) {
        // Assigned rather than appended, so the paused tooltip holds only this sentence, without
        // the name and version line.
        text = tr("%1 is paused.", "ToolTip Message (main icon): When software is paused (ApplicationName is paused.).")
                   .arg(QStringLiteral("Quillmere"));
        state = 0;
    } else {
        // The unit follows the total; the available figure is truncated to it.
        if (totalPhysMemory < (quint64(1) << 28))
            text += tr("Free memory: %1 KB",
                       "ToolTip Message (main icon): Specify the free memory (Free memory: FreeM KB).")
                        .arg(availPhysMemory >> 10);
        else if (totalPhysMemory < (quint64(1) << 38))
            text += tr("Free memory: %1 MB",
                       "ToolTip Message (main icon): Specify the free memory (Free memory: FreeM MB).")
                        .arg(availPhysMemory >> 20);
        else
            text += tr("Free memory: %1 GB",
                       "ToolTip Message (main icon): Specify the free memory (Free memory: FreeM GB).")
                        .arg(availPhysMemory >> 30);
        // Both texts come from the menu, so they follow the current language; this relies on
        // createAnalysisMenu having ticked one level.
        text += QLatin1Char('\n') + tr("%1: %2", "ToolTip Message (main icon): Power analysis: PowerOfAnalysis.")
                                        .arg(analysisMenu->title())
                                        .arg(analysisGroup->checkedAction()->text());
        state = 1;
    }

    // The shell is only bothered when something it shows really changed.
    if (state != trayIconState) {
        trayIconState = state;
        trayIcon->setIcon(QIcon(state == 0 ? QStringLiteral(":/icon16blue.png") : QStringLiteral(":/icon16green.png")));
    }
    if (trayIcon->toolTip() != text)
        trayIcon->setToolTip(text);
}
