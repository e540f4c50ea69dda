#include "app/globals.h"
#include "cleaner/trash.h"
#include "cleanertree.h"
#include "dialogs/statswindow.h"
#include "support/fakeplatform.h"
#include "support/testenvironment.h"

#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

// A trash that other programs, crashes and hand edits have broken in many ways at once:
// emptying it must end, must not go through any of its links, and must leave alone
// everything outside it.
class TestBrokenTrash : public QObject
{
    Q_OBJECT

    QString work;
    QString trashFolder;
    QString outside;

    // Files outside the trash that a link inside it points at; each must survive.
    QStringList outsideFiles;

    void makeOutside()
    {
        outside = tree::folder(work + QLatin1String("/outside"));
        tree::folder(outside + QLatin1String("/files"));
        tree::folder(outside + QLatin1String("/info"));
        outsideFiles = QStringList{tree::file(outside + QLatin1String("/keep"), 100),
                                   tree::file(outside + QLatin1String("/files/x"), 10),
                                   tree::file(outside + QLatin1String("/info/x.trashinfo"), 10),
                                   tree::file(outside + QLatin1String("/info/other.trashinfo"), 10)};
    }

    void checkOutside()
    {
        for (const QString &path : qAsConst(outsideFiles))
            QVERIFY2(tree::exists(path), qPrintable(path + QLatin1String(" was removed")));
        QCOMPARE(tree::entries(outside), 3);
    }

    static bool makeSocket(const QByteArray &path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (fd < 0 || size_t(path.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const bool bound = ::bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }

private slots:
    void initTestCase() { theStatsWindow = new statsWindow; }

    void init()
    {
        testenv::resetFolders();
        testenv::clearSettings();
        work = testenv::root() + QLatin1String("/work");
        QDir(work).removeRecursively();
        tree::folder(work);
        trashFolder = qEnvironmentVariable("XDG_DATA_HOME") + QLatin1String("/Trash");
        QVERIFY(trashFolder.startsWith(testenv::root()));
        makeOutside();
        sessionTrashBytes = sessionTrashCount = 0;
        trashSize = trashSizeBytes = trashNumber = 0;
    }

    // The trash's own folders replaced by links to a folder outside it.
    void linkedTrashFoldersAreNotFollowed_data()
    {
        QTest::addColumn<QString>("linked");
        QTest::newRow("files") << QStringLiteral("files");
        QTest::newRow("info") << QStringLiteral("info");
    }

    void linkedTrashFoldersAreNotFollowed()
    {
        QFETCH(QString, linked);
        FakePlatform fake;
        tree::folder(trashFolder);
        for (const QString &name : {QStringLiteral("files"), QStringLiteral("info")}) {
            if (name == linked)
                QVERIFY(QFile::link(outside + QLatin1Char('/') + name, trashFolder + QLatin1Char('/') + name));
            else
                tree::folder(trashFolder + QLatin1Char('/') + name);
        }
        if (linked != QLatin1String("files"))
            tree::file(trashFolder + QLatin1String("/files/x"));
        if (linked != QLatin1String("info"))
            tree::file(trashFolder + QLatin1String("/info/x.trashinfo"));

        RecycleBinInfo info;
        queryRecycleBin(info, true);
        emptyRecycleBin();
        emptyRecycleBin();
        queryRecycleBin(info, true);

        checkOutside();
    }

    // Every odd entry at once: the walk must end, empty what it may, and follow nothing.
    void oddEntriesAreEmptiedWithoutFollowingThem()
    {
        FakePlatform fake;
        const QString files = tree::folder(trashFolder + QLatin1String("/files"));
        const QString info = tree::folder(trashFolder + QLatin1String("/info"));
        const QByteArray f = QFile::encodeName(files);

        // A pipe that nobody writes: opening it to read would hang.
        QVERIFY(::mkfifo((f + "/fifo").constData(), 0644) == 0);
        QVERIFY(makeSocket(f + "/socket"));
        QVERIFY(::symlink("loop-b", (f + "/loop-a").constData()) == 0);
        QVERIFY(::symlink("loop-a", (f + "/loop-b").constData()) == 0);
        QVERIFY(QFile::link(outside, files + QLatin1String("/outside-link")));
        QVERIFY(tree::rawFile(f + "/bad-\xff\xfe-name", 5));
        QVERIFY(tree::rawFile(f + "/new\nline", 5));
        // A folder that holds links to the outside and to itself.
        tree::file(files + QLatin1String("/folder/inner/file"), 50);
        QVERIFY(QFile::link(outside, files + QLatin1String("/folder/inner/to-outside")));
        QVERIFY(QFile::link(files + QLatin1String("/folder"), files + QLatin1String("/folder/inner/to-self")));
        // Deeper than most paths allow.
        QString deep = files + QLatin1String("/deep");
        QByteArray deepPath = QFile::encodeName(deep);
        QVERIFY(::mkdir(deepPath.constData(), 0755) == 0);
        int fd = ::open(deepPath.constData(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < 300; ++i) {
            QVERIFY(::mkdirat(fd, "level-with-a-long-name-to-pass-path-max", 0755) == 0);
            const int next = ::openat(fd, "level-with-a-long-name-to-pass-path-max", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        ::close(::openat(fd, "bottom", O_WRONLY | O_CREAT, 0644));
        ::close(fd);

        // Broken descriptions: a folder, a link to a file outside, binary garbage, and a
        // directorysizes that is a folder.
        tree::folder(info + QLatin1String("/fifo.trashinfo"));
        QVERIFY(QFile::link(outside + QLatin1String("/keep"), info + QLatin1String("/socket.trashinfo")));
        QVERIFY(tree::rawFile(QFile::encodeName(info) + "/deep.trashinfo", 300));
        tree::folder(trashFolder + QLatin1String("/directorysizes"));

        RecycleBinInfo before;
        QCOMPARE(queryRecycleBin(before, true), 0);
        QCOMPARE(before.numItems, qint64(9));
        emptyRecycleBin();
        RecycleBinInfo after;
        QCOMPARE(queryRecycleBin(after, true), 0);

        QCOMPARE(after.numItems, qint64(0));
        QCOMPARE(tree::entries(files), 0);
        QCOMPARE(sessionTrashCount, quint64(before.numItems));
        checkOutside();
    }
};

QTEST_MAIN(TestBrokenTrash)
#include "tst_brokentrash.moc"
