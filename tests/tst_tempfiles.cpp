#include "app/globals.h"
#include "app/settings.h"
#include "cleaner/safewalk.h"
#include "cleaner/tempfiles.h"
#include "cleanertree.h"
#include "dialogs/statswindow.h"
#include "support/fakeplatform.h"
#include "support/testenvironment.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <sys/mount.h>
#include <thread>

namespace {

constexpr qint64 hour = 3600;
const QString sentinel = QStringLiteral("sentinel");

// At each removal the deletion makes, another process asks for a lock on one folder: what it
// got, by the name removed, for removals in that folder and for those elsewhere.
struct LockWatch
{
    QString folder;
    dev_t dev = 0;
    ino_t ino = 0;
    QStringList inside;
    QStringList elsewhere;
};
LockWatch *lockWatch = nullptr;

void askForLockAtRemoval(int dirfd, const char *name)
{
    struct stat st;
    const bool inside = ::fstat(dirfd, &st) == 0 && st.st_dev == lockWatch->dev && st.st_ino == lockWatch->ino;
    const tree::LockAnswer answer = tree::tryLockShared(lockWatch->folder);
    const char *word = answer == tree::LockAnswer::Granted   ? "granted"
                       : answer == tree::LockAnswer::Refused ? "refused"
                                                             : "failed";
    (inside ? lockWatch->inside : lockWatch->elsewhere) << QStringLiteral("%1: %2").arg(QFile::decodeName(name), word);
}

} // namespace

class TestTempFiles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakePlatform> fake;
    QString work;
    QByteArray home;

    // The machine's clock runs offsetHours ahead of the files' real creation, and it
    // was started uptimeHours before that clock's now: files cannot be created in the
    // past, so the present is moved instead.
    QDateTime machine(int hours, qint64 uptimeHours, qint64 offsetHours)
    {
        fake->clockOffsetSecs = offsetHours * hour;
        delTempHours = hours;
        const QDateTime now = fake->currentDateTime();
        bootTime = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() - uptimeHours * hour);
        return now;
    }

    // An old file everywhere: started 10 hours ago, limit 1 hour, so the limit lies
    // about an hour after the files' real creation.
    QDateTime everythingOld() { return machine(1, 10, 11); }

    // Cleans source as the user to whom file modes apply (root deletes whatever a mode says): the
    // count of deleted files in results, the mode folder has afterwards in mode, and folder then
    // opened again so that the test can remove it. False when no such user could be had.
    static bool cleanAsUnprivileged(const QString &user, const QString &source, const QString &folder,
                                    QList<qint64> &results, unsigned &mode)
    {
        const bool switched = testenv::asUnprivileged(
            user,
            [&] {
                deleteOldFilesIn(source);
                return QList<qint64>{qint64(sessionTempCount)};
            },
            results);
        mode = tree::mode(folder);
        tree::setMode(folder, 0755);
        return switched;
    }

    static QLabel *sessionLabel(const char *name)
    {
        QLabel *label = theStatsWindow->findChild<QLabel *>(QLatin1String(name));
        if (label)
            label->setText(sentinel);
        return label;
    }

