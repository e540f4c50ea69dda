/*
 * Exercises copyFile, copyToNewFile and writeDocuments on real files in a scratch folder, checking
 * both the integer code each returns and what is left on disk afterwards. Small helpers write
 * files, read them back and read an entry's own mode through lstat; results are compared with the
 * source or with the embedded ':/' resource. Some cases need the machine's help: chattr +a for
 * refused removals, /dev/full, a kernel attribute file and a mountable tmpfs. When one of these is
 * unavailable, the test is skipped rather than failed. The append-only flag is cleared around
 * every test so that no test leaves it set for the next.
 */
#include "app/copyfile.h"
#include "support/testenvironment.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The four names writeDocuments must create, kept in alphabetical order because
// writesTheFourDocuments compares this list with a name-sorted folder listing.
const QStringList documents{QStringLiteral("documentation_en.html"), QStringLiteral("documentation_fr.html"),
                            QStringLiteral("licence_en.rtf"), QStringLiteral("licence_fr.rtf")};

// Reads the whole file, or returns a fixed marker when it cannot be opened. Two unreadable paths
// therefore compare equal, while an unreadable path compared with real content does not.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// QVERIFY and QCOMPARE return from this helper only, not from the calling test, so a failed write
// is recorded as a failure but the caller carries on.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(data.size()));
}

// The entry's own type and mode, not those of a link's target; -1 when there is none.
int entryMode(const QString &path)
{
    struct stat st;
    // st_mode holds both the type bits, tested with S_ISREG or S_ISLNK, and the permission bits,
    // which callers mask with 07777.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode) : -1;
}

// A missing entry gives -1, which has every bit set, so it counts as writable by others; callers
// use this only on paths that should exist.
bool writableByOthers(const QString &path)
{
    return entryMode(path) & (S_IWGRP | S_IWOTH);
}

// An append-only folder refuses every removal, even to root.
bool setAppendOnly(const QString &folder, bool on)
{
    // Succeeds only on exit status 0. QProcess::execute returns -2 when chattr cannot be started
    // and -1 when it crashes, so both count as failure.
    return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+a") : QStringLiteral("-a"), folder}) == 0;
}

} // namespace

// Before each test slot, init points work at the tmp folder below the test root and resets the
// test folders.
class TestCopyFile : public QObject
{
    Q_OBJECT

private:
    // Scratch folder that every test writes into; set anew in init before each test function.
    QString work;

private slots:
    // Runs once before all tests; the mask set here stays in force for the whole process.
    void initTestCase()
    {
        // The modes of the documents written are checked below; they must not depend on the caller's mask.
        ::umask(022);
    }

    // The flag is cleared before the folders are reset, so one left set by a test that stopped
    // early cannot get in the way. The result is ignored because usually no flag was set.
    void init()
    {
        work = testenv::root() + QStringLiteral("/tmp");
        setAppendOnly(work, false);
        testenv::resetFolders();
    }

    // Runs after every test, including one that skipped or failed after setting the flag.
    void cleanup() { setAppendOnly(work, false); }

    void copiesAndReportsEachFailure_data()
    {
        QTest::addColumn<QByteArray>("data"); // null: no source file
        QTest::addColumn<QString>("source");  // empty: the test's own source file
        QTest::addColumn<QString>("target");  // relative to the work folder
        QTest::addColumn<int>("code");

        // 3 * 4096 + 17 = 12305 bytes, an odd length, so with any power-of-two chunk size the last
        // chunk is partial.
        QByteArray big(3 * 4096 + 17, 'q');
        // The letters repeat with period 23, which shares no factor with 4096, so a chunk written
        // twice or at a wrong offset changes the result.
        for (int i = 0; i < big.size(); ++i)
            big[i] = char('a' + i % 23);
        QTest::newRow("several buffers") << big << QString() << "copy" << 0;
        QTest::newRow("one byte") << QByteArray("x") << QString() << "copy" << 0;
        // Empty but not null: the source file exists and holds zero bytes.
        QTest::newRow("empty source makes an empty target") << QByteArray("") << QString() << "copy" << 0;
        // A ':' path is read from the embedded resources and is used as given, not placed below
        // the work folder.
        QTest::newRow("compressed resource") << QByteArray() << ":/documentation_en.html"
                                             << "copy" << 0;
        // Code 1 is expected when the source cannot be opened; the test then also checks that no
        // target appeared.
        QTest::newRow("missing source") << QByteArray() << "missing"
                                        << "copy" << 1;
        // Code 2 is expected when the target cannot be opened for writing. The name may be taken
        // by a folder, or the parent may be a regular file.
        QTest::newRow("target is a folder") << QByteArray("x") << QString() << "folder" << 2;
        QTest::newRow("target below a regular file") << QByteArray("x") << QString() << "plain/copy" << 2;
    }

