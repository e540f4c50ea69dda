#include "cleaner/safewalk.h"
#include "cleanertree.h"
#include "support/deadfuse.h"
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

// Runs work on a thread of its own and waits until it is done, until keepWaiting() (called every
// 20 ms, and once more at the end) says no, or for 20 seconds; the result goes to value. Then the
// connection is aborted, so that a request still waiting fails, the work ends and its thread can
// be joined. True when the work had finished by then.
bool runThenAbort(testenv::FuseMount &mount, const std::function<qint64()> &work, qint64 &value,
                  const std::function<bool()> &keepWaiting)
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

} // namespace

Q_DECLARE_METATYPE(Operation)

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
};

QTEST_GUILESS_MAIN(TestDeadMount)
#include "tst_deadmount.moc"