private slots:
    void initTestCase()
    {
        testenv::root();
        // Variables of the calling shell must not turn a real folder into a candidate.
        testenv::clearTempEnvironment();
        home = qgetenv("HOME");
        theStatsWindow = new statsWindow;
    }

    void cleanupTestCase()
    {
        delete theStatsWindow;
        theStatsWindow = nullptr;
    }

    void init()
    {
        testenv::resetFolders();
        testenv::clearSettings();
        fake.reset(new FakePlatform);
        work = testenv::root() + QLatin1String("/work");
        QDir(work).removeRecursively();
        tree::folder(work);
        QVERIFY(QDir::setCurrent(tree::folder(testenv::root() + QLatin1String("/cwd"))));
        delTempDirFlag = delTempEnvFlag = delTempWinFlag = delTempDrivesFlag = false;
        windowsDirectory.clear();
        systemDirectory.clear();
        sessionTempBytes = sessionTempCount = 0;
        tempFilesSize = tempFilesSizeBytes = tempFilesNumber = 0;
    }

    void cleanup()
    {
        qputenv("HOME", home);
        fake.reset();
        QDir(work).removeRecursively();
    }

    void ageRule_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("uptimeHours");
        QTest::addColumn<int>("offsetHours");
        QTest::addColumn<int>("readHoursAgo");
        QTest::addColumn<int>("modifiedHoursAgo");
        QTest::addColumn<bool>("deleted");
        // Limit 1 h, started 10 h ago: the limit is 45 s before the start.
        QTest::newRow("1 h, started 10 h ago, all 11 h old") << 1 << 10 << 11 << 11 << 11 << true;
        QTest::newRow("1 h, started 10 h ago, read 5 h ago") << 1 << 10 << 11 << 5 << 11 << false;
        QTest::newRow("1 h, started 10 h ago, modified 5 h ago") << 1 << 10 << 11 << 11 << 5 << false;
        // Limit 24 h, started 1 h ago: the limit lies 24 h back.
        QTest::newRow("24 h, started 1 h ago, all 25 h old") << 24 << 1 << 25 << 25 << 25 << true;
        QTest::newRow("24 h, started 1 h ago, read 23 h ago") << 24 << 1 << 25 << 23 << 25 << false;
    }

    void ageRule()
    {
        QFETCH(int, hours);
        QFETCH(int, uptimeHours);
        QFETCH(int, offsetHours);
        QFETCH(int, readHoursAgo);
        QFETCH(int, modifiedHoursAgo);
        QFETCH(bool, deleted);

        const QString candidate = tree::folder(work + QLatin1String("/cand"));
        const QString path = tree::file(candidate + QLatin1String("/f"));
        const QDateTime now = machine(hours, uptimeHours, offsetHours);
        QVERIFY(tree::setTimes(path, now.addSecs(-readHoursAgo * hour).toMSecsSinceEpoch(),
                               now.addSecs(-modifiedHoursAgo * hour).toMSecsSinceEpoch()));

        QCOMPARE(hasOldFilesIn(candidate), deleted);
        deleteOldFilesIn(candidate);
        QCOMPARE(!tree::exists(path), deleted);
        QCOMPARE(sessionTempCount, quint64(deleted ? 1 : 0));
    }

    void onlyOldFilesAndLinksCount_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("old fifo") << "fifo";
        QTest::newRow("old socket") << "socket";
        QTest::newRow("old device node") << "device";
        // Read and modified long ago, but created just now: the creation time keeps it.
        QTest::newRow("just created, older read and modified times") << "new file";
    }

    void onlyOldFilesAndLinksCount()
    {
        QFETCH(QString, kind);
        const QString candidate = tree::folder(work + QLatin1String("/cand"));
        const QString path = candidate + QLatin1String("/entry");
        if (kind == QLatin1String("new file")) {
            // Started 10 hours ago by the real clock: the limit lies 10 hours back.
            const qint64 longAgo = machine(1, 10, 0).addSecs(-100 * hour).toMSecsSinceEpoch();
            tree::file(path);
            QVERIFY(tree::setTimes(path, longAgo, longAgo));
        } else {
            everythingOld();
            if (kind == QLatin1String("fifo"))
                QVERIFY(tree::fifo(path));
            else if (kind == QLatin1String("socket"))
                QVERIFY(tree::socket(path));
            else if (!tree::charDevice(path))
                QSKIP("cannot make a device node here");
        }

        QVERIFY(!hasOldFilesIn(candidate));
        deleteOldFilesIn(candidate);
        QVERIFY(tree::exists(path));
        QCOMPARE(sessionTempCount, quint64(0));
    }

    void timeEqualToTheLimitIsNotOld()
    {
        everythingOld();
        const qint64 limit = bootTime.addSecs(-45).toMSecsSinceEpoch();
        const QString candidate = tree::folder(work + QLatin1String("/cand"));
        const QString modifiedAtLimit = tree::file(candidate + QLatin1String("/modified"));
        const QString readAtLimit = tree::file(candidate + QLatin1String("/read"));
        const QString justBefore = tree::file(candidate + QLatin1String("/before"));
        QVERIFY(tree::setTimes(modifiedAtLimit, limit - 1, limit));
        QVERIFY(tree::setTimes(readAtLimit, limit, limit - 1));
        QVERIFY(tree::setTimes(justBefore, limit - 1, limit - 1));

        deleteOldFilesIn(candidate);
        QVERIFY(tree::exists(modifiedAtLimit));
        QVERIFY(tree::exists(readAtLimit));
        QVERIFY(!tree::exists(justBefore));
    }

    // A folder counts from its birth, whatever its read and modified times say: an empty folder
    // unpacked from an archive (tar -x gives it the archive's times) stays for the chosen hours, and
    // goes once they have passed. Birth times are real, so the clock is real, or moved past them.
    void folderCountsFromItsBirth_data()
    {
        QTest::addColumn<int>("offsetHours");
        QTest::addColumn<bool>("kept");
        QTest::newRow("born just now") << 0 << true;
        QTest::newRow("born 11 hours before the cleaning") << 11 << false;
    }

    void folderCountsFromItsBirth()
    {
        QFETCH(int, offsetHours);
        QFETCH(bool, kept);
        const QString source = tree::folder(work + QLatin1String("/source"));
        const QString unpacked = tree::folder(source + QLatin1String("/unpacked"));
        if (!tree::hasBirthTime(unpacked))
            QSKIP("no birth time on this file system (statx gives no STATX_BTIME): folders are judged by their "
                  "read and modified times alone here");
        const qint64 longAgo = QDateTime::currentMSecsSinceEpoch() - 100 * hour * 1000;
        QVERIFY(tree::setTimes(unpacked, longAgo, longAgo));
        // Limit 1 hour, started 10 hours ago: the limit lies 10 hours before the clock's now.
        machine(1, 10, offsetHours);

        deleteOldFilesIn(source);
        QCOMPARE(tree::exists(unpacked), kept);
    }

    // A file moved in by a rename keeps its birth, read and modified times: only its status-change
    // time tells when it arrived, and it counts. A folder's own does not count for its own removal:
    // emptying the folder or giving it its owner's write bit changes it.
    void statusChangeCountsForFilesOnly_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("file renamed in") << false;
        QTest::newRow("old empty folder whose mode just changed") << true;
    }

    void statusChangeCountsForFilesOnly()
    {
        QFETCH(bool, folder);
        const QString c = tree::folder(work + QLatin1String("/cand"));
        const QString elsewhere = tree::folder(work + QLatin1String("/documents"));
        const QString entry =
            folder ? tree::folder(c + QLatin1String("/folder")) : tree::file(elsewhere + "/report.odt");
        const qint64 longAgo = QDateTime::currentMSecsSinceEpoch() - 100 * hour * 1000;
        QVERIFY(tree::setTimes(entry, longAgo, longAgo));
        // Born well over a second before its status changes.
        QTest::qSleep(1500);
        const QString moved = c + QLatin1String("/report.odt");
        QVERIFY(folder ? tree::setMode(entry, 0555) : QFile::rename(entry, moved));
        // The limit lies a second before now: after the birth, not after the status change. The
        // machine started just now by its clock, so the start does not move the limit back.
        fake->clockOffsetSecs = hour - 1;
        delTempHours = 1;
        bootTime = fake->currentDateTime();

        QVERIFY(!hasOldFilesIn(c));
        deleteOldFilesIn(c);
        QCOMPARE(tree::exists(folder ? entry : moved), !folder);
        QCOMPARE(sessionTempCount, quint64(0));
    }

    // A folder moved in by a rename brings its files with all their times, and only its own
    // status-change time tells when they arrived: nothing below it is old before that time is,
    // however deep it lies, however old its own times are, and whether or not one of its files
    // was read before the move. The same tree made in a temporary folder, rather than moved in,
    // goes in full.
    void folderMovedInCountsFromTheMove()
    {
        const QString movedInto = tree::folder(work + QLatin1String("/moved-into"));
        const QString madeIn = tree::folder(work + QLatin1String("/made-in"));
        const QString documents = tree::folder(work + QLatin1String("/documents"));
        const QStringList files = {"thesis/top.odt", "thesis/notes/read.txt", "thesis/chapters/one.odt",
                                   "thesis/chapters/draft/two.odt"};
        // Deepest first, so that setting a folder's times comes after everything made inside it.
        const QStringList folders = {"thesis/chapters/draft", "thesis/chapters", "thesis/notes", "thesis/empty",
                                     "thesis"};
        const qint64 longAgo = QDateTime::currentMSecsSinceEpoch() - 100 * hour * 1000;
        for (const QString &base : {documents, madeIn}) {
            for (const QString &name : files)
                QVERIFY(tree::setTimes(tree::file(base + QLatin1Char('/') + name), longAgo, longAgo));
            for (const QString &name : folders)
                QVERIFY(tree::setTimes(tree::folder(base + QLatin1Char('/') + name), longAgo, longAgo));
        }
        // Everything is born well before the move, which follows reading one of the files. A file
        // made since in the other source keeps that folder's own status-change time recent, as
        // it always is in a temporary folder in use; that alone keeps nothing below it.
        QTest::qSleep(3000);
        tree::file(madeIn + QLatin1String("/fresh"));
        QVERIFY(tree::setTimes(documents + QLatin1String("/thesis/notes/read.txt"), QDateTime::currentMSecsSinceEpoch(),
                               longAgo));
        const QString thesis = movedInto + QLatin1String("/thesis");
        QVERIFY(QFile::rename(documents + QLatin1String("/thesis"), thesis));
        // Made read-only after the move: with nothing old inside, it has no need of its write bit.
        QVERIFY(tree::setMode(thesis, 0555));
        // The limit lies two seconds before now: after the births, before the move. The machine
        // started just now by its clock, so the start does not move the limit back.
        fake->clockOffsetSecs = hour - 2;
        delTempHours = 1;
        bootTime = fake->currentDateTime();

        const bool foundMoved = hasOldFilesIn(movedInto);
        const bool foundMade = hasOldFilesIn(madeIn);
        deleteOldFilesIn(movedInto);
        const quint64 deletedMoved = sessionTempCount;
        deleteOldFilesIn(madeIn);

        QVERIFY(!foundMoved);
        QVERIFY(foundMade);
        for (const QString &name : files + folders)
            QVERIFY2(tree::exists(movedInto + QLatin1Char('/') + name), qPrintable(name));
        QCOMPARE(tree::mode(thesis), 0555u);
        QCOMPARE(deletedMoved, quint64(0));
        QCOMPARE(QDir(madeIn).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"fresh"});
        QCOMPARE(sessionTempCount, quint64(files.size()));
        tree::setMode(thesis, 0755);
    }

    // A program keeps its working folder from being aged by holding a BSD lock on it: such a folder,
    // the source itself included, is neither searched nor cleaned nor removed, shared lock or
    // exclusive, while the rest of the source is cleaned. Once the lock is gone, it is cleaned.
    void foldersHeldWithFlockAreLeftAlone_data()
    {
        QTest::addColumn<QString>("held"); // below the source; empty: the source itself
        QTest::addColumn<bool>("exclusive");
        for (const bool exclusive : {false, true}) {
            const char *kind = exclusive ? "exclusive" : "shared";
            QTest::addRow("a folder two levels down, %s", kind) << "outer/held" << exclusive;
            QTest::addRow("the source itself, %s", kind) << QString() << exclusive;
        }
    }

    void foldersHeldWithFlockAreLeftAlone()
    {
        QFETCH(QString, held);
        QFETCH(bool, exclusive);
        everythingOld();
        const QString source = tree::folder(work + QLatin1String("/source"));
        const QString heldFolder = held.isEmpty() ? source : tree::folder(source + QLatin1Char('/') + held);
        const QStringList inHeld = {tree::file(heldFolder + QLatin1String("/held.dat")),
                                    tree::file(heldFolder + QLatin1String("/sub/deep.dat"))};
        tree::FolderLock lock(heldFolder, exclusive);
        QVERIFY(lock.held());

        const bool found = hasOldFilesIn(source);
        // Beside the held folder, and in the folder that holds it: cleaned all the same.
        const QStringList beside = {tree::file(source + QLatin1String("/outer/loose.dat")),
                                    tree::file(source + QLatin1String("/free/f"))};
        deleteOldFilesIn(source);

        QVERIFY(!found);
        for (const QString &path : inHeld)
            QVERIFY2(tree::exists(path), qPrintable(path));
        for (const QString &path : beside)
            QCOMPARE(tree::exists(path), held.isEmpty());
        QCOMPARE(tree::exists(source + QLatin1String("/free")), held.isEmpty());
        QCOMPARE(sessionTempCount, quint64(held.isEmpty() ? 0 : beside.size()));

        lock.release();
        QVERIFY(hasOldFilesIn(source));
        deleteOldFilesIn(source);
        QCOMPARE(tree::entries(source), 0);
    }

    // While the deletion works in a folder it holds the folder's lock, so that a program that asks for
    // a lock meanwhile is refused rather than watching its files go; once the deletion has left the
    // folder, the program gets its lock. The lock is asked for at every removal, wherever it is made.
    void deletionHoldsTheFolderLockWhileInside()
    {
        const QDateTime now = everythingOld();
        const QString source = tree::folder(work + QLatin1String("/source"));
        const QString busy = tree::folder(source + QLatin1String("/busy"));
        QStringList inside, elsewhere;
        for (int i = 0; i < 4; ++i) {
            tree::file(busy + QStringLiteral("/old%1").arg(i));
            inside << QStringLiteral("old%1: refused").arg(i);
            tree::file(source + QStringLiteral("/beside/old%1").arg(i));
            elsewhere << QStringLiteral("old%1: granted").arg(i);
        }
        elsewhere << QStringLiteral("beside: granted");
        // Keeps the folder, so that it can be locked once the deletion is done.
        const QString recent = tree::file(busy + QLatin1String("/recent"));
        QVERIFY(tree::setTimes(recent, now.toMSecsSinceEpoch(), now.toMSecsSinceEpoch()));
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(busy).constData(), &st) == 0);
        LockWatch watch{busy, st.st_dev, st.st_ino, {}, {}};
        lockWatch = &watch;
        {
            safewalk::setRemovalHook(askForLockAtRemoval);
            const auto unhook = qScopeGuard([] {
                safewalk::setRemovalHook(nullptr);
                lockWatch = nullptr;
            });
            deleteOldFilesIn(source);
        }

        watch.inside.sort();
        watch.elsewhere.sort();
        elsewhere.sort();
        QCOMPARE(watch.inside, inside);
        QCOMPARE(watch.elsewhere, elsewhere);
        QVERIFY(tree::exists(recent));
        QVERIFY(tree::tryLockShared(busy) == tree::LockAnswer::Granted);
    }

    // The user's wish to empty the trash holds whatever another program locks in it.
    void trashIgnoresFolderLocks()
    {
        const QString trashed = tree::folder(work + QLatin1String("/files/project"));
        tree::file(trashed + QLatin1String("/held/f"), 30);
        tree::FolderLock lock(trashed + QLatin1String("/held"), false);
        QVERIFY(lock.held());
        const int files = safewalk::openFolder(QFile::encodeName(work + QLatin1String("/files")));
        QVERIFY(files >= 0);

        const quint64 size = safewalk::entrySize(files, "project");
        const bool removed = safewalk::removeEntry(files, "project");
        ::close(files);

        QCOMPARE(size, quint64(30));
        QVERIFY(removed);
        QVERIFY(!tree::exists(trashed));
    }

    void deletion()
    {
        const QDateTime now = everythingOld();
        const qint64 recent = now.toMSecsSinceEpoch();
        const QString c = tree::folder(work + QLatin1String("/cand"));
        const QString outside = tree::folder(work + QLatin1String("/outside"));
        const QString outsideFile = tree::file(outside + QLatin1String("/target-file"));

        tree::file(c + QLatin1String("/.hidden"), 100);
        const QString readOnly = tree::file(c + QLatin1String("/readonly"), 200);
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner));
        // An old folder without write permission whose content is all old: emptied, then removed.
        tree::file(c + QLatin1String("/oldDir/a"), 300);
        tree::file(c + QLatin1String("/oldDir/sub/b"), 400);
        QVERIFY(tree::setMode(c + QLatin1String("/oldDir"), 0555));
        // An old folder that keeps a recent file stays; its old file goes.
        tree::file(c + QLatin1String("/keepDir/old"), 500);
        const QString kept = tree::file(c + QLatin1String("/keepDir/recent"));
        QVERIFY(tree::setTimes(kept, recent, recent));
        QVERIFY(tree::setMode(c + QLatin1String("/keepDir"), 0555));
        // A recent folder is emptied but never removed.
        tree::file(c + QLatin1String("/recentDir/old"), 600);
        QVERIFY(tree::setTimes(c + QLatin1String("/recentDir"), recent, recent));
        // Links are entries of their own: the old one goes, the recent one stays, no target is touched.
        QVERIFY(QFile::link(outside, c + QLatin1String("/oldLink")));
        QVERIFY(QFile::link(outside, c + QLatin1String("/recentLink")));
        QVERIFY(tree::setTimes(c + QLatin1String("/recentLink"), recent, recent));
        // Names are bytes: a new line and invalid UTF-8.
        const QByteArray raw = QFile::encodeName(c);
        QVERIFY(tree::rawFile(raw + "/line\nbreak", 700));
        QVERIFY(::mkdir(raw + "/bad\xff\xfe", 0755) == 0);
        QVERIFY(tree::rawFile(raw + "/bad\xff\xfe/inner", 800));

        const qint64 linkSize = QFile::encodeName(outside).size();
        QVERIFY(hasOldFilesIn(c));
        deleteOldFilesIn(c);

        QStringList left = QDir(c).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, QStringList({"keepDir", "recentDir", "recentLink"}));
        QCOMPARE(QDir(c + QLatin1String("/keepDir")).entryList(QDir::Files), QStringList{"recent"});
        QCOMPARE(tree::entries(c + QLatin1String("/recentDir")), 0);
        QVERIFY(tree::exists(outsideFile));
        // Only the owner's write bit is added: a folder left behind in a shared place must not become writable by all.
        QCOMPARE(tree::mode(c + QLatin1String("/keepDir")), 0755u);
        QCOMPARE(sessionTempCount, quint64(9));
        QCOMPARE(sessionTempBytes, quint64(100 + 200 + 300 + 400 + 500 + 600 + 700 + 800 + linkSize));
    }

    // Temporary folders are not the user's explicit wish: an old folder that cannot be
    // entered or searched keeps its mode and everything in it.
    void lockedFoldersAreLeftAlone_data()
    {
        QTest::addColumn<unsigned>("mode");
        QTest::newRow("000") << 0u;
        QTest::newRow("read and write, no search") << 0600u;
    }

    void lockedFoldersAreLeftAlone()
    {
        QFETCH(unsigned, mode);
        everythingOld();
        const QString user = tree::folder(work + QLatin1String("/user"));
        const QString c = tree::folder(user + QLatin1String("/cand"));
        const QString old = tree::file(c + QLatin1String("/old"));
        const QString locked = tree::folder(c + QLatin1String("/locked"));
        const QString inside = tree::file(locked + QLatin1String("/sub/f"));
        QVERIFY(testenv::giveToUnprivileged(user));
        QVERIFY(tree::setMode(locked, mode));

        QList<qint64> results;
        unsigned modeAfter = 0;
        if (!cleanAsUnprivileged(user, c, locked, results, modeAfter))
            QSKIP("cannot run as a user to whom file modes apply");

        QCOMPARE(results, QList<qint64>{1});
        QVERIFY(!tree::exists(old));
        QCOMPARE(modeAfter, mode);
        QVERIFY(tree::exists(inside));
    }

    // A folder without its owner's write bit gets that bit only when it is old, so that its old
    // entries can go; one young by any of its times keeps its mode, and so everything in it.
    void onlyOldFoldersGetTheWriteBit_data()
    {
        QTest::addColumn<QString>("young"); // which of the folder's times is recent, if any
        QTest::addColumn<unsigned>("mode");
        QTest::addColumn<unsigned>("modeAfter");
        QTest::newRow("old, readable by all") << QString() << 0555u << 0755u;
        QTest::newRow("old, the owner's alone") << QString() << 0500u << 0700u;
        QTest::newRow("created just now") << "created" << 0555u << 0555u;
        QTest::newRow("modified recently") << "modified" << 0555u << 0555u;
        QTest::newRow("read recently") << "read" << 0555u << 0555u;
    }

    void onlyOldFoldersGetTheWriteBit()
    {
        QFETCH(QString, young);
        QFETCH(unsigned, mode);
        QFETCH(unsigned, modeAfter);
        // Files are created now: by the real clock they are young, with the clock moved ahead old.
        const QDateTime now = young == QLatin1String("created") ? machine(1, 10, 0) : everythingOld();
        const qint64 recent = now.toMSecsSinceEpoch();
        const qint64 longAgo = now.addSecs(-100 * hour).toMSecsSinceEpoch();
        const QString user = tree::folder(work + QLatin1String("/user"));
        const QString c = tree::folder(user + QLatin1String("/cand"));
        const QString folder = tree::folder(c + QLatin1String("/folder"));
        const QString old = tree::file(folder + QLatin1String("/old"));
        // Keeps an old folder, so that its mode can be seen afterwards.
        const QString kept = tree::file(folder + QLatin1String("/recent"));
        QVERIFY(tree::setTimes(kept, recent, recent));
        QVERIFY(testenv::giveToUnprivileged(user));
        QVERIFY(tree::setTimes(folder, young == QLatin1String("read") ? recent : longAgo,
                               young == QLatin1String("modified") ? recent : longAgo));
        QVERIFY(tree::setMode(folder, mode));

        QList<qint64> results;
        unsigned after = 0;
        if (!cleanAsUnprivileged(user, c, folder, results, after))
            QSKIP("cannot run as a user to whom file modes apply");

        const bool folderOld = young.isEmpty();
        QCOMPARE(after, modeAfter);
        QCOMPARE(results, QList<qint64>{folderOld ? 1 : 0});
        QCOMPARE(tree::exists(old), !folderOld);
        QVERIFY(tree::exists(kept));
    }

    void safetyTest_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("cleanable");
        const QString w = testenv::root() + QLatin1String("/work");
        QTest::newRow("plain folder") << w + "/plain" << true;
        // The machine's own folders are only ever tested here, never searched or cleaned.
        QTest::newRow("/etc") << "/etc" << false;
        QTest::newRow("/usr/local") << "/usr/local" << false;
        QTest::newRow("/var/tmp") << "/var/tmp" << true;
        QTest::newRow("/tmp") << "/tmp" << true;
        QTest::newRow("root") << "/" << false;
        QTest::newRow("home") << QDir::homePath() << false;
        QTest::newRow("current folder") << testenv::root() + "/cwd" << false;
        QTest::newRow("program folder") << QCoreApplication::applicationDirPath() << false;
        QTest::newRow("drive root") << w + "/drive" << false;
        QTest::newRow("windows folder") << w + "/windows" << false;
        QTest::newRow("system folder") << w + "/system" << false;
        QTest::newRow("through a link") << w + "/link/inner" << false;
        QTest::newRow("link itself") << w + "/link" << false;
        QTest::newRow("relative") << "rel" << false;
        QTest::newRow("missing") << w + "/missing" << false;
        QTest::newRow("letter case counts") << w + "/WINDOWS" << true;
    }

    void safetyTest()
    {
        QFETCH(QString, path);
        QFETCH(bool, cleanable);
        for (const char *name : {"plain", "drive", "windows", "WINDOWS", "system", "real/inner"})
            tree::folder(work + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(QFile::link(work + QLatin1String("/real"), work + QLatin1String("/link")));
        tree::folder(testenv::root() + QLatin1String("/cwd/rel"));
        fake->driveRoots = {QFileInfo(work + QLatin1String("/drive/"))};
        windowsDirectory = work + QLatin1String("/windows");
        systemDirectory = work + QLatin1String("/system");
        // The machine's folders are asked from the home, as the session's autostart starts us.
        if (path.startsWith(QLatin1Char('/')) && !path.startsWith(testenv::root() + QLatin1Char('/')))
            QVERIFY(QDir::setCurrent(QDir::homePath()));
        const QString program = QCoreApplication::applicationDirPath();
        if (cleanable && (program.startsWith(path + QLatin1Char('/')) || work.startsWith(path + QLatin1Char('/'))))
            QSKIP("this build lies inside the folder");

        QCOMPARE(isCleanableTempDir(path), cleanable);
    }

    void systemFolders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("system");
        for (const char *path :
             {"/usr", "/usr/local", "/etc/cron.d", "/boot", "/opt/x", "/libx32", "/dev/shm", "/proc/1", "/var",
              "/var/lib", "/var/tmpx", "/run", "/run/user", "/run/userx", "/home", "/root"})
            QTest::newRow(path) << path << true;
        // Compared by whole names, and the system's temporary and per-user runtime folders stay cleanable.
        for (const char *path : {"/usrx", "/optional", "/homex", "/home/me/tmp", "/root/tmp", "/tmp", "/var/tmp",
                                 "/var/tmp/a", "/var/temp", "/var/temp/a", "/run/user/1000", "/run/user/1000/a"})
            QTest::newRow(path) << path << false;
    }

    void systemFolders()
    {
        QFETCH(QString, path);
        QFETCH(bool, system);
        QCOMPARE(liesInSystemFolder(path), system);
    }

    // The callers, not only the test itself, must refuse such a folder when a source names it.
    void refusedFolderIsNeitherSearchedNorCleaned_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("cleanable");
        // When set: the home ("unset": no HOME at all), the program's folder, the current
        // folder, the home the account database names, and the folder bind-mounted at path.
        QTest::addColumn<QString>("homeFolder");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("boundFrom");
        const QString w = testenv::root() + QLatin1String("/work");
        const QString none;
        const QString unset = QStringLiteral("unset");
        QTest::newRow("plain folder") << w + "/plain" << true << none << none << none << none << none;
        QTest::newRow("home") << QDir::homePath() << false << none << none << none << none << none;
        QTest::newRow("current folder") << testenv::root() + "/cwd" << false << none << none << none << none << none;
        QTest::newRow("drive root") << w + "/drive" << false << none << none << none << none << none;
        QTest::newRow("windows folder") << w + "/windows" << false << none << none << none << none << none;
        QTest::newRow("system folder") << w + "/system" << false << none << none << none << none << none;
        QTest::newRow("parent of the home") << w + "/users" << false << w + "/users/me" << none << none << none << none;
        QTest::newRow("holds the home further down, like /home")
            << w + "/home" << false << w + "/home/staff/me" << none << none << none << none;
        QTest::newRow("holds the home reached through a link")
            << w + "/real" << false << w + "/linkhome" << none << none << none << none;
        QTest::newRow("beside the home, a prefix of its name")
            << w + "/me" << true << w + "/me2" << none << none << none << none;
        QTest::newRow("below the home, started from the home")
            << w + "/me/.cache/tmp" << true << w + "/me" << none << w + "/me" << none << none;
        QTest::newRow("program folder") << w + "/app" << false << none << w + "/app" << none << none << none;
        QTest::newRow("holds the program folder")
            << w + "/opt" << false << none << w + "/opt/app" << none << none << none;
        // A relative value names no folder, whatever folder the program was started from.
        QTest::newRow("relative, started from the home")
            << "Documents" << false << w + "/me" << none << w + "/me" << none << none;
        QTest::newRow("relative, below the current folder")
            << "notes/old" << false << none << none << w + "/here" << none << none;
        QTest::newRow("relative, the parent of the current folder")
            << ".." << false << none << none << w + "/up/here" << none << none;
        // The home is the account's as well as HOME's, and is known by identity as well as by name.
        QTest::newRow("the account's home, HOME unset")
            << w + "/acct" << false << unset << none << none << w + "/acct" << none;
        QTest::newRow("the account's home, HOME elsewhere")
            << w + "/acct" << false << none << none << none << w + "/acct" << none;
        QTest::newRow("holds the account's home")
            << w + "/people" << false << unset << none << none << w + "/people/me" << none;
        QTest::newRow("a bind mount of the home")
            << w + "/bound" << false << w + "/me" << none << none << none << w + "/me";
        QTest::newRow("a bind mount of the account's home")
            << w + "/bound" << false << unset << none << none << w + "/acct" << w + "/acct";
        QTest::newRow("a bind mount of the program folder")
            << w + "/bound" << false << none << w + "/app" << none << none << w + "/app";
    }

    void refusedFolderIsNeitherSearchedNorCleaned()
    {
        QFETCH(QString, path);
        QFETCH(bool, cleanable);
        QFETCH(QString, homeFolder);
        QFETCH(QString, program);
        QFETCH(QString, current);
        QFETCH(QString, account);
        QFETCH(QString, boundFrom);
        everythingOld();
        fake->driveRoots = {QFileInfo(work + QLatin1String("/drive/"))};
        windowsDirectory = work + QLatin1String("/windows");
        systemDirectory = work + QLatin1String("/system");
        QVERIFY(QFile::link(tree::folder(work + QLatin1String("/real/me")), work + QLatin1String("/linkhome")));
        if (homeFolder == QLatin1String("unset"))
            qunsetenv("HOME");
        else if (!homeFolder.isEmpty())
            qputenv("HOME", QFile::encodeName(tree::folder(homeFolder)));
        if (!program.isEmpty())
            fake->programFolderPath = tree::folder(program);
        if (!account.isEmpty())
            fake->accountHomePath = tree::folder(account);
        if (!current.isEmpty())
            QVERIFY(QDir::setCurrent(tree::folder(current)));
        testenv::Mount bound;
        if (!boundFrom.isEmpty() && !bound.bind(tree::folder(boundFrom), tree::folder(path)))
            QSKIP("cannot mount here");
        const QString old = tree::file(path + QLatin1String("/old"));
        qputenv("TMP", QFile::encodeName(path));
        delTempEnvFlag = true;

        const bool found = hasTempFilesToDelete();
        deleteTempFiles();
        qunsetenv("TMP");
        QCOMPARE(found, cleanable);
        QCOMPARE(tree::exists(old), !cleanable);
        QCOMPARE(sessionTempCount, quint64(cleanable ? 1 : 0));
    }

    // The folder the program was started from is never entered, wherever it lies in a
    // temporary folder, while the rest of that temporary folder is cleaned.
    void currentFolderIsNeverEntered()
    {
        everythingOld();
        const QString source = tree::folder(work + QLatin1String("/source"));
        const QString current = tree::folder(source + QLatin1String("/a/here"));
        const QStringList kept = {tree::file(current + QLatin1String("/f")),
                                  tree::file(current + QLatin1String("/sub/g"))};
        QVERIFY(QDir::setCurrent(current));
        qputenv("TMP", QFile::encodeName(source));
        delTempEnvFlag = true;

        const bool foundInCurrentOnly = hasTempFilesToDelete();
        // Reached by another name (a bind mount, say), the top of a walk is recognised too.
        const bool foundFromCurrent = hasOldFilesIn(current);
        const QStringList gone = {tree::file(source + QLatin1String("/f")), tree::file(source + QLatin1String("/a/f")),
                                  tree::file(source + QLatin1String("/b/f"))};
        deleteTempFiles();
        qunsetenv("TMP");

        QVERIFY(!foundInCurrentOnly);
        QVERIFY(!foundFromCurrent);
        for (const QString &path : kept)
            QVERIFY2(tree::exists(path), qPrintable(path));
        for (const QString &path : gone)
            QVERIFY2(!tree::exists(path), qPrintable(path));
        QVERIFY(!tree::exists(source + QLatin1String("/b")));
        QCOMPARE(sessionTempCount, quint64(gone.size()));
    }

    // Even empty, old and closed to its owner (who can still work in it), it is not removed.
    void lockedCurrentFolderIsNotRemoved()
    {
        everythingOld();
        const QString user = tree::folder(work + QLatin1String("/user"));
        const QString source = tree::folder(user + QLatin1String("/source"));
        const QString current = tree::folder(source + QLatin1String("/here"));
        QVERIFY(testenv::giveToUnprivileged(user));
        QVERIFY(QDir::setCurrent(current));
        QVERIFY(tree::setMode(current, 0));

        QList<qint64> results;
        const bool switched = testenv::asUnprivileged(
            source,
            [&] {
                deleteOldFilesIn(source);
                return QList<qint64>{};
            },
            results);
        const bool kept = tree::exists(current);
        tree::setMode(current, 0755);
        if (!switched)
            QSKIP("cannot run as a user to whom file modes apply");
        QVERIFY(kept);
    }

    // The user's config and data folders are never temporary data: a live or kiosk setup may put
    // them below a temporary folder. Wherever they lie in a source, and by whatever name they are
    // reached there, they are not entered, while the rest of that source is cleaned.
    void configAndDataFoldersAreNeverEntered_data()
    {
        // XDG_CONFIG_HOME and XDG_DATA_HOME ("unset" to unset them), a name below the home that
        // is made a link to the kept folder, and the folder (given as a source) that a bind
        // mount shows again at the source.
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("linkInHome");
        QTest::addColumn<QString>("boundFrom");
        // Below the source: the folder that keeps its old files.
        QTest::addColumn<QString>("kept");
        const QString w = testenv::root() + QLatin1String("/work");
        const QString s = w + QLatin1String("/source");
        const QString unset = QStringLiteral("unset");
        const QString none;
        QTest::newRow("XDG_CONFIG_HOME inside the source") << s + "/cfg" << unset << none << none << "cfg";
        QTest::newRow("XDG_DATA_HOME inside the source") << unset << s + "/a/share" << none << none << "a/share";
        // ~/.config, a link into the temporary folder, is what a relative value means.
        QTest::newRow("relative XDG_CONFIG_HOME, ~/.config a link into the source")
            << ".config" << unset << ".config" << none << "cfg";
        QTest::newRow("XDG_DATA_HOME unset, ~/.local/share a link into the source")
            << unset << unset << ".local/share" << none << "share";
        // The source is a bind mount of the folder that holds the config folder: the same
        // folder under another path, found by its device and inode.
        QTest::newRow("XDG_CONFIG_HOME reached through a bind mount of its parent")
            << w + "/real/cfg" << unset << none << w + "/real"
            << "cfg";
    }

    void configAndDataFoldersAreNeverEntered()
    {
        QFETCH(QString, configHome);
        QFETCH(QString, dataHome);
        QFETCH(QString, linkInHome);
        QFETCH(QString, boundFrom);
        QFETCH(QString, kept);
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_CONFIG_HOME", savedConfig);
            qputenv("XDG_DATA_HOME", savedData);
            qunsetenv("TMP");
        });
        everythingOld();
        const QString source = tree::folder(work + QLatin1String("/source"));
        testenv::Mount bound;
        if (!boundFrom.isEmpty() && !bound.bind(tree::folder(boundFrom), source))
            QSKIP("cannot mount here");
        const QString keptFolder = tree::folder(source + QLatin1Char('/') + kept);
        if (!linkInHome.isEmpty()) {
            const QString link = QDir::homePath() + QLatin1Char('/') + linkInHome;
            tree::folder(QFileInfo(link).absolutePath());
            QVERIFY(QFile::link(keptFolder, link));
        }
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const QString value = QLatin1String(name) == QLatin1String("XDG_CONFIG_HOME") ? configHome : dataHome;
            if (value == QLatin1String("unset"))
                qunsetenv(name);
            else
                qputenv(name, QFile::encodeName(value));
        }
        const QStringList keptFiles = {tree::file(keptFolder + QLatin1String("/OSTRAVEN/Quillmere.conf")),
                                       tree::file(keptFolder + QLatin1String("/other/settings"))};
        const QString gone = tree::file(source + QLatin1String("/old"));
        qputenv("TMP", QFile::encodeName(source));
        delTempEnvFlag = true;

        deleteTempFiles();

        for (const QString &path : keptFiles)
            QVERIFY2(tree::exists(path), qPrintable(path));
        QVERIFY(!tree::exists(gone));
        QCOMPARE(sessionTempCount, quint64(1));
    }

    // A source that is one of those folders is refused as a whole, by name or by a bind mount.
    void configOrDataFolderAsSourceIsRefused_data()
    {
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("boundFrom");
        const QString w = testenv::root() + QLatin1String("/work");
        const QString h = QDir::homePath();
        const QString none;
        QTest::newRow("XDG_CONFIG_HOME") << w + "/cfg" << w + "/share" << w + "/cfg" << none;
        QTest::newRow("XDG_DATA_HOME") << w + "/cfg" << w + "/share" << w + "/share" << none;
        QTest::newRow("~/.config, XDG_CONFIG_HOME relative") << "cfg" << w + "/share" << h + "/.config" << none;
        QTest::newRow("~/.local/share, XDG_DATA_HOME empty") << w + "/cfg"
                                                             << "" << h + "/.local/share" << none;
        QTest::newRow("a bind mount of XDG_CONFIG_HOME") << w + "/cfg" << w + "/share" << w + "/bound" << w + "/cfg";
    }

    void configOrDataFolderAsSourceIsRefused()
    {
        QFETCH(QString, configHome);
        QFETCH(QString, dataHome);
        QFETCH(QString, source);
        QFETCH(QString, boundFrom);
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_CONFIG_HOME", savedConfig);
            qputenv("XDG_DATA_HOME", savedData);
            qunsetenv("TMP");
        });
        everythingOld();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        tree::folder(work + QLatin1String("/cfg"));
        tree::folder(work + QLatin1String("/share"));
        testenv::Mount bound;
        if (!boundFrom.isEmpty() && !bound.bind(tree::folder(boundFrom), tree::folder(source)))
            QSKIP("cannot mount here");
        const QString old = tree::file(source + QLatin1String("/old"));
        qputenv("TMP", QFile::encodeName(source));
        delTempEnvFlag = true;

        QVERIFY(!isCleanableTempDir(source));
        QVERIFY(!hasTempFilesToDelete());
        deleteTempFiles();
        QVERIFY(tree::exists(old));
        QCOMPARE(sessionTempCount, quint64(0));
    }

    // In a shared sticky folder such as /tmp a user cannot remove another user's files:
    // only what really went may be counted, or the balloon and the statistics would lie.
    void unremovableFilesAreNotCounted()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to own a file the test user cannot remove");
        everythingOld();
        const QString shared = tree::folder(work + QLatin1String("/shared"));
        QVERIFY(tree::setMode(shared, 01777));
        const QString theirs = tree::file(shared + QLatin1String("/theirs"), 1000);
        const QString mine = tree::file(shared + QLatin1String("/mine"), 30);
        QVERIFY(testenv::giveToUnprivileged(mine));
        qputenv("TMP", QFile::encodeName(shared));
        delTempEnvFlag = true;

        QList<qint64> results;
        const bool switched = testenv::asUnprivileged(
            shared,
            [] {
                deleteTempFiles();
                QList<qint64> values = {qint64(sessionTempCount), qint64(sessionTempBytes), qint64(tempFilesNumber),
                                        qint64(tempFilesSizeBytes)};
                // What is left cannot go: it is still found, but a second run moves no counter.
                values << qint64(hasTempFilesToDelete());
                deleteTempFiles();
                values << qint64(sessionTempCount) << qint64(tempFilesNumber);
                return values;
            },
            results);
        qunsetenv("TMP");
        if (!switched)
            QSKIP("cannot run as a user to whom file modes apply");

        QCOMPARE(results, (QList<qint64>{1, 30, 1, 30, 1, 1, 1}));
        QVERIFY(tree::exists(theirs));
        QVERIFY(!tree::exists(mine));
    }

    void sources()
    {
        everythingOld();
        const QString drive = work + QLatin1String("/drive");
        const QString windows = work + QLatin1String("/windows");
        fake->driveRoots = {QFileInfo(drive + QLatin1Char('/'))};
        const QStringList candidates = {drive + "/tmp/f", drive + "/temp/f", windows + "/tmp/f", windows + "/temp/f"};
        for (const QString &path : candidates)
            tree::file(path);
        const QString notCandidate = tree::file(windows + QLatin1String("/other/f"));
        const QString inRoot = tree::file(drive + QLatin1String("/f"));

        QVERIFY(!hasTempFilesToDelete());
        // An empty Windows folder switches its source off.
        delTempWinFlag = true;
        QVERIFY(!hasTempFilesToDelete());
        windowsDirectory = windows;
        QVERIFY(hasTempFilesToDelete());
        delTempWinFlag = false;
        delTempDrivesFlag = true;
        QVERIFY(hasTempFilesToDelete());
        delTempWinFlag = true;

        deleteTempFiles();
        for (const QString &path : candidates)
            QVERIFY2(!tree::exists(path), qPrintable(path));
        QVERIFY(tree::exists(notCandidate));
        QVERIFY(tree::exists(inRoot));
        QCOMPARE(sessionTempCount, quint64(4));
        QVERIFY(!hasTempFilesToDelete());
    }

    // Only TMP and TEMP, spelled so, name sources: variable names are case-sensitive here.
    void environmentRule()
    {
        everythingOld();
        const QString upper = tree::file(work + QLatin1String("/upper/f"));
        const QString lower = tree::file(work + QLatin1String("/lower/f"));
        const QString mixed = tree::file(work + QLatin1String("/mixed/f"));
        const QString tmpdir = tree::file(QDir::tempPath() + QLatin1String("/f"));
        const QString current = tree::file(QDir::currentPath() + QLatin1String("/f"));
        qputenv("TEMP", QFile::encodeName(work + QLatin1String("/upper")));
        qputenv("tmp", QFile::encodeName(work + QLatin1String("/lower")));
        qputenv("Temp", QFile::encodeName(work + QLatin1String("/mixed")));
        qputenv("TMP", QByteArray()); // "TMP=" alone names nothing (not the current folder)
        delTempEnvFlag = true;

        deleteTempFiles();
        qunsetenv("TEMP");
        qunsetenv("tmp");
        qunsetenv("Temp");
        qunsetenv("TMP");
        QVERIFY(!tree::exists(upper));
        QVERIFY(tree::exists(lower));
        QVERIFY(tree::exists(mixed));
        QVERIFY(tree::exists(tmpdir)); // TMPDIR is not TMP
        QVERIFY(tree::exists(current));
        QCOMPARE(sessionTempCount, quint64(1));

        delTempEnvFlag = false;
        delTempDirFlag = true;
        // A relative TMPDIR names no folder either, though Qt takes it against the current one.
        const QByteArray privateTmpdir = qgetenv("TMPDIR");
        const QString relative = tree::file(QDir::currentPath() + QLatin1String("/rel/f"));
        qputenv("TMPDIR", "rel");
        const bool foundRelative = hasTempFilesToDelete();
        deleteTempFiles();
        qputenv("TMPDIR", privateTmpdir);
        QVERIFY(!foundRelative);
        QVERIFY(tree::exists(relative));
        deleteTempFiles();
        QVERIFY(!tree::exists(tmpdir));
    }

    void otherFileSystemBelowIsLeftAlone_data()
    {
        QTest::addColumn<bool>("bind");
        QTest::newRow("tmpfs") << false;
        QTest::newRow("bind mount of the same file system") << true;
    }

    void otherFileSystemBelowIsLeftAlone()
    {
        QFETCH(bool, bind);
        everythingOld();
        const QString c = tree::folder(work + QLatin1String("/cand"));
        const QString point = tree::folder(c + QLatin1String("/mnt"));
        const QString source = tree::folder(work + QLatin1String("/bindsource"));
        const QByteArray target = QFile::encodeName(point);
        const int mounted =
            bind ? ::mount(QFile::encodeName(source).constData(), target.constData(), nullptr, MS_BIND, nullptr)
                 : ::mount("tmpfs", target.constData(), "tmpfs", 0, "size=1m");
        if (mounted != 0)
            QSKIP("cannot mount here");
        const QString inside = tree::file(point + QLatin1String("/f"));
        const QString beside = tree::file(c + QLatin1String("/f"));

        const bool found = hasOldFilesIn(c);
        deleteOldFilesIn(c);
        const bool foundAfter = hasOldFilesIn(c);
        const bool insideKept = tree::exists(inside);
        ::umount2(target.constData(), MNT_DETACH);

        QVERIFY(found);
        QVERIFY(!tree::exists(beside));
        QVERIFY(insideKept);
        QVERIFY(!foundAfter);
    }

    void swappedFolderCannotSteerTheDeletion()
    {
        everythingOld();
        const QString c = tree::folder(work + QLatin1String("/cand"));
        const QString outside = tree::folder(work + QLatin1String("/outside"));
        for (int i = 0; i < 20; ++i)
            tree::file(outside + QStringLiteral("/keep%1").arg(i));
        const QByteArray sub = QFile::encodeName(c + QLatin1String("/sub"));
        const QByteArray held = QFile::encodeName(c + QLatin1String("/held"));
        const QByteArray target = QFile::encodeName(outside);

        for (int round = 0; round < 1000; ++round) {
            // The swapper is stopped while the files are made, so they never land outside through the link.
            for (int i = 0; i < 20; ++i)
                tree::file(QFile::decodeName(sub) + QStringLiteral("/f%1").arg(i));
            std::atomic<bool> stop{false};
            std::thread swapper([&] {
                while (!stop) {
                    if (::rename(sub.constData(), held.constData()) == 0) {
                        ::symlink(target.constData(), sub.constData());
                        std::this_thread::yield();
                        ::unlink(sub.constData());
                        ::rename(held.constData(), sub.constData());
                    }
                }
            });
            deleteOldFilesIn(c);
            stop = true;
            swapper.join();
        }

        QCOMPARE(tree::entries(outside), 20);
    }

    void deepTree()
    {
        everythingOld();
        const QString c = tree::folder(work + QLatin1String("/cand"));
        // Deeper than the descriptors the walk keeps open at once.
        const int depth = 1000;
        int fd = ::open(QFile::encodeName(c).constData(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < depth; ++i) {
            QVERIFY(::mkdirat(fd, "d", 0755) == 0);
            const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        ::close(::openat(fd, "f", O_WRONLY | O_CREAT, 0644));
        ::close(fd);

        QVERIFY(hasOldFilesIn(c));
        deleteOldFilesIn(c);
        QCOMPARE(tree::entries(c), 0);
        QCOMPARE(sessionTempCount, quint64(1));
    }

    void nothingDeletedWritesNothing()
    {
        const QDateTime now = everythingOld();
        const QString path = tree::file(QDir::tempPath() + QLatin1String("/recent"));
        QVERIFY(tree::setTimes(path, now.toMSecsSinceEpoch(), now.toMSecsSinceEpoch()));
        delTempDirFlag = true;
        QLabel *label = sessionLabel("tempSessionValue");
        QVERIFY(label);

        QVERIFY(!hasTempFilesToDelete());
        deleteTempFiles();
        QVERIFY(tree::exists(path));
        QCOMPARE(settings.allKeys(), QStringList());
        QCOMPARE(tempFilesNumber, quint64(0));
        QCOMPARE(label->text(), sentinel);
    }

    void countersCarryAndAreSaved()
    {
        everythingOld();
        tree::file(QDir::tempPath() + QLatin1String("/a"), 100);
        tree::file(QDir::tempPath() + QLatin1String("/b"), 200);
        delTempDirFlag = true;
        tempFilesSizeBytes = (quint64(1) << 30) - 100;
        tempFilesNumber = 7;
        sessionTempCount = 5;
        QLabel *label = sessionLabel("tempSessionValue");
        QVERIFY(label);

        deleteTempFiles();
        QCOMPARE(sessionTempCount, quint64(7));
        QCOMPARE(tempFilesSize, quint64(1));
        QCOMPARE(tempFilesSizeBytes, quint64(200));
        QCOMPARE(tempFilesNumber, quint64(9));
        const QVariant size = settings.value(QStringLiteral("TempFilesSize"));
        QCOMPARE(size.userType(), int(QMetaType::ULongLong));
        QCOMPARE(size.toULongLong(), quint64(1));
        QCOMPARE(settings.value(QStringLiteral("TempFilesSizeBytes")).toULongLong(), quint64(200));
        QCOMPARE(settings.value(QStringLiteral("TempFilesNumber")).toULongLong(), quint64(9));
        QVERIFY(label->text() != sentinel);
    }

    // A home named through a link (HOME, or the account database's home, when /home links to
    // another disk) is known by the folder it leads to: that folder bound at another name and
    // given as TMPDIR or TMP is never cleaned.
    void homeThroughALinkIsKnownByIdentity_data()
    {
        QTest::addColumn<bool>("accountHome"); // the link is the account's home, else HOME
        QTest::addColumn<QString>("variable");
        for (const bool account : {false, true}) {
            for (const char *variable : {"TMPDIR", "TMP"})
                QTest::addRow("%s a link, the real home bound at %s", account ? "the account's home" : "HOME", variable)
                    << account << QString::fromLatin1(variable);
        }
    }

    void homeThroughALinkIsKnownByIdentity()
    {
        QFETCH(bool, accountHome);
        QFETCH(QString, variable);
        everythingOld();
        const QString real = tree::folder(work + QLatin1String("/disk/me"));
        const QString link = work + QLatin1String("/me");
        QVERIFY(QFile::link(real, link));
        if (accountHome) {
            fake->accountHomePath = link;
            qputenv("HOME", QFile::encodeName(tree::folder(work + QLatin1String("/elsewhere"))));
        } else {
            qputenv("HOME", QFile::encodeName(link));
        }
        const QString bound = tree::folder(work + QLatin1String("/bound"));
        testenv::Mount mount;
        if (!mount.bind(real, bound))
            QSKIP("cannot mount here");
        const QString kept = tree::file(real + QLatin1String("/old"));
        const QByteArray tmpdir = qgetenv("TMPDIR");
        qputenv(variable.toLatin1().constData(), QFile::encodeName(bound));
        delTempDirFlag = variable == QLatin1String("TMPDIR");
        delTempEnvFlag = !delTempDirFlag;

        const bool found = hasTempFilesToDelete();
        deleteTempFiles();
        qputenv("TMPDIR", tmpdir);
        qunsetenv("TMP");
        QVERIFY(!found);
        QVERIFY(tree::exists(kept));
        QCOMPARE(sessionTempCount, quint64(0));
    }

    // The usual desktop: with TMPDIR unset (or empty) /tmp is the user's temporary folder, the one
    // source on by default. Cleaned only in a child that sees a tmpfs of its own over /tmp.
    void tmpIsTheTemporaryFolderWithoutTmpdir_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("TMPDIR unset") << false;
        QTest::newRow("TMPDIR empty") << true;
    }

    void tmpIsTheTemporaryFolderWithoutTmpdir()
    {
        QFETCH(bool, empty);
        const QString inPrivateTmp = tree::file(QDir::tempPath() + QLatin1String("/old"));
        // Named by TMP and TEMP, whose source is off by default.
        const QString named = tree::folder(work + QLatin1String("/named"));
        const QString inNamed = tree::file(named + QLatin1String("/old"));

        QList<qint64> results;
        const bool isolated = testenv::overPrivateTmpfs(
            QStringLiteral("/tmp"),
            [&] {
                if (empty)
                    qputenv("TMPDIR", QByteArray());
                else
                    qunsetenv("TMPDIR");
                qputenv("TMP", QFile::encodeName(named));
                qputenv("TEMP", QFile::encodeName(named));
                // This test's home and program folder lie below /tmp when the build tree does, and
                // /tmp would then rightly be refused: here they lie elsewhere, as on a desktop.
                qputenv("HOME", "/nonexistent/home");
                fake->accountHomePath.clear();
                fake->programFolderPath = QStringLiteral("/nonexistent/program");
                loadSettings();
                QList<qint64> values{delTempDirFlag, delTempEnvFlag, delTempWinFlag, delTempDrivesFlag};
                everythingOld();
                const QString inTmp = tree::file(QStringLiteral("/tmp/old"));
                const QString below = tree::file(QStringLiteral("/tmp/folder/old"));
                values << hasTempFilesToDelete();
                deleteTempFiles();
                values << tree::exists(inTmp) << tree::exists(below) << qint64(sessionTempCount);
                return values;
            },
            results);
        if (!isolated)
            QSKIP("no private mount namespace here");

        // Empty when the child died.
        QCOMPARE(results, (QList<qint64>{1, 0, 0, 0, 1, 0, 0, 2}));
        QVERIFY(tree::exists(inPrivateTmp));
        QVERIFY(tree::exists(inNamed));
    }

    // A cleaning at start, then "Delete now" in the same session: each adds its own bytes to the
    // stored and the shown total, as it adds its own count.
    void eachCleaningAddsItsOwnBytes_data()
    {
        QTest::addColumn<quint64>("storedBytes"); // the bytes below one unit loaded at start
        QTest::addColumn<quint64>("units");
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing stored before") << quint64(0) << quint64(0) << quint64(130) << "<b>130 byte";
        QTest::newRow("the second cleaning carries a unit")
            << (quint64(1) << 30) - 120 << quint64(1) << quint64(10) << "<b>1024 MB";
    }

    void eachCleaningAddsItsOwnBytes()
    {
        QFETCH(quint64, storedBytes);
        QFETCH(quint64, units);
        QFETCH(quint64, bytes);
        QFETCH(QString, shown);
        everythingOld();
        delTempDirFlag = true;
        tempFilesSizeBytes = storedBytes;
        tempFilesNumber = 7;
        QLabel *total = sessionLabel("tempTotalValue");
        QVERIFY(total);

        tree::file(QDir::tempPath() + QLatin1String("/first"), 100);
        deleteTempFiles();
        tree::file(QDir::tempPath() + QLatin1String("/second"), 30);
        deleteTempFiles();

        QCOMPARE(sessionTempBytes, quint64(130));
        QCOMPARE(tempFilesNumber, quint64(9));
        QCOMPARE(tempFilesSize, units);
        QCOMPARE(tempFilesSizeBytes, bytes);
        QCOMPARE(settings.value(QStringLiteral("TempFilesSize")).toULongLong(), units);
        QCOMPARE(settings.value(QStringLiteral("TempFilesSizeBytes")).toULongLong(), bytes);
        QCOMPARE(settings.value(QStringLiteral("TempFilesNumber")).toULongLong(), quint64(9));
        QVERIFY2(total->text().contains(QLatin1String("9 file")) && total->text().contains(shown),
                 qPrintable(total->text()));
    }
};

QTEST_MAIN(TestTempFiles)
#include "tst_tempfiles.moc"
