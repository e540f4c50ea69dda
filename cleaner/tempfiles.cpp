#include "cleaner/tempfiles.h"

#include "app/globals.h"
#include "app/settings.h"
#include "cleaner/safewalk.h"
#include "dialogs/statswindow.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QVariant>

namespace {

// Files used since shortly before the system started are never old, however small
// the number of hours is. The limit is the earlier of the two moments, taken afresh
// for every folder visited; bootTime never changes, so its part is computed once.
safewalk::LimitFunction ageLimit()
{
    const qint64 sinceBoot = bootTime.addSecs(-45).toMSecsSinceEpoch();
    return [sinceBoot] {
        const qint64 byAge =
            platform::instance().currentDateTime().addSecs(-qint64(delTempHours) * 3600).toMSecsSinceEpoch();
        return qMin(sinceBoot, byAge);
    };
}

// The candidate folders of the enabled sources, in the order they are visited. The same
// folder may come more than once (TMP and TEMP often name the temporary folder too).
QStringList candidateFolders()
{
    QStringList folders;
    if (delTempDirFlag)
        folders << QDir::tempPath();
    if (delTempEnvFlag) {
        const QStringList environment = QProcess::systemEnvironment();
        for (const QString &entry : environment) {
            QString value;
            if (entry.startsWith(QLatin1String("TMP="), Qt::CaseInsensitive) && entry.size() > 4)
                value = entry.mid(4);
            else if (entry.startsWith(QLatin1String("TEMP="), Qt::CaseInsensitive) && entry.size() > 5)
                value = entry.mid(5);
            else
                continue;
            folders << QDir(QDir::fromNativeSeparators(value)).absolutePath();
        }
    }
    if (delTempWinFlag && !windowsDirectory.isEmpty())
        folders << windowsDirectory + QLatin1String("/tmp") << windowsDirectory + QLatin1String("/temp");
    if (delTempDrivesFlag) {
        const QFileInfoList drives = platform::instance().drives();
        for (const QFileInfo &drive : drives) {
            QString root = drive.absolutePath();
            if (!root.endsWith(QLatin1Char('/')))
                root += QLatin1Char('/');
            folders << root + QLatin1String("tmp") << root + QLatin1String("temp");
        }
    }
    return folders;
}

} // namespace

bool isCleanableTempDir(const QString &path)
{
    const QDir folder(path);
    if (!folder.exists())
        return false;
    if (QDir::isRelativePath(path))
        return false;
    const QString absolute = folder.absolutePath();
    if (folder.isRoot())
        return false;
    if (absolute == QDir::rootPath())
        return false;
    if (absolute != folder.canonicalPath())
        return false;
    if (absolute == QDir::homePath())
        return false;
    if (absolute == QDir::currentPath())
        return false;
    if (absolute == QCoreApplication::applicationDirPath())
        return false;
    const QFileInfoList drives = platform::instance().drives();
    for (const QFileInfo &drive : drives) {
        if (absolute == drive.absolutePath())
            return false;
    }
    if (absolute == windowsDirectory)
        return false;
    if (absolute == systemDirectory)
        return false;
    return true;
}

bool hasOldFilesIn(const QString &path)
{
    const int fd = safewalk::openFolder(QFile::encodeName(path));
    if (fd < 0)
        return false;
    return safewalk::walk(fd, safewalk::Mode::FindOld, ageLimit()).found;
}

void deleteOldFilesIn(const QString &path)
{
    const int fd = safewalk::openFolder(QFile::encodeName(path));
    if (fd < 0)
        return;
    const safewalk::Result result = safewalk::walk(fd, safewalk::Mode::DeleteOld, ageLimit());
    sessionTempBytes += result.bytes;
    sessionTempCount += result.count;
}

bool hasTempFilesToDelete()
{
    const QStringList folders = candidateFolders();
    for (const QString &folder : folders) {
        if (isCleanableTempDir(folder) && hasOldFilesIn(folder))
            return true;
    }
    return false;
}

void deleteTempFiles()
{
    const quint64 bytesBefore = sessionTempBytes;
    const quint64 countBefore = sessionTempCount;

    const QStringList folders = candidateFolders();
    for (const QString &folder : folders) {
        if (isCleanableTempDir(folder))
            deleteOldFilesIn(folder);
    }

    if (sessionTempCount == countBefore)
        return;
    addToSplitTotal(tempFilesSize, tempFilesSizeBytes, sessionTempBytes - bytesBefore, SplitUnit::Bytes);
    settings.setValue(QStringLiteral("TempFilesSize"), QVariant(qulonglong(tempFilesSize)));
    settings.setValue(QStringLiteral("TempFilesSizeBytes"), QVariant(qulonglong(tempFilesSizeBytes)));
    tempFilesNumber += sessionTempCount - countBefore;
    settings.setValue(QStringLiteral("TempFilesNumber"), QVariant(qulonglong(tempFilesNumber)));
    theStatsWindow->updateTempStats();
}
