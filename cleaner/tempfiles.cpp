#include "cleaner/tempfiles.h"

#include "app/basedirs.h"
#include "app/globals.h"
#include "app/settings.h"
#include "cleaner/safewalk.h"
#include "dialogs/statswindow.h"
#include "platform/platform.h"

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
    if (delTempDirFlag) {
        // Qt resolves a relative TMPDIR against the current folder; a relative value names
        // no folder of its own, so it goes to the safety test as it stands, to be refused.
        const QString named = QFile::decodeName(qgetenv("TMPDIR"));
        folders << (QDir::isRelativePath(named) && !named.isEmpty() ? named : QDir::tempPath());
    }
    if (delTempEnvFlag) {
        // Variable names are case-sensitive here: "tmp" or "Temp" are other variables.
        const QStringList environment = QProcess::systemEnvironment();
        for (const QString &entry : environment) {
            QString value;
            if (entry.startsWith(QLatin1String("TMP=")) && entry.size() > 4)
                value = entry.mid(4);
            else if (entry.startsWith(QLatin1String("TEMP=")) && entry.size() > 5)
                value = entry.mid(5);
            else
                continue;
            // Kept as written: a relative value must reach the safety test relative, so that
            // it is refused rather than taken against whatever folder we were started from.
            folders << QDir::fromNativeSeparators(value);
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

// True when path is folder or lies below it. Both are clean absolute paths; the
// comparison stops at a '/', so /usrx is not below /usr.
bool isSameOrBelow(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    if (path == folder)
        return true;
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// A folder as its path spells it and as it is reached after resolving links: the home
// may be reached through a link, and neither spelling may slip past the comparison.
QStringList spellings(const QString &path)
{
    QStringList result;
    if (path.isEmpty())
        return result;
    const QDir folder(path);
    result << QDir::cleanPath(folder.absolutePath());
    const QString canonical = folder.canonicalPath();
    if (!canonical.isEmpty() && canonical != result.first())
        result << canonical;
    return result;
}

// The user's home as HOME names it and as the account database does: with HOME unset Qt
// takes the root for it, and a HOME set to another folder does not make the real one fair game.
QStringList homeFolders()
{
    QStringList homes{QDir::homePath()};
    const QString account = platform::instance().accountHome();
    if (!account.isEmpty() && !QDir::isRelativePath(account))
        homes << account;
    return homes;
}

// The user's configuration and data folders: a live or kiosk setup may put them below a
// temporary folder, and they hold our settings and other programs' files, old or not.
QStringList baseFolders()
{
    return {basedirs::configHome(), basedirs::dataHome()};
}

// Folders no walk enters, whatever name or mount leads to them: whoever started us works in
// the current folder, and the home, the program's folder and the base folders are never
// temporary data.
safewalk::FolderIds protectedFolders()
{
    safewalk::FolderIds ids{safewalk::currentFolder()};
    QStringList folders = homeFolders();
    folders << platform::instance().programFolder() << baseFolders();
    for (const QString &folder : folders)
        ids.push_back(safewalk::folderAt(QFile::encodeName(QDir(folder).absolutePath())));
    return ids;
}

// True when the candidate, an existing folder, is one of the base folders: by identity, which
// covers every name of one, a link to it and a bind mount of it alike.
bool isBaseFolder(const QString &candidate)
{
    const safewalk::FolderId id = safewalk::folderAt(QFile::encodeName(candidate));
    for (const QString &folder : baseFolders()) {
        const safewalk::FolderId base = safewalk::folderAt(QFile::encodeName(folder));
        if (id.valid && base.valid && id.dev == base.dev && id.ino == base.ino)
            return true;
    }
    return false;
}

// True when one of the user's own folders (given in its spellings) is the candidate or lies inside it.
bool holdsAny(const QString &candidate, const QStringList &folders)
{
    for (const QString &folder : folders) {
        if (isSameOrBelow(folder, candidate))
            return true;
    }
    return false;
}

} // namespace

bool liesInSystemFolder(const QString &path)
{
    // The operating system's own folders. /run/user holds each user's runtime folder and
    // /var/tmp and /var/temp are the system-wide temporary folders: those stay cleanable.
    static const char *const systemFolders[] = {"/bin", "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64", "/libx32",
                                                "/opt", "/proc", "/run", "/sbin", "/srv", "/sys",   "/usr",   "/var"};
    if (path.startsWith(QLatin1String("/run/user/")) || isSameOrBelow(path, QStringLiteral("/var/tmp")) ||
        isSameOrBelow(path, QStringLiteral("/var/temp")))
        return false;
    // The folders of the homes themselves, whoever the home of this run is: below them, a
    // temporary folder inside one's own home stays cleanable.
    if (path == QLatin1String("/home") || path == QLatin1String("/root"))
        return true;
    for (const char *folder : systemFolders) {
        if (isSameOrBelow(path, QLatin1String(folder)))
            return true;
    }
    return false;
}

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
    if (absolute == platform::instance().programFolder())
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
    // Beyond the exact names above: a candidate that holds the home or the program's own
    // folder would reach into them, and the system's own folders are not temporary ones.
    // The path is canonical by now (no link, no "..").
    for (const QString &home : homeFolders()) {
        if (holdsAny(absolute, spellings(home)))
            return false;
    }
    if (holdsAny(absolute, spellings(platform::instance().programFolder())))
        return false;
    if (isBaseFolder(absolute))
        return false;
    if (liesInSystemFolder(absolute))
        return false;
    return true;
}

bool hasOldFilesIn(const QString &path)
{
    const int fd = safewalk::openFolder(QFile::encodeName(path));
    if (fd < 0)
        return false;
    return safewalk::walk(fd, safewalk::Mode::FindOld, ageLimit(), protectedFolders()).found;
}

void deleteOldFilesIn(const QString &path)
{
    const int fd = safewalk::openFolder(QFile::encodeName(path));
    if (fd < 0)
        return;
    const safewalk::Result result = safewalk::walk(fd, safewalk::Mode::DeleteOld, ageLimit(), protectedFolders());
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
    writeSetting(QStringLiteral("TempFilesSize"), QVariant(qulonglong(tempFilesSize)));
    writeSetting(QStringLiteral("TempFilesSizeBytes"), QVariant(qulonglong(tempFilesSizeBytes)));
    tempFilesNumber += sessionTempCount - countBefore;
    writeSetting(QStringLiteral("TempFilesNumber"), QVariant(qulonglong(tempFilesNumber)));
    theStatsWindow->updateTempStats();
}
