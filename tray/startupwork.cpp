/*
 * Holds the tray's one-time work and its guarded dialog boxes. startupTimerFunction waits each
 * second until isStarting clears. On one pass it then reshows the icon, asks the first-run
 * question if still needed, deletes its own timer, runs the start-up cleaning and refreshes the
 * icon. cleanAtStart reports what the cleaning removed in a single balloon, and
 * reDisplayIconTimerFunction reshows the icon six times before deleting its timer. askToQuit and
 * about use static flags, so a second request while their box is open does nothing.
 */
#include "tray/mainwindow.h"

#include "app/globals.h"
#include "app/settings.h"
#include "cleaner/tempfiles.h"
#include "cleaner/trash.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <QVariant>

namespace {

// Constants of the program, not settings: where the about box points.
const QString makerWebAddress = QStringLiteral("https://www.ostraven.example");
const QString copyrightYears = QStringLiteral("2009-2026");

} // namespace

void mainWindow::startupTimerFunction()
{
    // These statics keep their values across ticks; each is set once and never cleared.
    static bool trayIconReshown = false;
    static bool startupBoxOpen = false;

    // Every tick before start-up ends returns here, so nothing below runs early.
    if (isStarting)
        return;

    // Some trays miss an icon that appeared before they were ready: show it once more.
    if (!trayIconReshown) {
        trayIcon->setVisible(false);
        trayIconReshown = true;
        trayIcon->setVisible(true);
    }

    if (!firstScreenDone) {
        // The box runs a nested event loop in which this timer keeps ticking.
        if (startupBoxOpen)
            return;
        startupBoxOpen = true;

        const QString text =
            tr("To access the %1 menu, right click on the program icon in the task bar.",
               "First run help box: Main help (with ApplicationName).")
                .arg(QStringLiteral("Quillmere")) +
            QStringLiteral("<br /><br />") +
            tr("Do you want to open the configuration window now?", "First run help box: Main question.");
        const QString title = tr("%1: First run", "First run help box: Title (Exit ApplicationName: First run)")
                                  .arg(QStringLiteral("Quillmere"));
        // No is both the default and the Escape button, so Enter or Escape answers No; only Yes
        // opens the configuration window.
        const int answer = QMessageBox::question(this, title, text, QMessageBox::Yes,
                                                 QMessageBox::No | QMessageBox::Default | QMessageBox::Escape, 0);
        if (answer == QMessageBox::Yes)
            showOptionsWindows();
        // Set and saved whatever the answer, so a later start skips the box.
        firstScreenDone = true;
        writeSetting(QStringLiteral("FirstScreenDone"), QVariant(true));
    }

    // Stopping and deleting the timer here means the code below runs on a single tick: the first
    // one that gets past both early returns.
    if (startupTimer) {
        startupTimer->stop();
        disconnect(startupTimer, SIGNAL(timeout()), this, SLOT(startupTimerFunction()));
        delete startupTimer;
        startupTimer = nullptr;
    }

    cleanAtStart();
    updateTrayIcon();
}

void mainWindow::cleanAtStart()
{
    // The session counters are read before and after each cleaner, and only their growth is
    // reported. For example, with sessionTempCount 10 before and 13 after, the text is the plural
    // form for 3 deleted temporary files.
    const quint64 tempCountBefore = sessionTempCount;
    if (atStartDelTempFlag)
        deleteTempFiles();
    const quint64 trashCountBefore = sessionTrashCount;
    if (atStartCleanTrashFlag)
        emptyRecycleBin();

    QString text;
    if (sessionTempCount != tempCountBefore && delTempMessageFlag)
        text = tr("%n temporary file(s) deleted.", "Deletion temporary files information box.",
                  int(sessionTempCount - tempCountBefore));
    // Each part needs both a changed count and its message flag. Two parts are joined by a line
    // break into one balloon, and no balloon is shown when neither part applies.
    if (sessionTrashCount != trashCountBefore && trashMessageFlag) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += tr("%n file(s) deleted from recycle bin.", "Trash information box.",
                   int(sessionTrashCount - trashCountBefore));
    }
    if (!text.isEmpty())
        showTrayMessage(text);
}

