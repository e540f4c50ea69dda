#include "cleaner/trash.h"

#include "app/basedirs.h"
#include "app/globals.h"
#include "app/settings.h"
#include "cleaner/safewalk.h"
#include "dialogs/statswindow.h"
#include "platform/platform.h"

#include <QFile>
#include <QSet>
#include <QVariant>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The user's trash folders, each open once. A trash reached twice (a volume listed
// twice, a bind mount) is kept once.
class TrashFolders
{
public:
    ~TrashFolders()
    {
        for (int fd : m_fds)
            ::close(fd);
    }

    // False when the home trash exists but cannot be read.
    bool open()
    {
        const QString data = basedirs::dataHome();
        // The home trash is the user's own: a link there is the user's choice and is followed.
        const int home =
            ::open(QFile::encodeName(data + QLatin1String("/Trash")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (home < 0) {
            if (errno != ENOENT)
                return false;
        } else {
            m_homeReadable = add(home);
            if (!m_fds.empty())
                m_home = m_fds.front();
        }

        const QByteArray uid = QByteArray::number(::getuid());
        const QStringList mounts = platform::instance().mountPoints();
        for (const QString &mount : mounts) {
            QByteArray top = QFile::encodeName(mount);
            if (!top.endsWith('/'))
                top += '/';
            // The shared .Trash counts only as a real, sticky folder: otherwise anyone could plant our trash there.
            const int shared = ::open((top + ".Trash").constData(), folderFlags);
            if (shared >= 0) {
                struct stat st;
                if (::fstat(shared, &st) == 0 && (st.st_mode & S_ISVTX)) {
                    const int own = ::openat(shared, uid.constData(), folderFlags);
                    if (own >= 0)
                        add(own);
                }
                ::close(shared);
            }
            const int own = ::open((top + ".Trash-" + uid).constData(), folderFlags);
            if (own >= 0)
                add(own);
        }
        return m_homeReadable;
    }

    const std::vector<int> &folders() const { return m_fds; }
    bool isHome(int fd) const { return fd == m_home; }

private:
    // Takes fd; keeps it when it is a folder of ours not seen before. False only when it is not a folder.
    bool add(int fd)
    {
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
            ::close(fd);
            return false;
        }
        const auto identity = qMakePair(quint64(st.st_dev), quint64(st.st_ino));
        if (st.st_uid != ::getuid() || m_seen.contains(identity)) {
            ::close(fd);
            return true;
        }
        m_seen.insert(identity);
        m_fds.push_back(fd);
        return true;
    }

    std::vector<int> m_fds;
    QSet<QPair<quint64, quint64>> m_seen;
    int m_home = -1;
    bool m_homeReadable = true;
};

int countNames(const QByteArray &names)
{
    return int(names.count('\0'));
}

// Lists files/ of a trash folder. A missing files/ is an empty trash; false when it cannot be read.
bool listItems(int trashfd, int &filesfd, QByteArray &names)
{
    names.clear();
    filesfd = safewalk::openFolderAt(trashfd, "files");
    if (filesfd < 0)
        return errno == ENOENT;
    return safewalk::listFolder(filesfd, names);
}

qint64 msecs(const statx_timestamp &t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Another program writes an item's description first and moves the item into files/ after it,
// so a description without its item may belong to an item on its way in. One whose status-change
// or modification time is not older than the start of the emptying, less this margin, was written
// after we began and is spared; a stale one spared now goes at a later emptying. The status-change
// time cannot be set back by a program; either time suffices, so that a description is never taken
// for stale on the word of one time alone. The margin takes in the tick by which the coarse clock
// that stamps files lags, the two-second steps of FAT times, a file server's clock a little behind
// ours, and a description written just before we began.
constexpr qint64 freshDescriptionMarginMs = 10000;

bool writtenSince(int infofd, const char *name, qint64 sinceMs)
{
    struct statx st;
    if (::statx(infofd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_CTIME | STATX_MTIME, &st) != 0)
        return true; // nothing known about it: keep it
    return msecs(st.stx_ctime) >= sinceMs || msecs(st.stx_mtime) >= sinceMs;
}

void emptyTrashFolder(int trashfd, qint64 freshSinceMs)
{
    int filesfd = -1;
    QByteArray names;
    const bool listed = listItems(trashfd, filesfd, names);
    const int infofd = safewalk::openFolderAt(trashfd, "info");

    if (listed && filesfd >= 0) {
        safewalk::forEachName(names, [&](const char *name) {
            // An item that stays keeps its description, so it can still be restored.
            if (safewalk::removeEntry(filesfd, name) && infofd >= 0)
                ::unlinkat(infofd, (QByteArray(name) + ".trashinfo").constData(), 0);
        });
    }

    // Descriptions whose item is gone, left by other programs or by an earlier failure. Only a
    // files/ that does not exist, or that says so itself, shows an item gone: one that cannot be
    // opened (a link, no permission) may still hold every item, and they must stay restorable.
    const bool noFiles = listed && filesfd < 0;
    QByteArray infos;
    if (infofd >= 0 && (filesfd >= 0 || noFiles) && safewalk::listFolder(infofd, infos)) {
        safewalk::forEachName(infos, [&](const char *name) {
            const QByteArray info(name);
            if (!info.endsWith(".trashinfo"))
                return;
            const QByteArray item = info.left(info.size() - int(sizeof ".trashinfo") + 1);
            struct stat st;
            const bool itemGone =
                noFiles || (::fstatat(filesfd, item.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT);
            if (itemGone && !writtenSince(infofd, name, freshSinceMs))
                ::unlinkat(infofd, name, 0);
        });
    }
    ::unlinkat(trashfd, "directorysizes", 0);

    if (filesfd >= 0)
        ::close(filesfd);
    if (infofd >= 0)
        ::close(infofd);
}

// What went from the trash. Items trashed by another program meanwhile must not lower or wrap a counter.
quint64 drop(qint64 before, qint64 after)
{
    return before > after ? quint64(before - after) : 0;
}

} // namespace

int queryRecycleBin(RecycleBinInfo &info, bool withSizes)
{
    info = RecycleBinInfo();
    TrashFolders trash;
    if (!trash.open())
        return 1;
    for (int trashfd : trash.folders()) {
        int filesfd = -1;
        QByteArray names;
        const bool listed = listItems(trashfd, filesfd, names);
        if (!listed && trash.isHome(trashfd)) {
            if (filesfd >= 0)
                ::close(filesfd);
            return 1;
        }
        if (listed && filesfd >= 0) {
            info.numItems += countNames(names);
            if (withSizes)
                safewalk::forEachName(
                    names, [&](const char *name) { info.size += qint64(safewalk::entrySize(filesfd, name)); });
        }
        if (filesfd >= 0)
            ::close(filesfd);
    }
    return 0;
}

void emptyRecycleBin()
{
    RecycleBinInfo before;
    if (queryRecycleBin(before, true) != 0)
        return;
    if (before.numItems <= 0)
        return;

    {
        // The clock that stamps the descriptions' times, not the wall clock, which a test or a
        // time faker may have moved.
        const qint64 freshSinceMs = platform::instance().fileClockMs() - freshDescriptionMarginMs;
        TrashFolders trash;
        trash.open();
        for (int trashfd : trash.folders())
            emptyTrashFolder(trashfd, freshSinceMs);
    }
    if (trashSoundFlag)
        platform::instance().playTrashSound();

    RecycleBinInfo after;
    if (queryRecycleBin(after, true) != 0)
        return;

    const quint64 bytes = drop(before.size, after.size);
    const quint64 items = drop(before.numItems, after.numItems);
    sessionTrashBytes += bytes;
    addToSplitTotal(trashSize, trashSizeBytes, bytes, SplitUnit::Bytes);
    writeSetting(QStringLiteral("TrashSize"), QVariant(qulonglong(trashSize)));
    writeSetting(QStringLiteral("TrashSizeBytes"), QVariant(qulonglong(trashSizeBytes)));
    sessionTrashCount += items;
    trashNumber += items;
    writeSetting(QStringLiteral("TrashNumber"), QVariant(qulonglong(trashNumber)));
    theStatsWindow->updateTrashStats();
}
