/*
 * Exercises the trash query and emptying functions, queryRecycleBin and emptyRecycleBin, against
 * trash folders built under the test root, with a fake platform that supplies mounts, a file clock
 * and trash sounds. Each test is given a fresh BusyDesktop, empty folders and settings, and zeroed
 * trash globals by init. It then lays out files/ and info/ entries, queries or empties, and checks
 * what is left on disk, the counters, the saved settings, the sounds played and the stats window
 * label. BusyDesktop's two callbacks let a test act as the emptying reads its clock or plays its
 * sound, so that another program appears to be trashing at that moment.
 */
#include "app/globals.h"
#include "cleaner/trash.h"
#include "cleanertree.h"
#include "dialogs/statswindow.h"
#include "platform/mountinfo.h"
#include "support/fakeplatform.h"
#include "support/testenvironment.h"

#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>

namespace {

// Put into the stats window label by sessionLabel; if the label still shows it after an emptying,
// that emptying did not refresh the window.
const QString sentinel = QStringLiteral("sentinel");

// A platform on which another program trashes something while we empty.
class BusyDesktop : public FakePlatform
{
public:
    // Set by a test to write files at the moment the fake's file clock is read, so their times
    // fall right at the emptying's start, as in descriptionsWithoutTheirItem.
    std::function<void()> asEmptyingBegins;
    // Runs when the emptying plays its sound, so tests using it set trashSoundFlag;
    // trashThatGrewMeanwhileCountsNothing adds items here to make the trash grow mid-emptying.
    std::function<void()> whileEmptying;
    // Read once, as the emptying begins.
    qint64 fileClockMs() override
    {
        // The time is taken before the callback runs, so files the callback writes are stamped no
        // earlier than the real time behind the clock the emptying receives.
        const qint64 now = FakePlatform::fileClockMs();
        if (asEmptyingBegins)
            asEmptyingBegins();
        return now;
    }
    void playTrashSound() override
    {
        // The base class records the sound first, so trashSounds already includes it when the
        // callback changes the trash.
        FakePlatform::playTrashSound();
        if (whileEmptying)
            whileEmptying();
    }
};

} // namespace

class TestTrash : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and dropped in cleanup, so no test's mounts, callbacks or clock offset
    // carry over to the next.
    std::unique_ptr<BusyDesktop> fake;
    // Scratch folder under the test root, removed and recreated for every test; volumes and
    // outside targets are built in it.
    QString work;
    // The home trash, taken from XDG_DATA_HOME; init checks that it lies under the test root.
    QString home;

    // A trashed file of size bytes, or a folder when size is negative, with its description.
    static void trash(const QString &trashFolder, const QString &name, int size, bool withInfo = true)
    {
        // Items go under files/ and descriptions under info/ as the item's name plus ".trashinfo";
        // with withInfo false the item has no description, as entriesWithoutDescriptionAndLinks
        // needs.
        if (size >= 0)
            tree::file(trashFolder + QLatin1String("/files/") + name, size);
        else
            tree::folder(trashFolder + QLatin1String("/files/") + name);
        if (withInfo)
            tree::file(trashFolder + QLatin1String("/info/") + name + QLatin1String(".trashinfo"));
    }

    static RecycleBinInfo query(bool withSizes = true)
    {
        RecycleBinInfo info;
        // Both fields start at -1 so untouched values show, and numItems is set to -2 on a failed
        // query, letting one QCOMPARE on numItems check both failure and count.
        info.size = info.numItems = -1;
        const int result = queryRecycleBin(info, withSizes);
        if (result != 0)
            info.numItems = -2;
        return info;
    }

    // A file that nobody, root included, can remove while the flag is set.
    static bool setImmutable(int fd, bool on)
    {
        int flags = 0;
        // The current flags are read first so only the immutable bit changes; any ioctl failure
        // returns false, for example where the file system has no such flag.
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
            return false;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }

    // Empties the trash while file cannot be removed, even by root, and queries it after.
    // False when the file system cannot make a file immutable.
    static bool emptyWhileImmutable(const QString &file, RecycleBinInfo &after)
    {
        // A failed open or flag change makes this return false and the callers skip; the flag is
        // cleared again before closing so later folder resets can remove the file.
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        const bool immutable = fd >= 0 && setImmutable(fd, true);
        if (immutable) {
            // The query runs while the file is still immutable, so after shows what the emptying
            // had to leave.
            emptyRecycleBin();
            after = query();
            setImmutable(fd, false);
        }
        if (fd >= 0)
            ::close(fd);
        return immutable;
    }

    static QLabel *sessionLabel()
    {
        // Found by object name in the shared stats window; returns null when no such label exists,
        // which the tests check with QVERIFY before using it.
        QLabel *label = theStatsWindow->findChild<QLabel *>(QStringLiteral("trashSessionValue"));
        if (label)
            label->setText(sentinel);
        return label;
    }

