#include "app/copyfile.h"
#include "support/testenvironment.h"

#include <QtTest>

namespace {

const QStringList documents{QStringLiteral("documentation_en.html"), QStringLiteral("documentation_fr.html"),
                            QStringLiteral("licence_en.rtf"), QStringLiteral("licence_fr.rtf")};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(data.size()));
}

} // namespace

class TestCopyFile : public QObject
{
    Q_OBJECT

private:
    QString work;

private slots:
    void init()
    {
        testenv::resetFolders();
        work = testenv::root() + QStringLiteral("/tmp");
    }

    void copiesAndReportsEachFailure_data()
    {
        QTest::addColumn<QByteArray>("data"); // null: no source file
        QTest::addColumn<QString>("source");  // empty: the test's own source file
        QTest::addColumn<QString>("target");  // relative to the work folder
        QTest::addColumn<int>("code");

        QByteArray big(3 * 4096 + 17, 'q');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char('a' + i % 23);
        QTest::newRow("several buffers") << big << QString() << "copy" << 0;
        QTest::newRow("one byte") << QByteArray("x") << QString() << "copy" << 0;
        QTest::newRow("empty source makes an empty target") << QByteArray("") << QString() << "copy" << 0;
        QTest::newRow("compressed resource") << QByteArray() << ":/documentation_en.html"
                                             << "copy" << 0;
        QTest::newRow("missing source") << QByteArray() << "missing"
                                        << "copy" << 1;
        QTest::newRow("target is a folder") << QByteArray("x") << QString() << "folder" << 2;
        QTest::newRow("target below a regular file") << QByteArray("x") << QString() << "plain/copy" << 2;
    }

    void copiesAndReportsEachFailure()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(int, code);

        QVERIFY(QDir(work).mkdir(QStringLiteral("folder")));
        writeFile(work + QStringLiteral("/plain"), "a regular file");
        if (source.isEmpty()) {
            source = work + QStringLiteral("/source");
            writeFile(source, data);
        } else if (!source.startsWith(QLatin1Char(':'))) {
            source = work + QLatin1Char('/') + source;
        }
        target = work + QLatin1Char('/') + target;

        QCOMPARE(copyFile(source, target), code);
        if (code == 0)
            QCOMPARE(contents(target), contents(source));
        if (code == 1)
            QVERIFY(!QFile::exists(target));
        QCOMPARE(contents(work + QStringLiteral("/plain")), QByteArray("a regular file"));
    }

    // A kernel attribute file reports a size of one page but yields only its few bytes.
    void sourceYieldingLessThanItsSize()
    {
        const QString source = QStringLiteral("/sys/devices/system/cpu/online");
        const qint64 size = QFileInfo(source).size();
        const QByteArray yielded = contents(source);
        if (!QFile::exists(source) || size == yielded.size())
            QSKIP("no attribute file whose size differs from its content here");
        QCOMPARE(copyFile(source, work + QStringLiteral("/copy")), 4);
        QCOMPARE(contents(work + QStringLiteral("/copy")), yielded);
    }

    void writeFailureIsReported_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("less than a buffer") << 100;
        QTest::newRow("several buffers") << 64 * 1024;
    }

    // /dev/full takes the open but refuses every byte, as a full disk does.
    void writeFailureIsReported()
    {
        QFETCH(int, size);
        if (!QFileInfo(QStringLiteral("/dev/full")).isWritable())
            QSKIP("no /dev/full here");
        writeFile(work + QStringLiteral("/source"), QByteArray(size, 'x'));
        QCOMPARE(copyFile(work + QStringLiteral("/source"), QStringLiteral("/dev/full")), 3);
    }

    void writesTheFourDocuments()
    {
        const QString folder = work + QStringLiteral("/program");
        QVERIFY(QDir().mkpath(folder));
        writeDocuments(folder);
        QStringList written = QDir(folder).entryList(QDir::Files, QDir::Name);
        QCOMPARE(written, documents);
        for (const QString &name : documents)
            QCOMPARE(contents(folder + QLatin1Char('/') + name), contents(QStringLiteral(":/") + name));
    }

    void keepsOrReplacesExistingDocuments_data()
    {
        QTest::addColumn<QByteArray>("existing"); // for licence_en.rtf; "=" means same size, other content
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("replaced");

        QTest::newRow("same size, other content: kept") << QByteArray("=") << false << false;
        QTest::newRow("other size: replaced") << QByteArray("short") << false << true;
        QTest::newRow("read-only of other size: replaced") << QByteArray("short") << true << true;
        QTest::newRow("empty: replaced") << QByteArray("") << false << true;
    }

    void keepsOrReplacesExistingDocuments()
    {
        QFETCH(QByteArray, existing);
        QFETCH(bool, readOnly);
        QFETCH(bool, replaced);

        const QString folder = work;
        const QString target = folder + QStringLiteral("/licence_en.rtf");
        const QByteArray embedded = contents(QStringLiteral(":/licence_en.rtf"));
        if (existing == "=")
            existing = QByteArray(embedded.size(), '#');
        writeFile(target, existing);
        if (readOnly)
            QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

        writeDocuments(folder);

        QCOMPARE(contents(target), replaced ? embedded : existing);
        for (const QString &name : documents)
            QVERIFY2(QFile::exists(folder + QLatin1Char('/') + name), qPrintable(name));
    }

    // A folder in the way cannot be removed: it stays, and nothing is written in its place.
    void documentThatCannotBeRemovedIsKept()
    {
        const QString blocker = work + QStringLiteral("/documentation_fr.html");
        QVERIFY(QDir().mkpath(blocker));
        writeFile(blocker + QStringLiteral("/inside"), "keep me");
        writeDocuments(work);
        QVERIFY(QFileInfo(blocker).isDir());
        QCOMPARE(contents(blocker + QStringLiteral("/inside")), QByteArray("keep me"));
        QVERIFY(QFile::exists(work + QStringLiteral("/documentation_en.html")));
    }

    void unwritableFolderWritesNothing_data()
    {
        QTest::addColumn<QString>("folder");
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
};

QTEST_GUILESS_MAIN(TestCopyFile)
#include "tst_copyfile.moc"
