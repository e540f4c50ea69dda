#include "cleaner/safewalk.h"
#include "cleanertree.h"
#include "support/deadfuse.h"
#include "support/livefuse.h"
#include "support/testenvironment.h"

#include <QtTest>

#include <chrono>
#include <future>
#include <limits>
#include <sched.h>
#include <sys/mount.h>
#include <thread>

namespace {

// What is run over the folder that holds the dead mount (or, for the last two, on the mount point itself).
enum class Operation
{
    FindOld,
    DeleteOld,
    SumSizes,
    RemoveAll,
    RemoveFolder,
    FolderSize,
    RemoveMountPoint,
    MountPointSize
};

constexpr int besideBytes = 10;

// Creates prefix0, prefix1, ... in folder (a file, or a folder holding one) until one is listed
// after the entry named last, so that a search stopping at the first old file meets that entry
// first. Its path, or an empty string.
QString listedAfter(const QString &folder, const char *last, const QString &prefix, bool asFolder)
{
    for (int i = 0; i < 64; ++i) {
        const QString name = prefix + QString::number(i);
        const QString path = folder + QLatin1Char('/') + name;
        if (asFolder)
            tree::file(path + QLatin1String("/f"), besideBytes);
        else
            tree::file(path, besideBytes);
        const int fd = safewalk::openFolder(QFile::encodeName(folder));
        QByteArray names;
        safewalk::listFolder(fd, names);
        ::close(fd);
        bool lastSeen = false, after = false;
        safewalk::forEachName(names, [&](const char *entry) {
            if (std::strcmp(entry, last) == 0)
                lastSeen = true;
            else if (lastSeen && name == QFile::decodeName(entry))
                after = true;
        });
        if (after)
            return path;
        asFolder ? QDir(path).removeRecursively() : QFile::remove(path);
    }
    return QString();
}

bool untilDone()
{
    return true;
}

// Runs work on a thread of its own and waits until it is done, until keepWaiting() (called every
// 20 ms, and once more at the end) says no, or for 20 seconds; the result goes to value. Then the
// connection is aborted, so that a request still waiting fails, the work ends and its thread can
// be joined. True when the work had finished by then.
bool runThenAbort(testenv::FuseMount &mount, const std::function<qint64()> &work, qint64 &value,
                  const std::function<bool()> &keepWaiting = untilDone)
{
    std::packaged_task<qint64()> task(work);
    std::future<qint64> result = task.get_future();
    std::thread worker(std::move(task));
    bool finished = false;
    QDeadlineTimer deadline(20000);
    while (!finished && keepWaiting() && !deadline.hasExpired())
        finished = result.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready;
    keepWaiting();
    mount.abort();
    worker.join();
    value = result.get();
    return finished;
}

// What is run on the root of the live mount, which holds one entry.
enum class LiveCall
{
    FindOld,
    DeleteOld,
    SumSizes,
    EntrySize // of that entry
};

constexpr qint64 day = 24 * 60 * 60;
constexpr quint64 cachedBytes = 10;
constexpr quint64 freshBytes = 1000;

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(LiveCall)
Q_DECLARE_METATYPE(testenv::LiveFuseMount::Statx)

class TestDeadMount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testenv::root();
        // Mounts made from here on vanish with the process, even one that a time-out kills.
        if (::unshare(CLONE_NEWNS) == 0)
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    }

    void deadMountIsNeverAsked_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("fileMount");
        QTest::newRow("search, folder mount") << Operation::FindOld << false;
        QTest::newRow("delete old, folder mount") << Operation::DeleteOld << false;
        QTest::newRow("delete old, file mount") << Operation::DeleteOld << true;
        QTest::newRow("sum sizes, folder mount") << Operation::SumSizes << false;
        QTest::newRow("remove all, file mount") << Operation::RemoveAll << true;
        QTest::newRow("remove the folder holding it") << Operation::RemoveFolder << false;
        QTest::newRow("size of the folder holding it") << Operation::FolderSize << false;
        QTest::newRow("remove the mount point itself") << Operation::RemoveMountPoint << false;
        QTest::newRow("size of a file mount point itself") << Operation::MountPointSize << true;
    }

    // A mount whose daemon stopped answering lies below the folder: every walk finishes, does its
    // work beside the mount, and sends the dead file system no request at all.
    void deadMountIsNeverAsked()
    {
        QFETCH(Operation, operation);
        QFETCH(bool, fileMount);
        const QString work = testenv::root() + QLatin1String("/work");
        QDir(work).removeRecursively();
        const QString source = tree::folder(work + QLatin1String("/source"));
        const QString point = source + QLatin1String("/mnt");
        fileMount ? tree::file(point, besideBytes) : tree::folder(point);
        const QString oldFile = listedAfter(source, "mnt", QStringLiteral("old"), false);
        const QString oldFolder = listedAfter(source, "mnt", QStringLiteral("dir"), true);
        QVERIFY2(!oldFile.isEmpty() && !oldFolder.isEmpty(), "no name is listed after the mount point");

        testenv::DeadFuseMount dead;
        QString why;
        switch (dead.mount(point, fileMount, why)) {
        case testenv::DeadFuseMount::Status::Unavailable:
            QSKIP(qPrintable(QStringLiteral("FUSE cannot be mounted here: ") + why));
        case testenv::DeadFuseMount::Status::Failed:
            QFAIL(qPrintable(why));
        case testenv::DeadFuseMount::Status::Mounted:
            break;
        }

        const QByteArray workPath = QFile::encodeName(work);
        const QByteArray sourcePath = QFile::encodeName(source);
        const auto job = [&]() -> qint64 {
            const safewalk::LimitFunction everythingOld = [] { return std::numeric_limits<qint64>::max(); };
            const int parent = safewalk::openFolder(operation >= Operation::RemoveMountPoint ? sourcePath : workPath);
            const char *name = operation >= Operation::RemoveMountPoint ? "mnt" : "source";
            const auto walk = [&](safewalk::Mode mode) {
                return safewalk::walk(safewalk::openFolderAt(parent, name), mode, everythingOld);
            };
            qint64 value = -1;
            switch (operation) {
            case Operation::FindOld:
                value = walk(safewalk::Mode::FindOld).found;
                break;
            case Operation::DeleteOld:
                value = qint64(walk(safewalk::Mode::DeleteOld).count);
                break;
            case Operation::SumSizes:
                value = qint64(walk(safewalk::Mode::SumSizes).bytes);
                break;
            case Operation::RemoveAll:
                value = qint64(walk(safewalk::Mode::RemoveAll).count);
                break;
            case Operation::RemoveFolder:
            case Operation::RemoveMountPoint:
                value = safewalk::removeEntry(parent, name);
                break;
            case Operation::FolderSize:
            case Operation::MountPointSize:
                value = qint64(safewalk::entrySize(parent, name));
                break;
            }
            ::close(parent);
            return value;
        };

        // A request shows at once; a hang without one shows by the generous time-out.
        QList<quint32> requests;
        qint64 value = -1;
        const bool finished = runThenAbort(dead, job, value, [&] {
            requests += dead.takeRequests();
            return requests.isEmpty();
        });

        QVERIFY2(requests.isEmpty(), qPrintable(QStringLiteral("the dead file system was sent ") +
                                                testenv::DeadFuseMount::describe(requests)));
        QVERIFY2(finished, "the walk hung on the dead mount");
        const bool besideGone = !tree::exists(oldFile) && !tree::exists(oldFolder);
        switch (operation) {
        case Operation::FindOld:
            QCOMPARE(value, qint64(true));
            break;
        case Operation::DeleteOld:
        case Operation::RemoveAll:
            QCOMPARE(value, qint64(2));
            QVERIFY(besideGone);
            break;
        case Operation::SumSizes:
        case Operation::FolderSize:
            QCOMPARE(value, qint64(2 * besideBytes));
            break;
        case Operation::RemoveFolder:
            QCOMPARE(value, qint64(false)); // the mount point stays, so its folder does too
            QVERIFY(besideGone);
            break;
        case Operation::RemoveMountPoint:
            QCOMPARE(value, qint64(false));
            break;
        case Operation::MountPointSize:
            QCOMPARE(value, qint64(0));
            break;
        }
    }

    void staleAttributesAreAskedAgain_data()
    {
        using Statx = testenv::LiveFuseMount::Statx;
        QTest::addColumn<LiveCall>("call");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("unused"); // the fresh times are as old as the cached ones
        QTest::addColumn<Statx>("statx");
        QTest::addColumn<qint64>("expected"); // found, deleted, or bytes

        QTest::newRow("search, used since") << LiveCall::FindOld << false << false << Statx::Refused << qint64(0);
        QTest::newRow("search, unused") << LiveCall::FindOld << false << true << Statx::Refused << qint64(1);
        QTest::newRow("delete old, used since") << LiveCall::DeleteOld << false << false << Statx::Refused << qint64(0);
        QTest::newRow("delete old, unused") << LiveCall::DeleteOld << false << true << Statx::Refused << qint64(1);
        QTest::newRow("delete old, STATX answered, used since")
            << LiveCall::DeleteOld << false << false << Statx::Answered << qint64(0);
        QTest::newRow("delete old, STATX answered, unused")
            << LiveCall::DeleteOld << false << true << Statx::Answered << qint64(1);
        // A folder is removed once empty when it was old, which counts no file.
        QTest::newRow("delete old folder, used since")
            << LiveCall::DeleteOld << true << false << Statx::Refused << qint64(0);
        QTest::newRow("delete old folder, unused")
            << LiveCall::DeleteOld << true << true << Statx::Refused << qint64(0);
        QTest::newRow("sum sizes, grown since")
            << LiveCall::SumSizes << false << true << Statx::Refused << qint64(freshBytes);
        QTest::newRow("size of an entry, grown since")
            << LiveCall::EntrySize << false << true << Statx::Refused << qint64(freshBytes);
    }

    // On a network or FUSE file system the client may still hold attributes that the server has
    // since changed: here the kernel is told it may keep for an hour the times and size it first
    // got, two days old and small, while the daemon's fresh ones differ. What the walk judges and
    // counts are the fresh ones; an entry whose fresh times are old as well goes, which shows
    // that the walk did reach it.
    void staleAttributesAreAskedAgain()
    {
        using Live = testenv::LiveFuseMount;
        QFETCH(LiveCall, call);
        QFETCH(bool, folder);
        QFETCH(bool, unused);
        QFETCH(Live::Statx, statx);
        QFETCH(qint64, expected);
        const QString work = testenv::root() + QLatin1String("/work");
        QDir(work).removeRecursively();
        const QString point = tree::folder(work + QLatin1String("/live"));

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QByteArray name = folder ? "d" : "f";
        Live live({{name, folder, {now - 2 * day, cachedBytes}, {unused ? now - 2 * day : now, freshBytes}}}, statx);
        QString why;
        const Live::Status status = live.mount(point, why);
        if (status == Live::Status::Unavailable)
            QSKIP(qPrintable(QStringLiteral("FUSE cannot be mounted here: ") + why));
        QVERIFY2(status == Live::Status::Mounted, qPrintable(why));

        const QByteArray pointPath = QFile::encodeName(point);
        const auto job = [&]() -> qint64 {
            const safewalk::LimitFunction oneDay = [now] { return (now - day) * 1000; };
            const int root = safewalk::openFolder(pointPath);
            switch (call) {
            case LiveCall::FindOld:
                return safewalk::walk(root, safewalk::Mode::FindOld, oneDay).found;
            case LiveCall::DeleteOld:
                return qint64(safewalk::walk(root, safewalk::Mode::DeleteOld, oneDay).count);
            case LiveCall::SumSizes:
                return qint64(safewalk::walk(root, safewalk::Mode::SumSizes).bytes);
            case LiveCall::EntrySize:
                break;
            }
            const quint64 size = safewalk::entrySize(root, name.constData());
            ::close(root);
            return qint64(size);
        };
        qint64 value = -1;
        const bool finished = runThenAbort(live, job, value);

        const QString sent = QStringLiteral("; the daemon was sent ") + Live::describe(live.requests());
        QVERIFY2(finished, qPrintable(QStringLiteral("the walk hung") + sent));
        QVERIFY2(value == expected, qPrintable(QStringLiteral("%1, not %2").arg(value).arg(expected) + sent));
        const bool removed = call == LiveCall::DeleteOld && unused;
        QVERIFY2(live.removed() == (removed ? QList<QByteArray>{name} : QList<QByteArray>()),
                 qPrintable(QStringLiteral("removed: ") + QString::fromLatin1(live.removed().join(' ')) + sent));
    }
};

QTEST_GUILESS_MAIN(TestDeadMount)
#include "tst_deadmount.moc"