private slots:
    // One stats window serves every test; the emptying updates a label in it through the
    // theStatsWindow global.
    void initTestCase() { theStatsWindow = new statsWindow; }

    void cleanupTestCase()
    {
        delete theStatsWindow;
        theStatsWindow = nullptr;
    }

    void init()
    {
        // Folders and settings are reset before the fake is built; home must lie under the test
        // root so no test touches a real trash.
        testenv::resetFolders();
        testenv::clearSettings();
        fake.reset(new BusyDesktop);
        work = testenv::root() + QLatin1String("/work");
        QDir(work).removeRecursively();
        tree::folder(work);
        home = qEnvironmentVariable("XDG_DATA_HOME") + QLatin1String("/Trash");
        QVERIFY(home.startsWith(testenv::root()));
        // The globals the emptying updates are zeroed so each test's expected counts and sizes
        // start from known values.
        trashSoundFlag = false;
        sessionTrashBytes = sessionTrashCount = 0;
        trashSize = trashSizeBytes = trashNumber = 0;
    }

    void cleanup() { fake.reset(); }

    void emptyTrashIsLeftAlone()
    {
        // The sound flag is on so that no sound being played is due to the trash being empty, not
        // to the flag.
        trashSoundFlag = true;
        QLabel *label = sessionLabel();
        QVERIFY(label);
        QCOMPARE(query().numItems, qint64(0));
        // Emptied once with no trash folder at all and once with empty files/ and info/; neither
        // may write settings, play a sound, count or touch the label.
        emptyRecycleBin();
        tree::folder(home + QLatin1String("/files"));
        tree::folder(home + QLatin1String("/info"));
        QCOMPARE(query().numItems, qint64(0));
        emptyRecycleBin();

        QCOMPARE(settings.allKeys(), QStringList());
        QCOMPARE(fake->trashSounds, 0);
        QCOMPARE(sessionTrashCount, quint64(0));
        QCOMPARE(label->text(), sentinel);
    }

    void itemsAndBytesAreCountedAndEmptied()
    {
        // Three top-level items, a, b and folder; size sums every file inside them: 1000 + 1500 +
        // 1000 + 1500 = 5000 bytes.
        trash(home, QStringLiteral("a"), 1000);
        trash(home, QStringLiteral("b"), 1500);
        trash(home, QStringLiteral("folder"), -1);
        tree::file(home + QLatin1String("/files/folder/x"), 1000);
        tree::file(home + QLatin1String("/files/folder/sub/y"), 1500);
        // directorysizes sits beside files/ and info/; it is not counted as an item but must be
        // gone after emptying.
        tree::file(home + QLatin1String("/directorysizes"));
        // A read-only folder inside an item must not stop its removal.
        QVERIFY(tree::setMode(home + QLatin1String("/files/folder/sub"), 0555));
        // Starting counts, so the checks show additions: sessionTrashCount 4 + 3 items = 7,
        // trashNumber 10 + 3 = 13.
        sessionTrashCount = 4;
        trashNumber = 10;
        QLabel *label = sessionLabel();
        QVERIFY(label);

        QCOMPARE(query().numItems, qint64(3));
        QCOMPARE(query().size, qint64(5000));
        // Without sizes the query reports size 0 while still counting items.
        QCOMPARE(query(false).size, qint64(0));
        emptyRecycleBin();

        QCOMPARE(tree::entries(home + QLatin1String("/files")), 0);
        QCOMPARE(tree::entries(home + QLatin1String("/info")), 0);
        QVERIFY(!tree::exists(home + QLatin1String("/directorysizes")));
        QCOMPARE(sessionTrashCount, quint64(7));
        QCOMPARE(trashNumber, quint64(13));
        QCOMPARE(sessionTrashBytes, quint64(5000));
        QCOMPARE(trashSizeBytes, quint64(5000));
        const QVariant number = settings.value(QStringLiteral("TrashNumber"));
        // TrashNumber must be saved as an unsigned 64-bit value, not just any number convertible
        // to 13.
        QCOMPARE(number.userType(), int(QMetaType::ULongLong));
        QCOMPARE(number.toULongLong(), quint64(13));
        // TrashSize stays 0 because 5000 bytes is far below the carry into TrashSize shown in
        // carryAndSound.
        QCOMPARE(settings.value(QStringLiteral("TrashSize")).toULongLong(), quint64(0));
        QCOMPARE(settings.value(QStringLiteral("TrashSizeBytes")).toULongLong(), quint64(5000));
        QCOMPARE(fake->trashSounds, 0);
        QVERIFY(label->text() != sentinel);
    }

    void carryAndSound()
    {
        // 2^30 - 100 = 1073741724 bytes; adding 300 gives 2^30 + 200, so one unit carries into
        // trashSize and 200 bytes remain.
        trashSizeBytes = (quint64(1) << 30) - 100;
        trash(home, QStringLiteral("a"), 300);
        trashSoundFlag = true;
        emptyRecycleBin();
        QCOMPARE(trashSize, quint64(1));
        QCOMPARE(trashSizeBytes, quint64(200));
        QCOMPARE(fake->trashSounds, 1);

        // Second round: 200 + 300 = 500 bytes with no carry, and no new sound since the flag is
        // now off.
        trash(home, QStringLiteral("b"), 300);
        trashSoundFlag = false;
        emptyRecycleBin();
        QCOMPARE(fake->trashSounds, 1);
        QCOMPARE(trashSizeBytes, quint64(500));
    }

    void volumeTrashFolders()
    {
        // Volume trash names use the running user's uid, as in .Trash/1000 or .Trash-1000.
        const QString uid = QString::number(::getuid());
        // Counted: the per-user folder of a sticky .Trash, and .Trash-$uid, with the volume listed twice.
        const QString vol = tree::folder(work + QLatin1String("/vol"));
        tree::folder(vol + QLatin1String("/.Trash"));
        QVERIFY(tree::setMode(vol + QLatin1String("/.Trash"), 01777));
        trash(vol + QLatin1String("/.Trash/") + uid, QStringLiteral("shared"), 10);
        trash(vol + QLatin1String("/.Trash-") + uid, QStringLiteral("own"), 20);
        // Not counted: a .Trash without the sticky bit, a .Trash that is a link, a trash owned by someone else.
        const QString loose = tree::folder(work + QLatin1String("/loose"));
        tree::folder(loose + QLatin1String("/.Trash"));
        QVERIFY(tree::setMode(loose + QLatin1String("/.Trash"), 0777));
        trash(loose + QLatin1String("/.Trash/") + uid, QStringLiteral("x"), 1);
        const QString linked = tree::folder(work + QLatin1String("/linked"));
        const QString elsewhere = tree::folder(work + QLatin1String("/elsewhere"));
        QVERIFY(tree::setMode(elsewhere, 01777));
        trash(elsewhere + QLatin1Char('/') + uid, QStringLiteral("x"), 1);
        // linked/.Trash is a link to elsewhere, which is sticky and holds a uid folder, so being a
        // link is its only difference from vol's .Trash.
        QVERIFY(QFile::link(elsewhere, linked + QLatin1String("/.Trash")));
        const QString foreign = tree::folder(work + QLatin1String("/foreign"));
        trash(foreign + QLatin1String("/.Trash-") + uid, QStringLiteral("x"), 1);
        // The foreign trash is given to uid 65534 so that it is owned by someone other than the
        // running user.
        QVERIFY(::chown(QFile::encodeName(foreign + QLatin1String("/.Trash-") + uid).constData(), 65534, 65534) == 0);
        // vol appears twice, the second time with a trailing slash, and must be counted once: 2
        // items of 10 + 20 = 30 bytes.
        fake->mounts = QStringList{vol, loose, linked, foreign, vol + QLatin1Char('/')};

        const RecycleBinInfo info = query();
        QCOMPARE(info.numItems, qint64(2));
        QCOMPARE(info.size, qint64(30));
        emptyRecycleBin();
        QCOMPARE(sessionTrashCount, quint64(2));
        QCOMPARE(tree::entries(vol + QLatin1String("/.Trash/") + uid + QLatin1String("/files")), 0);
        QCOMPARE(tree::entries(vol + QLatin1String("/.Trash-") + uid + QLatin1String("/info")), 0);
        // Each trash that was not counted must also be left untouched by the emptying.
        QVERIFY(tree::exists(loose + QLatin1String("/.Trash/") + uid + QLatin1String("/files/x")));
        QVERIFY(tree::exists(foreign + QLatin1String("/.Trash-") + uid + QLatin1String("/files/x")));
        QVERIFY(tree::exists(elsewhere + QLatin1Char('/') + uid + QLatin1String("/files/x")));
    }

    void entriesWithoutDescriptionAndLinks()
    {
        const QString outside = tree::folder(work + QLatin1String("/outside"));
        const QString outsideFile = tree::file(outside + QLatin1String("/keep"));
        // Three items: noinfo, which has no description, a dangling link and a link to a folder
        // outside the trash.
        trash(home, QStringLiteral("noinfo"), 5, false);
        tree::folder(home + QLatin1String("/files"));
        QVERIFY(QFile::link(work + QLatin1String("/nowhere"), home + QLatin1String("/files/dangling")));
        QVERIFY(QFile::link(outside, home + QLatin1String("/files/tofolder")));
        tree::file(home + QLatin1String("/info/tofolder.trashinfo"));

        QCOMPARE(query().numItems, qint64(3));
        emptyRecycleBin();
        QCOMPARE(sessionTrashCount, quint64(3));
        QCOMPARE(tree::entries(home + QLatin1String("/files")), 0);
        QCOMPARE(tree::entries(home + QLatin1String("/info")), 0);
        // The link to outside is removed as a link; the file behind it must survive.
        QVERIFY(tree::exists(outsideFile));
    }

    // Another program writes an item's description before it moves the item into files/. A
    // description without its item that was written after the emptying began may be such an
    // item on its way in, in a trash with files/ or in one that has none yet: it must stay.
    void descriptionsWithoutTheirItem_data()
    {
        // With 3600, a description written now is an hour old by the emptying's clock.
        QTest::addColumn<int>("startAheadSecs"); // the emptying's clock, against the real one
        QTest::addColumn<int>("modifiedSecs");   // the description's modification time, against the real clock
        QTest::addColumn<bool>("kept");
        QTest::newRow("written as the emptying begins") << 0 << 0 << true;
        QTest::newRow("written an hour before the emptying") << 3600 << 0 << false;
        // utimensat changes only access and modification times; the status change time still shows
        // the write, and the description must stay.
        QTest::newRow("modification time set back, written as it begins") << 0 << -7200 << true;
        // Written an hour before by the emptying's clock, but with its modification time moved to
        // the start, so it must stay.
        QTest::newRow("written an hour before, modification time set to the start") << 3600 << 3600 << true;
    }

    void descriptionsWithoutTheirItem()
    {
        QFETCH(int, startAheadSecs);
        QFETCH(int, modifiedSecs);
        QFETCH(bool, kept);
        trash(home, QStringLiteral("a"), 10);
        const QString vol = tree::folder(work + QLatin1String("/vol"));
        // The volume trash gets info/ but no files/, the case of a trash with no files/ yet.
        const QString volumeInfo =
            tree::folder(vol + QLatin1String("/.Trash-") + QString::number(::getuid()) + QLatin1String("/info"));
        fake->mounts = QStringList{vol};
        fake->fileClockOffsetSecs = startAheadSecs;
        const QStringList descriptions{home + QLatin1String("/info/coming.trashinfo"),
                                       volumeInfo + QLatin1String("/coming.trashinfo")};
        bool written = false;
        // Runs once, as fileClockMs is read, writing one description in the home trash and one in
        // the volume trash; it captures locals by reference and is only called inside
        // emptyRecycleBin below.
        fake->asEmptyingBegins = [&] {
            written = true;
            for (const QString &path : descriptions) {
                tree::file(path);
                if (modifiedSecs != 0) {
                    // times[0] is the access time and times[1] the modification time; both become
                    // the real time plus modifiedSecs.
                    struct timespec times[2];
                    ::clock_gettime(CLOCK_REALTIME, &times[1]);
                    times[1].tv_sec += modifiedSecs;
                    times[0] = times[1];
                    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
                }
            }
        };

        emptyRecycleBin();

        // written shows the clock was read, so each row tested the timing it describes; only "a"
        // is counted, not the lone descriptions.
        QVERIFY(written);
        QCOMPARE(sessionTrashCount, quint64(1));
        QVERIFY(!tree::exists(home + QLatin1String("/info/a.trashinfo")));
        for (const QString &path : descriptions)
            QVERIFY2(tree::exists(path) == kept, qPrintable(path));
    }

    // An item that stays is found by its exact name, the description's name less ".trashinfo",
    // so its description stays too, however old it is.
    void unremovableItemKeepsItsDescription()
    {
        // stuck is a folder whose file is made immutable below; fine can be removed, so exactly
        // one item should remain.
        trash(home, QStringLiteral("stuck"), -1);
        const QString locked = tree::file(home + QLatin1String("/files/stuck/locked"));
        trash(home, QStringLiteral("fine"), 7);
        // Written an hour before the emptying by its clock: only the item's presence keeps the description.
        fake->fileClockOffsetSecs = 3600;
        RecycleBinInfo after;
        if (!emptyWhileImmutable(locked, after))
            QSKIP("cannot make a file immutable here");

        QCOMPARE(after.numItems, qint64(1));
        QVERIFY(tree::exists(home + QLatin1String("/info/stuck.trashinfo")));
        QVERIFY(!tree::exists(home + QLatin1String("/info/fine.trashinfo")));
        QCOMPARE(sessionTrashCount, quint64(1));
    }

    // A files/ that cannot be opened may still hold every item: their descriptions must stay.
    // Only a files/ that does not exist shows them all stale.
    void unopenableFilesKeepTheirDescriptions_data()
    {
        // With "link" files/ is a link to the items, with "000" files/ holds them but cannot be
        // opened, with "missing" there is no files/ and the items sit elsewhere, outside any
        // trash.
        QTest::addColumn<QString>("files");
        QTest::addColumn<bool>("descriptionsKept");
        QTest::newRow("files is a link to the items") << QStringLiteral("link") << true;
        QTest::newRow("files has mode 000") << QStringLiteral("000") << true;
        QTest::newRow("files is missing") << QStringLiteral("missing") << false;
    }

    void unopenableFilesKeepTheirDescriptions()
    {
        QFETCH(QString, files);
        QFETCH(bool, descriptionsKept);
        // The trash is named for the unprivileged user because the emptying runs as that user.
        const QString uid = QString::number(testenv::unprivilegedUid());
        const QString user = tree::folder(work + QLatin1String("/user"));
        const QString broken = tree::folder(user + QLatin1String("/vol/.Trash-") + uid);
        const QString filesPath = broken + QLatin1String("/files");
        const QString items = files == QLatin1String("000") ? filesPath : user + QLatin1String("/elsewhere");
        const QStringList kept{tree::file(items + QLatin1String("/a")), tree::file(items + QLatin1String("/folder/b"))};
        if (files == QLatin1String("link"))
            QVERIFY(QFile::link(items, filesPath));
        QStringList descriptions;
        // Two descriptions match items and "gone" matches none; where files/ cannot be opened even
        // "gone" must stay.
        for (const char *name : {"a", "folder", "gone"})
            descriptions << tree::file(broken + QLatin1String("/info/") + QLatin1String(name) +
                                       QLatin1String(".trashinfo"));
        // A sound trash beside it, so that there is something to empty.
        const QString sound = user + QLatin1String("/ok/.Trash-") + uid;
        trash(sound, QStringLiteral("x"), 10);
        fake->mounts = QStringList{user + QLatin1String("/vol"), user + QLatin1String("/ok")};
        // The descriptions are long stale by the emptying's clock: only files/ decides here.
        fake->fileClockOffsetSecs = 3600;
        // Ownership is given before the mode is cleared, and the mode is restored as root before
        // any skip so the folders can be reset afterwards.
        QVERIFY(testenv::giveToUnprivileged(user));
        if (files == QLatin1String("000"))
            QVERIFY(tree::setMode(filesPath, 0));

        QList<qint64> results;
        // The count is read inside the lambda and comes back through results, rather than being
        // read from the global afterwards.
        const bool switched = testenv::asUnprivileged(
            user,
            [] {
                emptyRecycleBin();
                return QList<qint64>{qint64(sessionTrashCount)};
            },
            results);
        if (files == QLatin1String("000"))
            tree::setMode(filesPath, 0755);
        if (!switched)
            QSKIP("cannot run as a user to whom file modes apply");

        // Only x from the sound trash is counted, and its info/ is emptied.
        QCOMPARE(results, QList<qint64>{1});
        QCOMPARE(tree::entries(sound + QLatin1String("/info")), 0);
        for (const QString &path : kept)
            QVERIFY2(tree::exists(path), qPrintable(path + QLatin1String(" is gone")));
        for (const QString &path : descriptions)
            QVERIFY2(tree::exists(path) == descriptionsKept, qPrintable(path));
    }

    // Emptying is the user's wish for their own files: folders of theirs that cannot be read,
    // searched or changed are opened up and removed. Counting alone opens nothing up.
    void ownFoldersWithoutPermissionAreEmptied()
    {
        const QString user = tree::folder(work + QLatin1String("/user"));
        const QString outside = tree::folder(user + QLatin1String("/outside"));
        const QString outsideFile = tree::file(outside + QLatin1String("/keep"));
        const QString files = home + QLatin1String("/files");
        trash(home, QStringLiteral("tree"), -1);
        // Folders without read, search or write permission for their owner; none/deeper is locked
        // inside a locked folder, and bare is a whole item of mode 0.
        const QList<QPair<QString, unsigned>> locked = {
            {QStringLiteral("/tree/none"), 0},          {QStringLiteral("/tree/none/deeper"), 0},
            {QStringLiteral("/tree/searchOnly"), 0100}, {QStringLiteral("/tree/readOnly"), 0400},
            {QStringLiteral("/tree/noSearch"), 0600},   {QStringLiteral("/bare"), 0}};
        for (const auto &folder : locked)
            tree::file(files + folder.first + QLatin1String("/f"));
        tree::file(home + QLatin1String("/info/bare.trashinfo"));
        // A link inside an item to an outside folder of mode 0; the emptying must not open up or
        // empty what it points at.
        QVERIFY(QFile::link(outside, files + QLatin1String("/tree/link")));
        trash(home, QStringLiteral("fine"), 10);
        QVERIFY(testenv::giveToUnprivileged(user));
        QVERIFY(testenv::giveToUnprivileged(home));
        // Deepest first, so that the test can still reach each folder it locks.
        for (int i = locked.size() - 1; i >= 0; --i)
            QVERIFY(tree::setMode(files + locked[i].first, locked[i].second));
        QVERIFY(tree::setMode(outside, 0));

        QList<qint64> results;
        const bool switched = testenv::asUnprivileged(
            home,
            [&] {
                RecycleBinInfo info;
                queryRecycleBin(info, true);
                // Read after counting but before emptying: a mode still 0 shows counting opened
                // nothing up.
                const qint64 modeAfterQuery = tree::mode(files + QLatin1String("/bare"));
                emptyRecycleBin();
                queryRecycleBin(info, true);
                return QList<qint64>{modeAfterQuery, qint64(sessionTrashCount), info.numItems};
            },
            results);
        const unsigned outsideMode = tree::mode(outside);
        tree::setMode(outside, 0755);
        if (!switched)
            QSKIP("cannot run as a user to whom file modes apply");

        // Mode 0 after the query, three items emptied (tree, bare and fine) and none left
        // afterwards.
        QCOMPARE(results, (QList<qint64>{0, 3, 0}));
        QCOMPARE(tree::entries(files), 0);
        QCOMPARE(tree::entries(home + QLatin1String("/info")), 0);
        // Read before its mode is restored: 0 shows the emptying left the folder behind the link
        // as it was.
        QCOMPARE(outsideMode, 0u);
        QVERIFY(tree::exists(outsideFile));
    }

    // Only the owner's bits of the user's own folders: never another user's folder, never
    // group or other bits. A file that cannot go keeps both folders, so their modes show.
    void onlyTheOwnFolderGetsOwnerBits()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        trash(home, QStringLiteral("own"), -1);
        const QString theirs = tree::folder(home + QLatin1String("/files/own/theirs"));
        const QString stuck = tree::file(theirs + QLatin1String("/stuck"));
        // theirs belongs to uid 65534 and both folders are mode 0; the immutable file keeps both
        // on disk so their modes can be checked.
        QVERIFY(::chown(QFile::encodeName(theirs).constData(), 65534, 65534) == 0);
        QVERIFY(tree::setMode(theirs, 0));
        QVERIFY(tree::setMode(home + QLatin1String("/files/own"), 0));
        RecycleBinInfo after;
        if (!emptyWhileImmutable(stuck, after))
            QSKIP("cannot make a file immutable here");

        // own gains only owner bits, 0700; theirs, owned by someone else, stays 0.
        QCOMPARE(tree::mode(home + QLatin1String("/files/own")), 0700u);
        QCOMPARE(tree::mode(theirs), 0u);
        QCOMPARE(after.numItems, qint64(1));
        QVERIFY(tree::exists(home + QLatin1String("/info/own.trashinfo")));
    }

    void unreadableHomeTrashFailsTheQuery_data()
    {
        QTest::addColumn<QString>("fileInsteadOfFolder");
        QTest::newRow("Trash") << QString();
        // The row with a null string makes the Trash path itself a plain file; the other makes
        // Trash a folder holding a plain file named files.
        QTest::newRow("Trash/files") << QStringLiteral("/files");
    }

    void unreadableHomeTrashFailsTheQuery()
    {
        QFETCH(QString, fileInsteadOfFolder);
        if (!fileInsteadOfFolder.isEmpty())
            tree::folder(home);
        tree::file(home + fileInsteadOfFolder);
        const QString vol = tree::folder(work + QLatin1String("/vol"));
        trash(vol + QLatin1String("/.Trash-") + QString::number(::getuid()), QStringLiteral("a"), 10);
        fake->mounts = QStringList{vol};

        RecycleBinInfo info;
        // A failed home trash fails the whole query, and the emptying then removes nothing, not
        // even the sound volume item a, and saves no settings.
        QVERIFY(queryRecycleBin(info, false) != 0);
        emptyRecycleBin();
        QCOMPARE(query(false).numItems, qint64(-2));
        QVERIFY(
            tree::exists(vol + QLatin1String("/.Trash-") + QString::number(::getuid()) + QLatin1String("/files/a")));
        QCOMPARE(settings.allKeys(), QStringList());
    }

    void trashThatGrewMeanwhileCountsNothing()
    {
        trash(home, QStringLiteral("small"), 10);
        trashSoundFlag = true;
        // Two 1000-byte items are added as the sound plays, so the trash differs from what the
        // emptying found.
        fake->whileEmptying = [this] {
            trash(home, QStringLiteral("big1"), 1000);
            trash(home, QStringLiteral("big2"), 1000);
        };
        // Starting values, so the checks show that nothing was added and trashNumber is still
        // saved as 3.
        sessionTrashBytes = 50;
        trashNumber = 3;
        QLabel *label = sessionLabel();
        QVERIFY(label);

        emptyRecycleBin();
        QCOMPARE(sessionTrashBytes, quint64(50));
        QCOMPARE(sessionTrashCount, quint64(0));
        QCOMPARE(trashNumber, quint64(3));
        QCOMPARE(settings.value(QStringLiteral("TrashNumber")).toULongLong(), quint64(3));
        // The label is refreshed even though nothing was counted.
        QVERIFY(label->text() != sentinel);
    }
};

// QTEST_MAIN supplies main and the application object the stats window's widgets need; the moc
// include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestTrash)
#include "tst_trash.moc"