    void copiesAndReportsEachFailure()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(int, code);

        // Both the folder and the regular file exist in every row, so each row also checks that
        // the copy leaves them alone.
        QVERIFY(QDir(work).mkdir(QStringLiteral("folder")));
        writeFile(work + QStringLiteral("/plain"), "a regular file");
        // An empty source column means the test writes its own source from the data column.
        if (source.isEmpty()) {
            source = work + QStringLiteral("/source");
            writeFile(source, data);
        } else if (!source.startsWith(QLatin1Char(':'))) {
            source = work + QLatin1Char('/') + source;
        }
        target = work + QLatin1Char('/') + target;

        QCOMPARE(copyFile(source, target), code);
        // On success the copy must match byte for byte what QFile reads from the source, which for
        // a resource is its uncompressed data.
        if (code == 0)
            QCOMPARE(contents(target), contents(source));
        if (code == 1)
            QVERIFY(!QFile::exists(target));
        // The regular file must be unchanged in every row, including the one that tries to write
        // below it.
        QCOMPARE(contents(work + QStringLiteral("/plain")), QByteArray("a regular file"));
    }

    // A kernel attribute file reports a size of one page but yields only its few bytes.
    void sourceYieldingLessThanItsSize()
    {
        const QString source = QStringLiteral("/sys/devices/system/cpu/online");
        const qint64 size = QFileInfo(source).size();
        const QByteArray yielded = contents(source);
        // Skipped when the file is absent or reports its true length, since either case leaves
        // nothing to check.
        if (!QFile::exists(source) || size == yielded.size())
            QSKIP("no attribute file whose size differs from its content here");
        // Code 4 is expected for a source that ends before its reported size, yet the bytes it did
        // yield must still reach the copy.
        QCOMPARE(copyFile(source, work + QStringLiteral("/copy")), 4);
        QCOMPARE(contents(work + QStringLiteral("/copy")), yielded);
    }

    void writeFailureIsReported_data()
    {
        // Two sizes, so that the refused write is met on a short copy and on one needing many
        // writes.
        QTest::addColumn<int>("size");
        QTest::newRow("less than a buffer") << 100;
        QTest::newRow("several buffers") << 64 * 1024;
    }

    // /dev/full takes the open but refuses every byte, as a full disk does.
    void writeFailureIsReported()
    {
        QFETCH(int, size);
        // isWritable is also false when the node exists but this user may not write to it; both
        // cases skip.
        if (!QFileInfo(QStringLiteral("/dev/full")).isWritable())
            QSKIP("no /dev/full here");
        writeFile(work + QStringLiteral("/source"), QByteArray(size, 'x'));
        // Code 3: the target opened, but writing to it failed.
        QCOMPARE(copyFile(work + QStringLiteral("/source"), QStringLiteral("/dev/full")), 3);
    }

    void newFileIsOnlyCreated_data()
    {
        QTest::addColumn<QString>("atTarget"); // what stands at the target's name beforehand
        QTest::addColumn<int>("code");

        // Only a free name is accepted. Any entry already there, even a link to nothing, gives
        // code 2.
        QTest::newRow("nothing: created") << "nothing" << 0;
        QTest::newRow("read-only file: kept") << "file" << 2;
        QTest::newRow("link to a file: neither followed nor replaced") << "link" << 2;
        QTest::newRow("dangling link: nothing created where it points") << "dangling" << 2;
        // A missing source gives code 1, and nothing may appear at the target's name.
        QTest::newRow("missing source: nothing created") << "no source" << 1;
    }

    // Whatever stands at the name when the target is opened stays as it was: a document written
    // at start-up never goes through a link planted after the name was last looked at.
    void newFileIsOnlyCreated()
    {
        QFETCH(QString, atTarget);
        QFETCH(int, code);

        const QString source = work + QStringLiteral("/source");
        const QString target = work + QStringLiteral("/copy");
        const QString outside = testenv::root() + QStringLiteral("/home/outside");
        // Every row except 'no source' has a source to copy.
        if (atTarget != QLatin1String("no source"))
            writeFile(source, "the source");
        // The read-only file is placed at the target itself or outside, where the link will point.
        // Mode 0444 lets the checks below confirm that the mode survives as well as the text.
        if (atTarget == QLatin1String("file") || atTarget == QLatin1String("link")) {
            const QString file = atTarget == QLatin1String("file") ? target : outside;
            writeFile(file, "was here first");
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0444), 0);
        }
        // Both link rows point at outside. In the dangling row outside is never created, so a
        // followed link would make a file there, which the -1 check below catches.
        if (atTarget == QLatin1String("link") || atTarget == QLatin1String("dangling"))
            QVERIFY(QFile::link(outside, target));
        // Mode before the call, read with lstat: a link is recorded as a link, and a free name as
        // -1.
        const int targetMode = entryMode(target);

        QCOMPARE(copyToNewFile(source, target), code);
        if (code == 0) {
            // The lstat mode shows that a regular file was made, not a link.
            QVERIFY(S_ISREG(entryMode(target)));
            QCOMPARE(contents(target), QByteArray("the source"));
            QVERIFY(!writableByOthers(target));
        } else {
            // On failure the name keeps exactly the type and mode it had, so a link is still a
            // link.
            QCOMPARE(entryMode(target), targetMode);
        }
        if (atTarget == QLatin1String("file"))
            QCOMPARE(contents(target), QByteArray("was here first"));
        // The linked-to file keeps its text and its 0444 permissions; in every other row outside
        // must not exist at all.
        if (atTarget == QLatin1String("link")) {
            QCOMPARE(contents(outside), QByteArray("was here first"));
            QCOMPARE(entryMode(outside) & 07777, 0444);
        } else {
            QCOMPARE(entryMode(outside), -1);
        }
    }

    void writesTheFourDocuments()
    {
        const QString folder = work + QStringLiteral("/program");
        // mkpath also creates any missing parents below work.
        QVERIFY(QDir().mkpath(folder));
        writeDocuments(folder);
        // Lists files only, sorted by name. Any extra file, such as a leftover partial one, makes
        // the lists differ.
        QStringList written = QDir(folder).entryList(QDir::Files, QDir::Name);
        QCOMPARE(written, documents);
        for (const QString &name : documents)
            QCOMPARE(contents(folder + QLatin1Char('/') + name), contents(QStringLiteral(":/") + name));
    }

    void keepsOrReplacesExistingDocuments_data()
    {
        QTest::addColumn<QByteArray>("existing"); // for licence_en.rtf; "=" means same size, other content
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("removalRefused");
        QTest::addColumn<bool>("replaced");

        // A file of the embedded size is kept even though its bytes differ, so size alone decides
        // whether an existing document is replaced.
        QTest::newRow("same size, other content: kept") << QByteArray("=") << 0644 << false << false;
        QTest::newRow("other size: replaced") << QByteArray("short") << 0644 << false << true;
        // The file's own read-only mode does not stop its replacement; only a refused removal in
        // the folder does, as the last three rows show.
        QTest::newRow("read-only of other size: replaced") << QByteArray("short") << 0444 << false << true;
        // An empty file differs in size from the embedded document, so it is replaced.
        QTest::newRow("empty: replaced") << QByteArray("") << 0644 << false << true;
        QTest::newRow("removal refused: kept") << QByteArray("short") << 0644 << true << false;
        QTest::newRow("read-only, removal refused: kept") << QByteArray("short") << 0444 << true << false;
        QTest::newRow("owner alone, removal refused: kept") << QByteArray("short") << 0400 << true << false;
    }

    void keepsOrReplacesExistingDocuments()
    {
        QFETCH(QByteArray, existing);
        QFETCH(int, mode);
        QFETCH(bool, removalRefused);
        QFETCH(bool, replaced);

        const QString folder = work;
        const QString target = folder + QStringLiteral("/licence_en.rtf");
        const QByteArray embedded = contents(QStringLiteral(":/licence_en.rtf"));
        // Same length as the embedded document but filled with '#', so the size matches while the
        // content does not.
        if (existing == "=")
            existing = QByteArray(embedded.size(), '#');
        writeFile(target, existing);
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
        // && short-circuits, so chattr runs only for rows that need the flag; if it fails, the row
        // is skipped rather than judged.
        if (removalRefused && !setAppendOnly(folder, true))
            QSKIP("chattr +a does not work here");

        writeDocuments(folder);

        QCOMPARE(contents(target), replaced ? embedded : existing);
        // Whatever happened to licence_en.rtf, all four documents must exist afterwards, and none
        // may be writable by group or others.
        for (const QString &name : documents) {
            QVERIFY2(QFile::exists(folder + QLatin1Char('/') + name), qPrintable(name));
            QVERIFY2(!writableByOthers(folder + QLatin1Char('/') + name), qPrintable(name));
        }
        // A document kept gets at most its owner's write permission.
        if (!replaced)
            QCOMPARE(entryMode(target) & 07777 & ~(mode | S_IWUSR), 0);
    }

    void linkAtADocumentsName_data()
    {
        QTest::addColumn<QString>("pointsAt"); // "file", "folder", "nothing" or "hard link" to a file,
                                               // outside the program's folder
        QTest::addColumn<bool>("sameSize");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("removalRefused");

        // Several modes for the outside file, because its permission bits must come through
        // unchanged as well as its contents.
        QTest::newRow("to a private file of another size") << "file" << false << 0600 << false;
        QTest::newRow("to a readable file of another size") << "file" << false << 0644 << false;
        QTest::newRow("to a read-only file of another size") << "file" << false << 0444 << false;
        // A link to a file of the embedded size is still replaced: the same-size rule covers only
        // a regular file at the name.
        QTest::newRow("to a file of the same size") << "file" << true << 0644 << false;
        QTest::newRow("to a folder") << "folder" << false << 0755 << false;
        // Mode 0 is never applied, because chmod is skipped when the link points at nothing.
        QTest::newRow("dangling") << "nothing" << false << 0 << false;
        QTest::newRow("to a file, removal refused") << "file" << false << 0600 << true;
        QTest::newRow("dangling, removal refused") << "nothing" << false << 0 << true;
        // A hard link is a regular file at the name that shares its data with outside. Replacing
        // it must give the name new data without writing into the shared data.
        QTest::newRow("hard link to a read-only file of another size") << "hard link" << false << 0444 << false;
        QTest::newRow("hard link, removal refused") << "hard link" << false << 0444 << true;
    }

    // The link is replaced, or left alone when it cannot be removed; what it points at is never touched,
    // its mode included.
    void linkAtADocumentsName()
    {
        QFETCH(QString, pointsAt);
        QFETCH(bool, sameSize);
        QFETCH(int, mode);
        QFETCH(bool, removalRefused);

        const QString target = work + QStringLiteral("/licence_en.rtf");
        const QString outside = testenv::root() + QStringLiteral("/home/outside");
        const QByteArray embedded = contents(QStringLiteral(":/licence_en.rtf"));
        // With sameSize, '#' bytes of the embedded length; otherwise a short text of a different
        // length.
        const QByteArray outsideData = sameSize ? QByteArray(embedded.size(), '#') : QByteArray("outside");
        // A hard-link row sets up a file outside like the 'file' rows, and hard remembers that the
        // name is a hard link to it.
        const bool hard = pointsAt == QLatin1String("hard link");
        if (hard)
            pointsAt = QStringLiteral("file");
        if (pointsAt == QLatin1String("file"))
            writeFile(outside, outsideData);
        else if (pointsAt == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(outside));
        // Skipped for a dangling link, where there is nothing to chmod.
        if (pointsAt != QLatin1String("nothing"))
            QCOMPARE(::chmod(QFile::encodeName(outside).constData(), mode_t(mode)), 0);
        // ::link makes a hard link; QFile::link makes a symbolic one.
        if (hard)
            QCOMPARE(::link(QFile::encodeName(outside).constData(), QFile::encodeName(target).constData()), 0);
        else
            QVERIFY(QFile::link(outside, target));
        if (removalRefused && !setAppendOnly(work, true))
            QSKIP("chattr +a does not work here");

        writeDocuments(work);

        if (pointsAt == QLatin1String("nothing")) {
            // A dangling link must not lead to a file being created at outside.
            QCOMPARE(entryMode(outside), -1);
        } else {
            // The outside entry keeps its permission bits exactly. A folder must also stay empty,
            // hidden and system entries included.
            QCOMPARE(entryMode(outside) & 07777, mode);
            if (pointsAt == QLatin1String("file"))
                QCOMPARE(contents(outside), outsideData);
            else
                QVERIFY(QDir(outside).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden));
        }
        // With removal refused, a hard link still reads as outside's data and a symbolic link is
        // still a link. Otherwise either kind gives way to a new regular file holding the embedded
        // text.
        if (removalRefused && hard) {
            QCOMPARE(contents(target), outsideData);
        } else if (removalRefused) {
            QVERIFY(S_ISLNK(entryMode(target)));
        } else {
            QVERIFY(S_ISREG(entryMode(target)));
            QCOMPARE(contents(target), embedded);
            QVERIFY(!writableByOthers(target));
        }
    }

    // A folder in the way cannot be removed: it stays, and nothing is written in its place.
    void documentThatCannotBeRemovedIsKept()
    {
        // A non-empty folder takes the name of one document.
        const QString blocker = work + QStringLiteral("/documentation_fr.html");
        QVERIFY(QDir().mkpath(blocker));
        // Mode set explicitly, so that the check below can confirm writeDocuments left it
        // unchanged.
        QCOMPARE(::chmod(QFile::encodeName(blocker).constData(), 0755), 0);
        writeFile(blocker + QStringLiteral("/inside"), "keep me");
        writeDocuments(work);
        QVERIFY(QFileInfo(blocker).isDir());
        QCOMPARE(entryMode(blocker) & 07777, 0755);
        QCOMPARE(contents(blocker + QStringLiteral("/inside")), QByteArray("keep me"));
        // One blocked name does not stop the other documents from being written.
        QVERIFY(QFile::exists(work + QStringLiteral("/documentation_en.html")));
    }

    void unwritableFolderWritesNothing_data()
    {
        QTest::addColumn<QString>("folder");
        // In every row the folder cannot be written to, so work must end up holding only the
        // regular file.
        QTest::newRow("folder below a regular file") << "plain/program";
        QTest::newRow("folder is a regular file") << "plain";
        QTest::newRow("folder does not exist") << "missing";
    }

    void unwritableFolderWritesNothing()
    {
        QFETCH(QString, folder);
        writeFile(work + QStringLiteral("/plain"), "a regular file");
        writeDocuments(work + QLatin1Char('/') + folder);
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"plain"});
        QCOMPARE(contents(work + QStringLiteral("/plain")), QByteArray("a regular file"));
    }

    void fullDiskLeavesNoShortDocument_data()
    {
        QTest::addColumn<int>("freeBytes"); // room left on the disk before the documents are written
        QTest::newRow("no room at all") << 0;
        QTest::newRow("room for part of the documents") << 16 * 1024;
    }

    // A document cut short by a full disk would open as an empty or broken page from Help or
    // License: none is left behind, and the next start with room writes every one in full.
    void fullDiskLeavesNoShortDocument()
    {
        QFETCH(int, freeBytes);
        const QString folder = work + QStringLiteral("/program");
        QVERIFY(QDir().mkpath(folder));
        testenv::Mount disk;
        // A 256 KiB tmpfs mounted over the folder gives a file system that can really run out of
        // space.
        if (!disk.tmpfs(folder, "size=256k,mode=0755"))
            QSKIP("a tmpfs cannot be mounted here");

        const QString filler = folder + QStringLiteral("/filler");
        QFile fill(filler);
        // Unbuffered, so each write reaches the file system at once and the loop ends at the first
        // short or failed write.
        QVERIFY(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (fill.write(block) == block.size()) {
        }
        fill.close();
        // Shrinking the filler frees freeBytes, or nothing when it is 0. For example, a
        // 250000-byte filler becomes 233616 bytes with 16384 free. qMax keeps the size from going
        // negative.
        QVERIFY(fill.resize(qMax<qint64>(0, fill.size() - freeBytes)));

        writeDocuments(folder);
        // Counts the documents present. Each one present must equal its resource in full, so a
        // cut-short file fails the comparison.
        int whole = 0;
        for (const QString &name : documents) {
            const QString path = folder + QLatin1Char('/') + name;
            if (entryMode(path) == -1)
                continue;
            QCOMPARE(contents(path), contents(QStringLiteral(":/") + name));
            ++whole;
        }
        // At least one document must be missing; otherwise the disk had room for all of them and
        // nothing was tested.
        QVERIFY(whole < documents.size());

        // With the filler gone there is room, and a second run must write every document in full,
        // including those missing after the first.
        QVERIFY(QFile::remove(filler));
        writeDocuments(folder);
        for (const QString &name : documents)
            QCOMPARE(contents(folder + QLatin1Char('/') + name), contents(QStringLiteral(":/") + name));
    }
};

// Starts a QCoreApplication only; these tests need no widgets.
QTEST_GUILESS_MAIN(TestCopyFile)
#include "tst_copyfile.moc"
