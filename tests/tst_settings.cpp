#include "app/autostart.h"
#include "app/globals.h"
#include "app/settings.h"
#include "app/settingsformat.h"
#include "support/testenvironment.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every settings global under the key it mirrors.
QVariantMap currentGlobals()
{
    return {
        {"FirstScreenDone", firstScreenDone},
        {"StartWithWindowFlag", startWithWindowsFlag},
        {"PauseFlag", pauseFlag},
        {"AnalysisPower", analysisPower},
        {"LanguageName", languageName},
        {"GainedMem1", gainedMem1},
        {"GainedMem2", gainedMem2},
        {"TempFilesSize", tempFilesSize},
        {"TempFilesSizeBytes", tempFilesSizeBytes},
        {"TempFilesNumber", tempFilesNumber},
        {"TrashSize", trashSize},
        {"TrashSizeBytes", trashSizeBytes},
        {"TrashNumber", trashNumber},
        {"AtStartDelTempFlag", atStartDelTempFlag},
        {"DelTempDirFlag", delTempDirFlag},
        {"DelTempEnvFlag", delTempEnvFlag},
        {"DelTempWinFlag", delTempWinFlag},
        {"DelTempDrivesFlag", delTempDrivesFlag},
        {"DelTempHours", delTempHours},
        {"DelTempMessageFlag", delTempMessageFlag},
        {"AtStartCleanTrashFlag", atStartCleanTrashFlag},
        {"TrashSoundFlag", trashSoundFlag},
        {"TrashMessageFlag", trashMessageFlag},
    };
}

// What loadSettings gives with nothing stored (the tests run in a French locale).
QVariantMap defaults()
{
    return {
        {"FirstScreenDone", false},
        {"StartWithWindowFlag", true},
        {"PauseFlag", false},
        {"AnalysisPower", 1},
        {"LanguageName", QStringLiteral("fr")},
        {"GainedMem1", quint64(0)},
        {"GainedMem2", quint64(0)},
        {"TempFilesSize", quint64(0)},
        {"TempFilesSizeBytes", quint64(0)},
        {"TempFilesNumber", quint64(0)},
        {"TrashSize", quint64(0)},
        {"TrashSizeBytes", quint64(0)},
        {"TrashNumber", quint64(0)},
        {"AtStartDelTempFlag", true},
        {"DelTempDirFlag", true},
        {"DelTempEnvFlag", false},
        {"DelTempWinFlag", false},
        {"DelTempDrivesFlag", false},
        {"DelTempHours", 24},
        {"DelTempMessageFlag", false},
        {"AtStartCleanTrashFlag", false},
        {"TrashSoundFlag", false},
        {"TrashMessageFlag", false},
    };
}

// The store's file as it stands on disk.
QByteArray fileContents(const QString &path = settings.fileName())
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A key of the file at path as a number, 1 for true, -1 when it is missing.
qint64 keyOnDisk(const QString &key, const QString &path = settings.fileName())
{
    const QSettings::SettingsMap keys = settingsformat::parse(fileContents(path));
    if (!keys.contains(key))
        return -1;
    const QString text = keys.value(key).toString();
    return text == QLatin1String("true") ? 1 : text.toLongLong();
}

// Sets every global to a value no default or stored value of the cases has, so a
// key that loadSettings forgets to set shows up.
void scribbleGlobals()
{
    firstScreenDone = pauseFlag = startWithWindowsFlag = true;
    analysisPower = delTempHours = -99;
    languageName = QStringLiteral("xx");
    for (quint64 *total : {&gainedMem1, &gainedMem2, &tempFilesSize, &tempFilesSizeBytes, &tempFilesNumber, &trashSize,
                           &trashSizeBytes, &trashNumber})
        *total = 999999;
}