void mainWindow::showTrayMessage(const QString &text)
{
    platform::instance().showBalloon(trayIcon, QStringLiteral("Quillmere"), text, 10000);
}

void mainWindow::reDisplayIconTimerFunction()
{
    // Counts only ticks after start-up. With 60-second ticks, the icon is redisplayed for about
    // six minutes after isStarting clears, and then the timer is deleted.
    static int reDisplayCount = 0;

    if (isStarting)
        return;

    trayIcon->setVisible(false);
    trayIcon->setVisible(true);
    ++reDisplayCount;
    if (reDisplayCount == 6) {
        reDisplayIconTimer->stop();
        disconnect(reDisplayIconTimer, SIGNAL(timeout()), this, SLOT(reDisplayIconTimerFunction()));
        delete reDisplayIconTimer;
        reDisplayIconTimer = nullptr;
    }
}

void mainWindow::askToQuit()
{
    static bool askToQuitOpen = false;

    // The box runs a nested event loop, so a second Quit click would otherwise open a second box;
    // the flag is cleared after any answer.
    if (askToQuitOpen)
        return;
    askToQuitOpen = true;

    const int answer = QMessageBox::question(
        this, tr("Exit %1", "Quit question box: Title (Exit ApplicationName)").arg(QStringLiteral("Quillmere")),
        tr("Are you sure to want to quit %1?",
           "Quit question box: Main question (Are you sure to want to quit ApplicationName?).")
            .arg(QStringLiteral("Quillmere")),
        QMessageBox::Yes, QMessageBox::No | QMessageBox::Default, QMessageBox::Cancel | QMessageBox::Escape);
    // Only Yes quits; No is the default and Cancel answers Escape. The icon is hidden before the
    // quit request.
    if (answer == QMessageBox::Yes) {
        trayIcon->setVisible(false);
        QCoreApplication::quit();
    }
    askToQuitOpen = false;
}

void mainWindow::about()
{
    static bool aboutOpen = false;

    if (aboutOpen)
        return;

    const QString name = QStringLiteral("Quillmere");
    const QString makerLink = QStringLiteral("<a href=\"%1\">%2</a>").arg(makerWebAddress, QStringLiteral("OSTRAVEN"));
    const QString text =
        QStringLiteral("<h2 style=\"color: 'navy'\">") +
        tr("%1 version %2", "About window: ApplicationName Version V.VV.").arg(name).arg(QStringLiteral("3.1.3.0")) +
        QStringLiteral("</h2>") + QStringLiteral("<p>") +
        tr("Copyright %1 %2", "About window: Maker's notice: %1 is the years, %2 the maker's name as a link to its web "
                              "site; keep both markers.")
            .arg(copyrightYears)
            .arg(makerLink) +
        QStringLiteral("<br />") +
        tr("Support: <a href=\"mailto:support@ostraven.example\">support@ostraven.example</a>",
           "About window: Support label, followed by a mail link to the support address; translate only the "
           "label and keep the link unchanged.") +
        QStringLiteral("</p>") + QStringLiteral("<p>") +
        tr("%1 is a small application that allows you to free unused memory to speed up other softwares.",
           "About window: Little description of the software, with ApplicationName.")
            .arg(name) +
        QStringLiteral("<br />") +
        tr("Incidentally, it can remove old temporary files and empty the recycle bin.",
           "About window: Additionnal description of the software.") +
        QStringLiteral("</p>");

    // The flag is held only for the modal call, so a second About request during it returns at
    // once.
    aboutOpen = true;
    QMessageBox::about(this, tr("About %1", "About window: Title (About ApplicationName)").arg(name), text);
    aboutOpen = false;
}