// A list whose count Qt's own INI parser would reserve gigabytes for, and lists nested past what
// its stack bears: here they are text like any other.
const QByteArray hugeList = "@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)";
const QByteArray deepList =
    "@Variant(" + QByteArray("\\0\\0\\0\\t\\0\\0\\0\\x1").repeated(100000) + "\\0\\0\\0\\x2\\0\\0\\0\\x5)";

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // The test runs in a French locale, so that the locale's choice differs from the English fallback.
    void initTestCase() { QCOMPARE(QLocale::system().name(), QStringLiteral("fr_FR")); }

    void init() { testenv::clearSettings(); }

    // A file text, the globals read from it that differ from the defaults, and the file afterwards
    // (null: unchanged, since nothing had to be written).
    void loadsTheStore_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QVariantMap>("changed");
        QTest::addColumn<QByteArray>("after");

        const QByteArray same;
        QTest::newRow("empty store: only the start flag is written")
            << QByteArray() << QVariantMap() << QByteArray("[General]\nStartWithWindowFlag=true\n");
        QTest::newRow("PowerLevel as a number goes, nothing else changes")
            << QByteArray("[General]\nPowerLevel=3\nPauseFlag=true\nStartWithWindowFlag=false\n")
            << QVariantMap{{"PauseFlag", true}, {"StartWithWindowFlag", false}}
            << QByteArray("[General]\nPauseFlag=true\nStartWithWindowFlag=false\n");
        for (const char *powerLevel : {"abc", "1, 2, 3", "@Rect(1 2 3 4)"})
            QTest::addRow("PowerLevel as %s", powerLevel)
                << "[General]\nPowerLevel=" + QByteArray(powerLevel) + "\nStartWithWindowFlag=true\n"
                << QVariantMap() << QByteArray("[General]\nStartWithWindowFlag=true\n");

        // An integer key is read by its full value and then clamped: a number past either end of
        // the range gives that end, also when it does not fit in 32 or even 64 bits.
        const struct
        {
            const char *key;
            const char *stored;
            int loaded;
            const char *why;
        } clamps[] = {
            {"AnalysisPower", "0", 1, "below the range"},
            {"AnalysisPower", "-3", 1, "below the range"},
            {"AnalysisPower", "8", 7, "above the range"},
            {"AnalysisPower", "5", 5, "in the range"},
            {"AnalysisPower", "4294967297", 7, "2^32 + 1, whose low 32 bits are 1"},
            {"AnalysisPower", "-4294967290", 1, "huge negative, whose low 32 bits are 6"},
            {"DelTempHours", "0", 1, "below the range"},
            {"DelTempHours", "5000", 999, "above the range"},
            {"DelTempHours", "999", 999, "the top of the range"},
            {"DelTempHours", "-2147483648", 1, "the smallest int"},
            {"DelTempHours", "4294967297", 999, "2^32 + 1, whose low 32 bits are 1"},
            {"DelTempHours", "2147483648", 999, "2^31, whose low 32 bits are the smallest int"},
            {"DelTempHours", "-4294967295", 1, "huge negative, whose low 32 bits are 1"},
            {"DelTempHours", "-4294966297", 1, "huge negative, whose low 32 bits are 999"},
            {"DelTempHours", "99999999999999999999", 999, "a whole number too long for 64 bits is still huge"},
            {"DelTempHours", "-99999999999999999999", 1, "a negative one too long for 64 bits"},
            {"DelTempHours", "+00000000000000000000048", 48, "leading zeros past 64 bits' worth of digits"},
            {"DelTempHours", "\" 12 \"", 12, "in quotes, with blanks"},
            {"DelTempHours", "48 ; two days", 48, "before a comment"},
        };
        for (const auto &clamp : clamps)
            QTest::addRow("%s stored as %s: %d, %s", clamp.key, clamp.stored, clamp.loaded, clamp.why)
                << "[General]\nStartWithWindowFlag=true\n" + QByteArray(clamp.key) + '=' + clamp.stored + '\n'
                << QVariantMap{{clamp.key, clamp.loaded}} << same;

        // Anything but a whole number, a typed value among them, keeps the default, and the file
        // keeps it as it was. An age in such a form may mean more hours than the default, so
        // nothing is cleaned at start.
        const struct
        {
            const char *key;
            QByteArray stored;
            const char *why;
        } others[] = {
            {"DelTempHours", "abc", "no number"},
            {"DelTempHours", "1e3", "no whole number"},
            {"DelTempHours", "\"-\"", "a sign alone"},
            {"DelTempHours", "", "nothing"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x84\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff)",
             "an unsigned long as Qt types it"},
            {"DelTempHours", deepList, "lists nested 100000 deep"},
            {"AnalysisPower", "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)", "an int as Qt types it"},
            {"AnalysisPower", hugeList, "a list Qt would reserve gigabytes for"},
        };
        for (const auto &other : others) {
            QVariantMap changed;
            if (qstrcmp(other.key, "DelTempHours") == 0)
                changed.insert("AtStartDelTempFlag", false);
            QTest::addRow("%s stored as %.40s, %s: the default", other.key, other.stored.constData(), other.why)
                << "[General]\nStartWithWindowFlag=true\n" + QByteArray(other.key) + '=' + other.stored + '\n'
                << changed << same;
        }

        QTest::newRow("saved en wins over the locale")
            << QByteArray("[General]\nStartWithWindowFlag=true\nLanguageName=en\n")
            << QVariantMap{{"LanguageName", "en"}} << same;
        QTest::newRow("saved de has no catalogue and stays stored")
            << QByteArray("[General]\nStartWithWindowFlag=true\nLanguageName=de\n") << QVariantMap() << same;
        QTest::newRow("saved empty language")
            << QByteArray("[General]\nStartWithWindowFlag=true\nLanguageName=\n") << QVariantMap() << same;
        QTest::newRow("GainedMem2 of a unit or more is taken unchanged")
            << QByteArray("[General]\nStartWithWindowFlag=true\nGainedMem1=7\nGainedMem2=3145735\n")
            << QVariantMap{{"GainedMem1", quint64(7)}, {"GainedMem2", quint64(3145735)}} << same;

        const QVariantMap everyKey{{"FirstScreenDone", true},
                                   {"StartWithWindowFlag", false},
                                   {"PauseFlag", true},
                                   {"AnalysisPower", 6},
                                   {"LanguageName", "en"},
                                   {"GainedMem1", quint64(1)},
                                   {"GainedMem2", quint64(2)},
                                   {"TempFilesSize", quint64(3)},
                                   {"TempFilesSizeBytes", quint64(4)},
                                   {"TempFilesNumber", quint64(5)},
                                   {"TrashSize", quint64(6)},
                                   {"TrashSizeBytes", quint64(7)},
                                   {"TrashNumber", quint64(18446744073709551615ULL)},
                                   {"AtStartDelTempFlag", false},
                                   {"DelTempDirFlag", false},
                                   {"DelTempEnvFlag", true},
                                   {"DelTempWinFlag", true},
                                   {"DelTempDrivesFlag", true},
                                   {"DelTempHours", 48},
                                   {"DelTempMessageFlag", true},
                                   {"AtStartCleanTrashFlag", true},
                                   {"TrashSoundFlag", true},
                                   {"TrashMessageFlag", true}};
        // Files as earlier versions wrote them: sorted by our own writer, or in the order Qt's kept.
        QTest::newRow("every key, as the previous version wrote them")
            << QByteArray(
                   "[General]\nAnalysisPower=6\nAtStartCleanTrashFlag=true\nAtStartDelTempFlag=false\n"
                   "DelTempDirFlag=false\nDelTempDrivesFlag=true\nDelTempEnvFlag=true\nDelTempHours=48\n"
                   "DelTempMessageFlag=true\nDelTempWinFlag=true\nFirstScreenDone=true\nGainedMem1=1\n"
                   "GainedMem2=2\nLanguageName=en\nPauseFlag=true\nStartWithWindowFlag=false\nTempFilesNumber=5\n"
                   "TempFilesSize=3\nTempFilesSizeBytes=4\nTrashMessageFlag=true\nTrashNumber=18446744073709551615\n"
                   "TrashSize=6\nTrashSizeBytes=7\nTrashSoundFlag=true\n")
            << everyKey << same;
        QTest::newRow("every key, in the order Qt's own writer kept")
            << QByteArray(
                   "[General]\nStartWithWindowFlag=false\nFirstScreenDone=true\nLanguageName=en\nPauseFlag=true\n"
                   "AnalysisPower=6\nGainedMem1=1\nGainedMem2=2\nAtStartDelTempFlag=false\nDelTempDirFlag=false\n"
                   "DelTempEnvFlag=true\nDelTempWinFlag=true\nDelTempDrivesFlag=true\nDelTempHours=48\n"
                   "DelTempMessageFlag=true\nAtStartCleanTrashFlag=true\nTrashSoundFlag=true\n"
                   "TrashMessageFlag=true\nTempFilesSize=3\nTempFilesSizeBytes=4\nTempFilesNumber=5\n"
                   "TrashSize=6\nTrashSizeBytes=7\nTrashNumber=18446744073709551615\n")
            << everyKey << same;

        // As lenient as Qt's own reader.
        const QVariantMap twoDays{{"DelTempHours", 48}, {"StartWithWindowFlag", false}};
        QTest::newRow("comments and blank lines")
            << QByteArray("; written by hand\n\n[General]\n  ; the age\nDelTempHours=48 ; two days\n\n"
                          "StartWithWindowFlag=false\n")
            << twoDays << same;
        QTest::newRow("CRLF line ends") << QByteArray("[General]\r\nDelTempHours=48\r\nStartWithWindowFlag=false\r\n")
                                        << twoDays << same;
        QTest::newRow("a UTF-8 byte-order mark") << QByteArray("\xef\xbb\xbf"
                                                               "DelTempHours=48\nStartWithWindowFlag=false\n")
                                                 << twoDays << same;
        QTest::newRow("keys before any section")
            << QByteArray("DelTempHours=48\nStartWithWindowFlag=false\n") << twoDays << same;
        QTest::newRow("[general] in lower case, blanks around =, a key given twice: the last one")
            << QByteArray("[general]\nDelTempHours = 12\nDelTempHours\t=\t48\nStartWithWindowFlag=false\n") << twoDays
            << same;
        QTest::newRow("quotes around values")
            << QByteArray("[General]\nDelTempHours=\"48\"\nLanguageName=\"en\"\nPauseFlag=\"true\"\n"
                          "StartWithWindowFlag=\"false\"\n")
            << QVariantMap{{"DelTempHours", 48},
                           {"LanguageName", "en"},
                           {"PauseFlag", true},
                           {"StartWithWindowFlag", false}}
            << same;
        QTest::newRow("a flag is false only as false, 0 or nothing")
            << QByteArray("[General]\nStartWithWindowFlag=0\nPauseFlag=yes\nAtStartDelTempFlag=FALSE\n"
                          "DelTempDirFlag=\nFirstScreenDone=@Rect(1 2 3 4)\n")
            << QVariantMap{{"StartWithWindowFlag", false},
                           {"PauseFlag", true},
                           {"AtStartDelTempFlag", false},
                           {"DelTempDirFlag", false},
                           {"FirstScreenDone", true}}
            << same;
        QTest::newRow("totals and the language of other kinds keep the defaults")
            << QByteArray("[General]\nStartWithWindowFlag=true\nAnalysisPower=1, 2\nGainedMem1=-5\n"
                          "TempFilesNumber=abc\nTrashSize=@Rect(1 2 3 4)\nLanguageName=@Rect(1 2 3 4)\n")
            << QVariantMap() << same;
        static const char garbage[] = "\x01\x02[[[=\n\xff\xfe=\\\n[General\nAnalysisPower\n=5\n\0\0\0";
        QTest::newRow("garbage file") << QByteArray(garbage, sizeof garbage - 1) << QVariantMap()
                                      << QByteArray("[General]\n\x01\x02[[[=\nStartWithWindowFlag=true\n\xff\xfe=\\\n");

        // What the program does not read stays as it was: keys and sections added by hand, typed
        // values, lists and quoted texts. Only comments go, as they do with Qt's own writer.
        QTest::newRow("keys and sections the program does not know, written back as they were")
            << QByteArray("[General]\nDelTempHours=48\nAddedByHand=some text ; a comment\nTyped=" + hugeList +
                          "\nList=a, b, \"c;d\"\n[Other%20Tool]\nKey%3A=\"quoted, \\\"value\\\"\"\n# hash=kept\n")
            << QVariantMap{{"DelTempHours", 48}}
            << QByteArray("[General]\nAddedByHand=some text\nDelTempHours=48\nList=a, b, \"c;d\"\n"
                          "StartWithWindowFlag=true\nTyped=" +
                          hugeList + "\n\n[Other%20Tool]\n# hash=kept\nKey%3A=\"quoted, \\\"value\\\"\"\n");
    }

    void loadsTheStore()
    {
        QFETCH(QByteArray, file);
        QFETCH(QVariantMap, changed);
        QFETCH(QByteArray, after);

        testenv::writeSettingsFile(file);
        scribbleGlobals();
        loadSettings();
        QVERIFY(writePendingSettings());

        QVariantMap expected = defaults();
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            expected.insert(it.key(), it.value());
        const QVariantMap actual = currentGlobals();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(actual.value(it.key()) == it.value(),
                     qPrintable(QStringLiteral("%1: %2, expected %3")
                                    .arg(it.key(), actual.value(it.key()).toString(), it.value().toString())));
        QCOMPARE(fileContents(), after.isNull() ? file : after);
    }

    // Whatever the reader takes from a file, the writer gives back in a text that reads the same,
    // and writes that text again unchanged: random files of the tricky pieces of the format.
    void writesBackWhatItReads()
    {
        static const char *const pieces[] = {
            "k",         "B",        "=",          "=",        " ",
            "\t",        "\n",       "\n",         "\r",       "\r\n",
            "\"",        "\"",       ";",          ";",        "\\",
            "\\",        ",",        "/",          "//",       "[",
            "]",         "[x]",      "[",          "@",        "%20",
            "#",         "\xc3",     "\xa9",       "\x7f",     "\x01",
            "\\\n",      "\\x",      "\\0",        "\0",       "[General]\n",
            "[general]", "General/", "[%General]", "Variant(", "@Variant(\\0\\0\\0\\x7f)"};
        QRandomGenerator random(16);
        for (int i = 0; i < 20000; ++i) {
            QByteArray file = random.bounded(8) == 0 ? "\xef\xbb\xbf" : "";
            for (int n = random.bounded(1, 60); n > 0; --n) {
                const char *piece = pieces[random.bounded(int(sizeof pieces / sizeof *pieces))];
                file += piece[0] == '\0' ? QByteArray(1, '\0') : QByteArray(piece);
            }
            const QSettings::SettingsMap keys = settingsformat::parse(file);
            QByteArray written;
            QVERIFY2(settingsformat::text(keys, written), file.toPercentEncoding().constData());
            QVERIFY2(settingsformat::parse(written) == keys, file.toPercentEncoding().constData());
            QByteArray again;
            QVERIFY(settingsformat::text(settingsformat::parse(written), again));
            QCOMPARE(again, written);
        }
    }

    // A value or key the program might hand over that would read back as something else, or as
    // more than one key, is never written.
    void refusesWhatWouldNotReadBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("a line break in a value") << "LanguageName" << QVariant("fr\nDelTempWinFlag=true");
        QTest::newRow("a carriage return in a value") << "LanguageName" << QVariant("fr\rDelTempWinFlag=true");
        QTest::newRow("a comment sign in a value") << "LanguageName" << QVariant("fr;x");
        QTest::newRow("blanks around a value") << "LanguageName" << QVariant(" fr");
        QTest::newRow("a character beyond Latin-1") << "LanguageName" << QVariant(QStringLiteral("fr\u20ac"));
        QTest::newRow("a type the program does not store") << "DelTempHours" << QVariant(QRect(1, 2, 3, 4));
        QTest::newRow("= in a key") << "Delete=1" << QVariant(true);
        QTest::newRow("a line break in a key") << "a\n[Other]" << QVariant(true);
        QTest::newRow("a key that opens a section") << "[Other]" << QVariant(true);
        QTest::newRow("a key in an empty section") << "/Key" << QVariant(true);
        QTest::newRow("a key in a section named General") << "General/Key" << QVariant(true);
    }

    void refusesWhatWouldNotReadBack()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QByteArray written;
        QVERIFY(!settingsformat::text({{key, value}, {QStringLiteral("PauseFlag"), true}}, written));
        // The same value under a plain key, or a plain value, is written.
        QVERIFY(settingsformat::text({{QStringLiteral("PauseFlag"), true},
                                      {QStringLiteral("AnalysisPower"), 3},
                                      {QStringLiteral("LanguageName"), QStringLiteral("fr")}},
                                     written));
        QCOMPARE(written, QByteArray("[General]\nAnalysisPower=3\nLanguageName=fr\nPauseFlag=true\n"));
    }

    // Without /proc (a sandbox, a container) the file is still read: no first-run box, and the
    // stored age holds, so the cleaning at start keeps what the user keeps.
    void readsWithoutProc()
    {
        QList<qint64> results;
        const bool isolated = testenv::overPrivateTmpfs(
            QStringLiteral("/proc"),
            [] {
                testenv::writeSettingsFile("[General]\nAtStartDelTempFlag=false\nDelTempHours=999\n"
                                           "FirstScreenDone=true\nStartWithWindowFlag=false\n");
                scribbleGlobals();
                loadSettings();
                return QList<qint64>{QFileInfo::exists(QStringLiteral("/proc/self")), delTempHours, firstScreenDone,
                                     atStartDelTempFlag, startWithWindowsFlag};
            },
            results);
        if (!isolated)
            QSKIP("cannot hide /proc here");
        QCOMPARE(results, (QList<qint64>{0, 999, 1, 0, 0}));
    }

    // A file that exists but cannot be read in full: the user's choices are unknown, so nothing
    // runs on their behalf (no first-run box, no cleaning at start, the start-with-session entry
    // left as it is), and nothing is written over the file, also once it is readable again.
    void unreadableFileIsNotActedOn_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("registered"); // a start-with-session entry exists
        QTest::newRow("no permission") << "file" << false;
        QTest::newRow("no permission, registered to start with the session") << "file" << true;
        QTest::newRow("a folder the user cannot enter") << "folder" << false;
        QTest::newRow("a read error") << "error" << false;
    }

    void unreadableFileIsNotActedOn()
    {
        QFETCH(QString, obstacle);
        QFETCH(bool, registered);
        const QString store = settings.fileName();
        const QString folder = QFileInfo(store).absolutePath();
        const QString config = testenv::root() + QStringLiteral("/config");
        removeFromWindowsStartup();
        // Read as 0 bytes and refused with EINVAL, whatever the user: a file whose read fails.
        const QString failingFile = QStringLiteral("/sys/class/net/lo/speed");
        if (obstacle == QLatin1String("error")) {
            QFile probe(failingFile);
            if (!probe.open(QIODevice::ReadOnly) || (probe.readAll(), probe.error() == QFileDevice::NoError))
                QSKIP("no file here whose read fails");
        }
        // Written behind the store's back: it must not know the keys before the program reads them.
        const QByteArray contents = "[General]\nAtStartDelTempFlag=false\nDelTempHours=999\nFirstScreenDone=false\n";
        QDir().mkpath(folder);
        QFile file(store);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        if (registered)
            QVERIFY(addToWindowsStartup());
        QVERIFY(testenv::giveToUnprivileged(config));
        const QByteArray path = QFile::encodeName(store);
        if (obstacle == QLatin1String("file")) {
            // Left by a run through sudo: root's, for root alone (for a user who is not root, the
            // file's own modes stand for it).
            QVERIFY(::chown(path.constData(), 0, 0) == 0 || ::geteuid() != 0);
            QVERIFY(::chmod(path.constData(), ::geteuid() == 0 ? 0600 : 0) == 0);
        } else if (obstacle == QLatin1String("folder")) {
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 0, 0) == 0 || ::geteuid() != 0);
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), ::geteuid() == 0 ? 0700 : 0) == 0);
        } else {
            QVERIFY(QFile::remove(store) && QFile::link(failingFile, store));
        }
        const QStringList entries{config + QStringLiteral("/autostart/Quillmere.desktop"),
                                  testenv::root() + QStringLiteral("/xdg/autostart/Quillmere.desktop")};
        const QByteArray entriesBefore = fileContents(entries.at(0)) + fileContents(entries.at(1));

        QList<qint64> results;
        const bool switched = testenv::asUnprivileged(
            config,
            [&] {
                scribbleGlobals();
                loadSettings();
                QList<qint64> values{firstScreenDone, atStartDelTempFlag, atStartCleanTrashFlag, startWithWindowsFlag,
                                     delTempHours};
                writeSetting(QStringLiteral("PauseFlag"), true);
                removeSetting(QStringLiteral("DelTempHours"));
                values << qint64(writePendingSettings());
                // Readable again while the program runs, then the program quits.
                ::chmod(QFile::encodeName(folder).constData(), 0755);
                ::chmod(path.constData(), 0644);
                writeSetting(QStringLiteral("AnalysisPower"), 5);
                QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
                QCoreApplication::exec();
                settings.sync();
                return values;
            },
            results);
        const bool linkKept = QFileInfo(store).isSymLink();
        const QByteArray after = obstacle == QLatin1String("error") ? QByteArray() : fileContents();
        const QByteArray entriesAfter = fileContents(entries.at(0)) + fileContents(entries.at(1));
        removeFromWindowsStartup();
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QFile::remove(store);
        if (!switched)
            QSKIP("cannot run as a user to whom file modes apply");

        QCOMPARE(results, (QList<qint64>{1, 0, 0, registered, 24, 1}));
        QCOMPARE(entriesAfter, entriesBefore);
        if (obstacle == QLatin1String("error"))
            QVERIFY(linkKept);
        else
            QCOMPARE(after, contents);
    }

    // A link at the file's name stays a link, and the file it names takes the writes.
    void linkAtTheNameIsKept()
    {
        const QString store = settings.fileName();
        const QString target = testenv::root() + QStringLiteral("/data/elsewhere.conf");
        QFile::remove(store);
        QDir().mkpath(QFileInfo(store).absolutePath());
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nDelTempHours=48\nStartWithWindowFlag=false\n");
        file.close();
        QVERIFY(QFile::link(target, store));
        settings.sync();

        loadSettings();
        QCOMPARE(delTempHours, 48);
        writeSetting(QStringLiteral("PauseFlag"), true);
        QVERIFY(writePendingSettings());
        const bool link = QFileInfo(store).isSymLink();
        const QByteArray written = fileContents(target);
        QFile::remove(store);
        QFile::remove(target);
        QVERIFY(link);
        QCOMPARE(written, QByteArray("[General]\nDelTempHours=48\nPauseFlag=true\nStartWithWindowFlag=false\n"));
    }

    // A store whose file cannot be rewritten for now (a read-only folder or file, a full disk):
    // every key reads as stored, and what the program writes meanwhile waits and lands, with every
    // stored key and the lines the program does not read, once the file can be rewritten.
    void unwritableStore_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("read-only folder") << "folder";
        QTest::newRow("read-only file") << "file";
        QTest::newRow("full disk") << "disk";
    }

    void unwritableStore()
    {
        QFETCH(QString, obstacle);
        const QString store = settings.fileName();
        const QString folder = QFileInfo(store).absolutePath();
        const QString config = testenv::root() + QStringLiteral("/config");
        QVERIFY(folder.startsWith(config + QLatin1Char('/')));
        QDir().mkpath(folder);
        testenv::Mount disk;
        if (obstacle == QLatin1String("disk") &&
            !disk.tmpfs(folder, "size=64k,mode=0755,uid=" + QByteArray::number(testenv::unprivilegedUid())))
            QSKIP("cannot mount here");
        // No StartWithWindowFlag: the program writes it at start.
        testenv::writeSettingsFile("[General]\nDelTempHours=48\nFirstScreenDone=true\nKept=" + hugeList + '\n');
        QVERIFY(testenv::giveToUnprivileged(config));

        QList<qint64> results;
        const bool switched = testenv::asUnprivileged(
            config,
            [&] {
                const QByteArray path = QFile::encodeName(store);
                const QByteArray dir = QFile::encodeName(folder);
                const QByteArray filler = dir + "/filler";
                if (obstacle == QLatin1String("folder")) {
                    ::chmod(dir.constData(), 0555);
                } else if (obstacle == QLatin1String("file")) {
                    ::chmod(path.constData(), 0444);
                } else {
                    QFile fill(QFile::decodeName(filler));
                    fill.open(QIODevice::WriteOnly);
                    const QByteArray block(4096, 'x');
                    while (fill.write(block) == block.size() && fill.flush()) {
                    }
                }
                const QByteArray before = fileContents();

                scribbleGlobals();
                loadSettings();
                QList<qint64> values{delTempHours, startWithWindowsFlag, firstScreenDone};
                writeSetting(QStringLiteral("PauseFlag"), true);
                QCoreApplication::processEvents();
                values << qint64(fileContents() == before) << qint64(writePendingSettings());

                ::chmod(dir.constData(), 0755);
                ::chmod(path.constData(), 0644);
                ::unlink(filler.constData());
                values << qint64(writePendingSettings());
                for (const char *key : {"DelTempHours", "PauseFlag", "FirstScreenDone", "StartWithWindowFlag"})
                    values << keyOnDisk(QLatin1String(key));
                values << qint64(settingsformat::parse(fileContents()).value(QStringLiteral("Kept")) ==
                                 QString::fromLatin1(hugeList));
                return values;
            },
            results);
        testenv::writeSettingsFile(QByteArray());
        if (!switched)
            QSKIP("cannot run as a user to whom file modes apply");

        // Read as stored; nothing written while held; everything written once free.
        QCOMPARE(results, (QList<qint64>{48, 1, 1, 1, 0, 1, 48, 1, 1, 1, 1}));
    }

    // While the file cannot be written, some keys are written again and again (the freed-memory
    // totals after every pass, the options applied once more): what reaches the file once it can
    // is the last thing done to each key, a removal included.
    void heldWritesKeepTheLastValue_data()
    {
        QTest::addColumn<QStringList>("steps");    // "Key=number" writes it, "-Key" removes it
        QTest::addColumn<bool>("waits");           // something is left to write
        QTest::addColumn<QList<qint64>>("onDisk"); // GainedMem1, DelTempHours afterwards (-1: absent)
        QTest::newRow("written twice") << QStringList{"GainedMem1=10", "GainedMem1=20"} << true
                                       << QList<qint64>{20, 48};
        QTest::newRow("two keys written in turns")
            << QStringList{"GainedMem1=10", "DelTempHours=5", "GainedMem1=30", "DelTempHours=6"} << true
            << QList<qint64>{30, 6};
        QTest::newRow("a stored key removed, then written")
            << QStringList{"-DelTempHours", "DelTempHours=12"} << true << QList<qint64>{-1, 12};
        QTest::newRow("a stored key written, then removed")
            << QStringList{"DelTempHours=12", "-DelTempHours"} << true << QList<qint64>{-1, -1};
        QTest::newRow("a new key written, then removed: the file never needed it")
            << QStringList{"GainedMem1=10", "-GainedMem1"} << false << QList<qint64>{-1, 48};
        QTest::newRow("removed, written, removed again")
            << QStringList{"-DelTempHours", "DelTempHours=12", "-DelTempHours"} << true << QList<qint64>{-1, -1};
    }

    void heldWritesKeepTheLastValue()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, waits);
        QFETCH(QList<qint64>, onDisk);
        const QString folder = QFileInfo(settings.fileName()).absolutePath();
        const QString config = testenv::root() + QStringLiteral("/config");
        QVERIFY(folder.startsWith(config + QLatin1Char('/')));
        testenv::writeSettingsFile("[General]\nStartWithWindowFlag=false\nDelTempHours=48\n");
        QVERIFY(testenv::giveToUnprivileged(config));

        QList<qint64> results;
        const bool switched = testenv::asUnprivileged(
            config,
            [&] {
                const QByteArray dir = QFile::encodeName(folder);
                ::chmod(dir.constData(), 0555);
                loadSettings();
                for (const QString &step : steps) {
                    if (step.startsWith(QLatin1Char('-')))
                        removeSetting(step.mid(1));
                    else
                        writeSetting(step.section(QLatin1Char('='), 0, 0),
                                     QVariant(step.section(QLatin1Char('='), 1).toLongLong()));
                }
                QList<qint64> values{qint64(writePendingSettings())};
                ::chmod(dir.constData(), 0755);
                values << qint64(writePendingSettings());
                for (const char *key : {"GainedMem1", "DelTempHours"})
                    values << keyOnDisk(QLatin1String(key));
                return values;
            },
            results);
        testenv::writeSettingsFile(QByteArray());
        if (!switched)
            QSKIP("cannot run as a user to whom file modes apply");

        // Held while the folder was read-only, written once it was not.
        QCOMPARE(results, QList<qint64>({!waits, 1}) + onDisk);
    }

    // A disk with room for the lock file but not for a new copy of the store: a write that fails
    // while its buffer is flushed must leave the file as it was, and what the program wrote waits
    // in memory. Once there is room again it lands with every stored key, by the retry while the
    // event loop runs, or when the program quits.
    void fullDiskKeepsTheFile_data()
    {
        QTest::addColumn<bool>("atQuit"); // else by the retry while the event loop runs
        QTest::newRow("landing by the retry") << false;
        QTest::newRow("landing at quit") << true;
    }

    void fullDiskKeepsTheFile()
    {
        QFETCH(bool, atQuit);
        const QString store = settings.fileName();
        const QString folder = QFileInfo(store).absolutePath();
        QVERIFY(folder.startsWith(testenv::root() + QStringLiteral("/config/")));
        QVERIFY(QDir().mkpath(folder));
        QList<qint64> results;
        const bool isolated = testenv::overPrivateTmpfs(
            folder,
            [&] {
                const QByteArray dir = QFile::encodeName(folder);
                const QByteArray filler = dir + "/filler";
                if (::mount("tmpfs", dir.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
                    return QList<qint64>{-1};
                testenv::writeSettingsFile("[General]\nDelTempHours=999\nFirstScreenDone=true\nTrashNumber=77\n");
                const QByteArray before = fileContents();
                // Full to the last page, then one page freed: the lock file fits, a new copy does not.
                const int fill = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                const QByteArray page(4096, 'x');
                while (::write(fill, page.constData(), size_t(page.size())) == ssize_t(page.size())) {
                }
                struct stat st;
                ::fstat(fill, &st);
                ::ftruncate(fill, st.st_size / 4096 * 4096 - 4096);
                ::close(fill);

                loadSettings(); // writes the missing StartWithWindowFlag
                writeSetting(QStringLiteral("GainedMem1"), QVariant(qulonglong(12345)));
                // Every write the store tries meanwhile fails, the last one it asked for too.
                QTest::qWait(200);
                QCoreApplication::sendPostedEvents();
                QList<qint64> values{delTempHours, qint64(fileContents() == before)};

                ::unlink(filler.constData());
                if (atQuit) {
                    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
                    QCoreApplication::exec();
                } else {
                    QElapsedTimer waited;
                    waited.start();
                    while (fileContents() == before && waited.elapsed() < 10000)
                        QTest::qWait(50);
                }
                for (const char *key :
                     {"DelTempHours", "FirstScreenDone", "TrashNumber", "StartWithWindowFlag", "GainedMem1"})
                    values << keyOnDisk(QLatin1String(key));
                return values;
            },
            results);
        if (!isolated)
            QSKIP("cannot mount a tmpfs of our own here");
        testenv::writeSettingsFile(QByteArray());

        // The hours as read and the file kept while full; then on disk DelTempHours, FirstScreenDone,
        // TrashNumber, StartWithWindowFlag, GainedMem1 (-1: absent).
        QString got;
        for (qint64 value : results)
            got += QLatin1Char(' ') + QString::number(value);
        QVERIFY2(results == (QList<qint64>{999, 1, 999, 1, 77, 1, 12345}), qPrintable(QStringLiteral("got") + got));
    }

    void defaultLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::newRow("fr_FR: its language part has a catalogue") << "fr_FR"
                                                                  << "fr";
        QTest::newRow("fr_CA") << "fr_CA"
                               << "fr";
        QTest::newRow("fr itself") << "fr"
                                   << "fr";
        QTest::newRow("de_DE: no catalogue") << "de_DE"
                                             << "en";
        QTest::newRow("en_GB") << "en_GB"
                               << "en";
        QTest::newRow("no underscore, no catalogue") << "C"
                                                     << "en";
        QTest::newRow("empty name") << ""
                                    << "en";
    }

    void defaultLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QCOMPARE(defaultLanguageFor(locale), language);
    }

    void splitTotalCarries_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<quint64>("units");
        QTest::addColumn<quint64>("remainder");
        QTest::addColumn<quint64>("amount");
        QTest::addColumn<quint64>("unitsAfter");
        QTest::addColumn<quint64>("remainderAfter");

        const int kb = int(SplitUnit::KiloBytes), bytes = int(SplitUnit::Bytes);
        const quint64 mib = quint64(1) << 20, gib = quint64(1) << 30;
        QTest::newRow("KB below one unit")
            << kb << quint64(2) << quint64(10) << quint64(5) << quint64(2) << quint64(15);
        QTest::newRow("KB reaching a unit exactly")
            << kb << quint64(0) << mib - 1 << quint64(1) << quint64(1) << quint64(0);
        QTest::newRow("KB carrying") << kb << quint64(0) << quint64(1048000) << quint64(1000) << quint64(1)
                                     << quint64(424);
        QTest::newRow("KB loaded remainder of several units")
            << kb << quint64(7) << 3 * mib + 7 << quint64(1) << quint64(10) << quint64(8);
        QTest::newRow("bytes carrying") << bytes << quint64(0) << gib - 100 << quint64(300) << quint64(1)
                                        << quint64(200);
        QTest::newRow("bytes, many units at once")
            << bytes << quint64(5) << quint64(1) << 4 * gib << quint64(9) << quint64(1);
    }

    void splitTotalCarries()
    {
        QFETCH(int, unit);
        QFETCH(quint64, units);
        QFETCH(quint64, remainder);
        QFETCH(quint64, amount);
        QFETCH(quint64, unitsAfter);
        QFETCH(quint64, remainderAfter);
        addToSplitTotal(units, remainder, amount, SplitUnit(unit));
        QCOMPARE(units, unitsAfter);
        QCOMPARE(remainder, remainderAfter);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
