#include "app/globals.h"
#include "app/settings.h"
#include "app/settingsformat.h"
#include "app/settingsguard.h"
#include "support/testenvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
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

// The store as it stands on disk, every value as its text.
QMap<QString, QString> storeOnDisk()
{
    settings.sync();
    QSettings disk(settings.fileName(), QSettings::IniFormat);
    QMap<QString, QString> values;
    for (const QString &key : disk.allKeys())
        values.insert(key, disk.value(key).toString());
    return values;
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

// A typed value as QSettings streams it: the int 5 inside `depth` lists of one element each.
QByteArray numberInLists(int depth)
{
    return "@Variant(" + QByteArray("\\0\\0\\0\\t\\0\\0\\0\\x1").repeated(depth) + "\\0\\0\\0\\x2\\0\\0\\0\\x5)";
}

} // namespace

using Store = QMap<QString, QString>;
Q_DECLARE_METATYPE(Store)

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // The test runs in a French locale, so that the locale's choice differs from the English fallback.
    void initTestCase() { QCOMPARE(QLocale::system().name(), QStringLiteral("fr_FR")); }

    void init() { testenv::clearSettings(); }

    void loadsTheStore_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QVariantMap>("changed"); // globals that differ from the defaults
        QTest::addColumn<bool>("checkStore");
        QTest::addColumn<Store>("store"); // the whole store afterwards

        const QString yes = QStringLiteral("true");
        QTest::newRow("empty store: only the start flag is written")
            << QByteArray() << QVariantMap() << true << Store{{"StartWithWindowFlag", yes}};
        QTest::newRow("PowerLevel as a number goes, nothing else changes")
            << QByteArray("[General]\nPowerLevel=3\nPauseFlag=true\nStartWithWindowFlag=false\n")
            << QVariantMap{{"PauseFlag", true}, {"StartWithWindowFlag", false}} << true
            << Store{{"PauseFlag", yes}, {"StartWithWindowFlag", "false"}};
        QTest::newRow("PowerLevel as a text") << QByteArray("[General]\nPowerLevel=abc\nStartWithWindowFlag=true\n")
                                              << QVariantMap() << true << Store{{"StartWithWindowFlag", yes}};
        QTest::newRow("PowerLevel as a list") << QByteArray("[General]\nPowerLevel=1, 2, 3\nStartWithWindowFlag=true\n")
                                              << QVariantMap() << true << Store{{"StartWithWindowFlag", yes}};
        QTest::newRow("PowerLevel as a rectangle")
            << QByteArray("[General]\nPowerLevel=@Rect(1 2 3 4)\nStartWithWindowFlag=true\n") << QVariantMap() << true
            << Store{{"StartWithWindowFlag", yes}};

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
            {"DelTempHours", "\" 12 \"", 12, "blanks around a number are ignored"},
            {"DelTempHours", "1e3", 24, "no whole number: the default"},
            {"DelTempHours", "\"-\"", 24, "a sign alone: the default"},
            // Values of other types, as a hand-made @Variant carries them.
            {"DelTempHours", "@Variant(\\0\\0\\0\\x5\\0\\0\\0\\x1\\0\\0\\0\\x1)", 999, "unsigned 64-bit 2^32 + 1"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x87P\\xdf\\x84v)", 999, "the float 3e10"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x87\\xd0\\xdf\\x84v)", 1, "the float -3e10"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x87\\x7f\\xc0\\0\\0)", 24, "a float NaN is no number: the default"},
            // Typed by QSettings itself: each read by its real value, not wrapped to 32 bits.
            {"DelTempHours", "@Variant(\\0\\0\\0\\x84\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff)", 999,
             "unsigned long 2^64 - 1"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x84\\x80\\0\\0\\0\\0\\0\\0\\x1)", 999, "unsigned long 2^63 + 1"},
            {"AnalysisPower", "@Variant(\\0\\0\\0\\x84\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff)", 7,
             "unsigned long 2^64 - 1"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x81\\0\\0\\0\\x1\\0\\0\\0\\x1)", 999, "long 2^32 + 1"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x81\\x80\\0\\0\\0\\0\\0\\0\\x1)", 1, "long -2^63 + 1"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x83\\xfb)", 1, "char -5, which is signed"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x86\\xfa)", 250, "unsigned char 250"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x6\\xff\\xf0\\0\\0\\0\\0\\0\\0)", 1, "the double -inf"},
            // A real number in the range reads as the nearest hour, never cut down.
            {"DelTempHours", "@Variant(\\0\\0\\0\\x87\\x3f\\xcc\\xcc\\xcd)", 2, "the float 1.6"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x6\\x40\\x47\\xcc\\xcc\\xcc\\xcc\\xcc\\xcd)", 48, "the double 47.6"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x8e\\x2\\x40\\x3\\x33\\x33\\x33\\x33\\x33\\x33)", 2,
             "the JSON number 2.4"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x8e\\x2\\x3f\\xf9\\x99\\x99\\x99\\x99\\x99\\x9a)", 2,
             "the JSON number 1.6"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x8e\\x2\\x46)>Y9\\xa0\\x8c\\xea)", 999, "the JSON number 1e30"},
            {"AnalysisPower", "@Variant(\\0\\0\\0\\x8e\\x2\\x46)>Y9\\xa0\\x8c\\xea)", 7, "the JSON number 1e30"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x8e\\x2\\xc6)>Y9\\xa0\\x8c\\xea)", 1, "the JSON number -1e30"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x8e\\x3\\0\\0\\0\\x4\\0\\x34\\0\\x38)", 48, "the JSON text 48"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x8e\\x1\\x1)", 24, "the JSON true is no number: the default"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x8e\\0)", 24, "the JSON null: the default"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x1\\x1)", 24, "the bool true is no number: the default"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\a\\0\\x35)", 24, "the character 5 is no number: the default"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\t\\0\\0\\0\\x1\\0\\0\\0\\x2\\0\\0\\x1\\xf4)", 24,
             "a list holding 500: the default"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x2\\0\\0)", 24, "an int cut short, which Qt reads as 0: the default"},
            {"DelTempHours", "@Variant(\\0\\0\\0\\x2\\0\\0\\0)", 24,
             "an int that takes its closing parenthesis as a byte (41): the default"},
        };
        for (const auto &clamp : clamps) {
            // Quoted and @Variant values read back from the store as another text.
            const bool plainText = clamp.stored[0] != '"' && clamp.stored[0] != '@';
            QTest::addRow("%s stored as %s: %d, %s", clamp.key, clamp.stored, clamp.loaded, clamp.why)
                << QByteArray("[General]\nStartWithWindowFlag=true\n") + clamp.key + '=' + clamp.stored + '\n'
                << QVariantMap{{clamp.key, clamp.loaded}} << plainText
                << Store{{"StartWithWindowFlag", yes}, {clamp.key, clamp.stored}};
        }

        // Values that QSettings itself cannot parse: a list count it reserves room for up front
        // (std::bad_alloc), lists nested past what the stack bears. Each is taken out of the file
        // before QSettings parses it: the key reads as its default, the other keys as stored.
        const QByteArray hugeList = "@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)";
        const QByteArray hugeTextList = "@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)";
        const QByteArray deepList =
            "@Variant(" + QByteArray("\\0\\0\\0\\t\\0\\0\\0\\x1").repeated(100000) + "\\0\\0\\0\\x2\\0\\0\\0\\x5)";
        const struct
        {
            const char *key;
            QByteArray stored;
            const char *why;
        } unreadable[] = {
            {"AnalysisPower", hugeList, "a list of 2^31 - 1 values"},
            {"AnalysisPower", hugeTextList, "a text list of 2^31 - 1 texts"},
            {"TempFilesSize", "@Variant(\\0\\0\\0\\x92\\x7f\\xff\\xff\\xff)", "a byte-array list of 2^31 - 1"},
            {"FirstScreenDone", hugeTextList, "a flag"},
            {"LanguageName", hugeList, "the language"},
            {"TrashNumber", hugeTextList, "a 64-bit total"},
            {"PowerLevel", hugeList, "the obsolete key, which is only removed"},
            {"GainedMem1", "@Variant(\\0\\0\\0\\b\\0\\0\\0\\x1\\0\\0\\0\\x2\\0\\x41\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)",
             "a map holding a huge list"},
            {"DelTempMessageFlag", deepList, "lists nested 100000 deep"},
            {"DelTempMessageFlag", numberInLists(17), "a number in lists nested 17 deep, one more than kept"},
            {"AtStartDelTempFlag", '"' + hugeList + '"', "in quotes"},
            {"DelTempDirFlag", "\\x40Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)", "its @ escaped"},
            {"TrashSoundFlag", "a, " + hugeTextList, "an element of a list"},
            {"TrashMessageFlag", "@Vari\\\nant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)", "across a continued line"},
            {"TempFilesNumber", hugeList + " ; a comment", "before a comment"},
            {"DelTempEnvFlag", "@DateTime(\\0\\0\\0\\t\\0\\x7f\\xff\\xff\\xff)", "in the date-time form"},
            {"Other/Key", hugeList, "in a section the program never reads, which every write parses"},
        };
        for (const auto &entry : unreadable) {
            const QByteArray key = entry.key;
            const QByteArray line = key.startsWith("Other/") ? "[Other]\n" + key.mid(6) : key;
            QTest::addRow("%s as %s: the default", entry.key, entry.why)
                << "[General]\nStartWithWindowFlag=false\nPauseFlag=true\nDelTempHours=48\n" + line + '=' +
                       entry.stored + '\n'
                << QVariantMap{{"StartWithWindowFlag", false}, {"PauseFlag", true}, {"DelTempHours", 48}} << true
                << Store{{"StartWithWindowFlag", "false"}, {"PauseFlag", "true"}, {"DelTempHours", "48"}};
        }

        QTest::newRow("saved en wins over the locale")
            << QByteArray("[General]\nStartWithWindowFlag=true\nLanguageName=en\n")
            << QVariantMap{{"LanguageName", "en"}} << true
            << Store{{"StartWithWindowFlag", yes}, {"LanguageName", "en"}};
        QTest::newRow("saved de has no catalogue and stays stored")
            << QByteArray("[General]\nStartWithWindowFlag=true\nLanguageName=de\n") << QVariantMap() << true
            << Store{{"StartWithWindowFlag", yes}, {"LanguageName", "de"}};
        QTest::newRow("saved empty language")
            << QByteArray("[General]\nStartWithWindowFlag=true\nLanguageName=\n") << QVariantMap() << true
            << Store{{"StartWithWindowFlag", yes}, {"LanguageName", ""}};

        QTest::newRow("GainedMem2 of a unit or more is taken unchanged")
            << QByteArray("[General]\nStartWithWindowFlag=true\nGainedMem1=7\nGainedMem2=3145735\n")
            << QVariantMap{{"GainedMem1", quint64(7)}, {"GainedMem2", quint64(3145735)}} << true
            << Store{{"StartWithWindowFlag", yes}, {"GainedMem1", "7"}, {"GainedMem2", "3145735"}};

        QTest::newRow("every key read into its own global")
            << QByteArray("[General]\nFirstScreenDone=true\nStartWithWindowFlag=false\nPauseFlag=true\n"
                          "AnalysisPower=6\nLanguageName=en\nGainedMem1=1\nGainedMem2=2\nTempFilesSize=3\n"
                          "TempFilesSizeBytes=4\nTempFilesNumber=5\nTrashSize=6\nTrashSizeBytes=7\n"
                          "TrashNumber=18446744073709551615\n"
                          "AtStartDelTempFlag=false\nDelTempDirFlag=false\nDelTempEnvFlag=true\nDelTempWinFlag=true\n"
                          "DelTempDrivesFlag=true\nDelTempHours=48\nDelTempMessageFlag=true\n"
                          "AtStartCleanTrashFlag=true\nTrashSoundFlag=true\nTrashMessageFlag=true\n")
            << QVariantMap{{"FirstScreenDone", true},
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
                           {"TrashMessageFlag", true}}
            << false << Store();

        // Values that do not convert keep the defaults instead of reading as 0 (then clamped to 1).
        QTest::newRow("wrong types keep the defaults")
            << QByteArray("[General]\nStartWithWindowFlag=true\nAnalysisPower=1, 2\nDelTempHours=abc\n"
                          "GainedMem1=-5\nTempFilesNumber=abc\nTrashSize=@Rect(1 2 3 4)\nLanguageName=@Rect(1 2 3 4)\n"
                          "FirstScreenDone=@Rect(1 2 3 4)\n")
            << QVariantMap() << false << Store();
        static const char garbage[] = "\x01\x02[[[=\n\xff\xfe=\\\n[General\nAnalysisPower\n=5\n\0\0\0";
        QTest::newRow("garbage file") << QByteArray(garbage, sizeof garbage - 1) << QVariantMap() << false << Store();
    }

    void loadsTheStore()
    {
        QFETCH(QByteArray, file);
        QFETCH(QVariantMap, changed);
        QFETCH(bool, checkStore);
        QFETCH(Store, store);

        testenv::writeSettingsFile(file);
        scribbleGlobals();
        loadSettings();

        QVariantMap expected = defaults();
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            expected.insert(it.key(), it.value());
        const QVariantMap actual = currentGlobals();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(actual.value(it.key()) == it.value(),
                     qPrintable(QStringLiteral("%1: %2, expected %3")
                                    .arg(it.key(), actual.value(it.key()).toString(), it.value().toString())));
        if (checkStore)
            QCOMPARE(storeOnDisk(), store);
    }

    // Values of every type QSettings writes that streams safely stay in the file as they were,
    // also in sections and under keys the program does not read.
    void keepsWhatQtCanRead()
    {
        const QVariantList values{
            QVariant::fromValue(long(-5)),
            QVariant::fromValue(ulong(18446744073709551615UL)),
            QVariant::fromValue(short(-5)),
            QVariant::fromValue(ushort(5)),
            QVariant::fromValue(char(-5)),
            QVariant::fromValue(static_cast<signed char>(-5)),
            QVariant::fromValue(uchar(250)),
            QVariant::fromValue(3e10f),
            QVariant::fromValue(QChar('x')),
            QVariant::fromValue(QJsonValue(1e30)),
            QVariant::fromValue(QJsonValue(QStringLiteral("48"))),
            QVariant::fromValue(QJsonValue(true)),
            QVariant::fromValue(QJsonValue()),
            QVariant::fromValue(QJsonArray{1, QStringLiteral("a")}),
            QVariant::fromValue(QJsonObject{{QStringLiteral("a"), 1}}),
            QVariant::fromValue(QJsonDocument(QJsonArray{1, 2})),
            QVariant::fromValue(QByteArrayList{"a", "bc"}),
            QVariantHash{{QStringLiteral("a"), 1}},
            // A map streams whole, with every type inside it.
            QVariantMap{
                {QStringLiteral("a"),
                 QVariantList{QVariant(), true, 1, 2U, qlonglong(-3), qulonglong(4), 2.5, QStringLiteral("x"),
                              QByteArray("5\0\xff", 3), QStringList{QStringLiteral("a"), QString()},
                              QVariant::fromValue(3e10f), QVariantList{QVariantHash{{QStringLiteral("b"), 1}}}}}},
            // A list is written element by element, the typed ones as variants.
            QVariantList{1, QStringLiteral("x"), QVariant::fromValue(3e10f), QStringList{QStringLiteral("a")}},
        };
        settings.setValue(QStringLiteral("StartWithWindowFlag"), true);
        for (int i = 0; i < values.size(); ++i) {
            settings.setValue(QStringLiteral("DelTempHours"), values.at(i));
            settings.setValue(QStringLiteral("Kept/Value%1").arg(i), values.at(i));
            settings.sync();
            QFile file(settings.fileName());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray before = file.readAll();
            file.close();
            QVERIFY2(before.contains("@Variant("), values.at(i).typeName());
            loadSettings();
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(file.readAll() == before, values.at(i).typeName());
            file.close();
        }
    }

    // The deepest value the guard keeps, a number in lists nested 16 deep, stays and reads back
    // as Qt streams it; one list more is taken out (loadsTheStore).
    void keepsValuesNestedSixteenDeep()
    {
        testenv::writeSettingsFile("[General]\nStartWithWindowFlag=true\n[Kept]\nNested=" + numberInLists(16) + '\n');
        loadSettings();
        QVariant nested = 5;
        for (int i = 0; i < 16; ++i)
            nested = QVariantList{nested};
        QCOMPARE(settings.value(QStringLiteral("Kept/Nested")), nested);
    }

    // The organisation's file is read for keys the program's own file lacks; it is never
    // written, so one holding an unreadable value is not read at all.
    void leavesOutAnUnreadableFallbackFile()
    {
        const QString organisationFile =
            QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("OSTRAVEN")).fileName();
        QVERIFY(organisationFile.startsWith(testenv::root() + QLatin1Char('/')));
        const QByteArray organisation =
            "[General]\nDelTempHours=5\nFirstScreenDone=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n";
        QFile file(organisationFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(organisation);
        file.close();
        testenv::writeSettingsFile("[General]\nStartWithWindowFlag=false\n");

        scribbleGlobals();
        loadSettings();
        const int hours = delTempHours;
        const bool firstScreen = firstScreenDone;
        const bool startFlag = startWithWindowsFlag;
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        file.close();
        QFile::remove(organisationFile);
        settings.sync();

        QCOMPARE(hours, 24);
        QCOMPARE(firstScreen, false);
        QCOMPARE(startFlag, false);
        QCOMPARE(after, organisation);

        // A readable one is still read.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nDelTempHours=5\n");
        file.close();
        testenv::writeSettingsFile("[General]\nStartWithWindowFlag=false\n");
        loadSettings();
        QFile::remove(organisationFile);
        settings.sync();
        QCOMPARE(delTempHours, 5);
    }

    // A store whose file holds a value QSettings cannot parse and cannot be rewritten for now
    // (a read-only folder or file, a full disk, another writer's lock): every other key reads
    // as stored, and no write reaches QSettings, which would parse the whole file, until the
    // file can be rewritten; then the line goes, and every other key and the writes stay.
    void unwritableStore_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("dateWrittenByQt"); // the refused line a date QSettings itself wrote
        QTest::newRow("read-only folder") << "folder" << false;
        QTest::newRow("read-only file") << "file" << false;
        QTest::newRow("read-only file, a date QSettings wrote") << "file" << true;
        QTest::newRow("another writer's lock") << "lock" << false;
        QTest::newRow("full disk") << "disk" << false;
    }

    void unwritableStore()
    {
        QFETCH(QString, obstacle);
        QFETCH(bool, dateWrittenByQt);
        const QString store = settings.fileName();
        const QString folder = QFileInfo(store).absolutePath();
        const QString config = testenv::root() + QStringLiteral("/config");
        QVERIFY(folder.startsWith(config + QLatin1Char('/')));
        QDir().mkpath(folder);
        testenv::Mount disk;
        if (obstacle == QLatin1String("disk") &&
            !disk.tmpfs(folder, "size=64k,mode=0755,uid=" + QByteArray::number(testenv::unprivilegedUid())))
            QSKIP("cannot mount here");
        const QByteArray kept = "[General]\nStartWithWindowFlag=false\nDelTempHours=48\nFirstScreenDone=true\n";
        if (dateWrittenByQt) {
            testenv::writeSettingsFile(kept);
            settings.setValue(QStringLiteral("AnalysisPower"), QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
            settings.sync();
        } else {
            testenv::writeSettingsFile(kept + "AnalysisPower=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n");
        }
        QVERIFY(testenv::giveToUnprivileged(config));

        QList<qint64> results;
        const bool switched = testenv::asUnprivileged(
            config,
            [&] {
                const QByteArray path = QFile::encodeName(store);
                const QByteArray dir = QFile::encodeName(folder);
                const QByteArray lock = path + ".lock";
                const QByteArray filler = dir + "/filler";
                if (obstacle == QLatin1String("folder")) {
                    ::chmod(dir.constData(), 0555);
                } else if (obstacle == QLatin1String("file")) {
                    ::chmod(path.constData(), 0444);
                } else if (obstacle == QLatin1String("lock")) {
                    // As a QLockFile of a live writer leaves it: its process, its name, fresh.
                    QFile held(QFile::decodeName(lock));
                    held.open(QIODevice::WriteOnly);
                    held.write(QByteArray::number(qint64(::getpid())) + '\n' +
                               QFile::encodeName(QCoreApplication::applicationFilePath()) + "\n\n");
                } else if (obstacle == QLatin1String("disk")) {
                    QFile fill(QFile::decodeName(filler));
                    fill.open(QIODevice::WriteOnly);
                    const QByteArray block(4096, 'x');
                    while (fill.write(block) == block.size() && fill.flush()) {
                    }
                }
                const auto contents = [&path] {
                    QFile file(QFile::decodeName(path));
                    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                };
                const QByteArray before = contents();

                scribbleGlobals();
                loadSettings();
                QList<qint64> values{delTempHours, analysisPower, startWithWindowsFlag, firstScreenDone};
                writeSetting(QStringLiteral("PauseFlag"), true);
                QCoreApplication::processEvents();
                settings.sync();
                values << qint64(contents() == before) << qint64(flushHeldSettings(0));

                ::chmod(dir.constData(), 0755);
                ::chmod(path.constData(), 0644);
                ::unlink(lock.constData());
                ::unlink(filler.constData());
                values << qint64(flushHeldSettings(0));
                settings.sync();
                QSettings disk(QFile::decodeName(path), QSettings::IniFormat);
                values << qint64(!contents().contains("AnalysisPower")) << disk.value("DelTempHours").toLongLong()
                       << qint64(disk.value("PauseFlag").toBool()) << qint64(disk.value("FirstScreenDone").toBool());
                return values;
            },
            results);
        testenv::writeSettingsFile(QByteArray());
        if (!switched)
            QSKIP("cannot run as a user to whom file modes apply");

        // Read as stored but the refused key; nothing written while held; all written once free.
        QCOMPARE(results, (QList<qint64>{48, 1, 0, 1, 1, 0, 1, 1, 48, 1, 1}));
    }

    // While the store is held, some keys are written again and again (the freed-memory totals
    // after every pass, the options applied once more): what reaches the file once it is free
    // is the last thing done to each key, a removal included.
    void heldWritesKeepTheLastValue_data()
    {
        QTest::addColumn<QStringList>("steps");    // "Key=number" writes it, "-Key" removes it
        QTest::addColumn<QList<qint64>>("onDisk"); // GainedMem1, DelTempHours afterwards (-1: absent)
        QTest::newRow("written twice") << QStringList{"GainedMem1=10", "GainedMem1=20"} << QList<qint64>{20, 48};
        QTest::newRow("two keys written in turns")
            << QStringList{"GainedMem1=10", "DelTempHours=5", "GainedMem1=30", "DelTempHours=6"}
            << QList<qint64>{30, 6};
        QTest::newRow("a stored key removed, then written")
            << QStringList{"-DelTempHours", "DelTempHours=12"} << QList<qint64>{-1, 12};
        QTest::newRow("a stored key written, then removed")
            << QStringList{"DelTempHours=12", "-DelTempHours"} << QList<qint64>{-1, -1};
        QTest::newRow("a new key written, then removed")
            << QStringList{"GainedMem1=10", "-GainedMem1"} << QList<qint64>{-1, 48};
        QTest::newRow("removed, written, removed again")
            << QStringList{"-DelTempHours", "DelTempHours=12", "-DelTempHours"} << QList<qint64>{-1, -1};
    }

    void heldWritesKeepTheLastValue()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<qint64>, onDisk);
        const QString store = settings.fileName();
        const QString folder = QFileInfo(store).absolutePath();
        const QString config = testenv::root() + QStringLiteral("/config");
        QVERIFY(folder.startsWith(config + QLatin1Char('/')));
        testenv::writeSettingsFile("[General]\nStartWithWindowFlag=false\nDelTempHours=48\n"
                                   "AnalysisPower=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n");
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
                QList<qint64> values{qint64(flushHeldSettings(0))};
                ::chmod(dir.constData(), 0755);
                values << qint64(flushHeldSettings(0));
                settings.sync();
                QSettings disk(store, QSettings::IniFormat);
                for (const char *key : {"GainedMem1", "DelTempHours"})
                    values << (disk.contains(QLatin1String(key)) ? disk.value(QLatin1String(key)).toLongLong() : -1);
                return values;
            },
            results);
        testenv::writeSettingsFile(QByteArray());
        if (!switched)
            QSKIP("cannot run as a user to whom file modes apply");

        // Held while the folder was read-only, written once it was not.
        QCOMPARE(results, QList<qint64>({0, 1}) + onDisk);
    }

    // A disk with room for the lock file but not for a new copy of the store: a write that fails
    // while its buffer is flushed must leave the file as it was, also when it is the guard's own
    // rewrite, and what the program wrote meanwhile waits in memory. Once there is room again it
    // lands with every stored key, by the retry while the event loop runs, or when the program quits.
    void fullDiskKeepsTheFile_data()
    {
        QTest::addColumn<bool>("unreadableLine"); // the guard has a line to take out at start
        QTest::addColumn<bool>("atQuit");         // else by the retry while the event loop runs
        QTest::newRow("the store's write, landing by the retry") << false << false;
        QTest::newRow("the store's write, landing at quit") << false << true;
        QTest::newRow("the guard's rewrite, landing by the retry") << true << false;
        QTest::newRow("the guard's rewrite, landing at quit") << true << true;
    }

    void fullDiskKeepsTheFile()
    {
        QFETCH(bool, unreadableLine);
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
                testenv::writeSettingsFile(
                    "[General]\nDelTempHours=999\nFirstScreenDone=true\nTrashNumber=77\n" +
                    QByteArray(unreadableLine ? "AnalysisPower=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n" : ""));
                const auto contents = [&store] {
                    QFile file(store);
                    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                };
                const QByteArray before = contents();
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
                QList<qint64> values{delTempHours, qint64(contents() == before)};

                ::unlink(filler.constData());
                if (atQuit) {
                    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
                    QCoreApplication::exec();
                } else {
                    QElapsedTimer waited;
                    waited.start();
                    while (contents() == before && waited.elapsed() < 10000)
                        QTest::qWait(50);
                }
                // Read from a copy: QSettings' own format would share the store's pending changes.
                const QByteArray after = contents();
                const settingsformat::IniCopy disk(settingsguard::withoutUnreadableEntries(after));
                for (const char *key :
                     {"DelTempHours", "FirstScreenDone", "TrashNumber", "StartWithWindowFlag", "GainedMem1"}) {
                    const QVariant value = disk.settings()->value(QLatin1String(key));
                    values << (!value.isValid()                            ? -1
                               : value.toString() == QLatin1String("true") ? 1
                                                                           : value.toLongLong());
                }
                values << qint64(after.contains("AnalysisPower"));
                return values;
            },
            results);
        if (!isolated)
            QSKIP("cannot mount a tmpfs of our own here");
        testenv::writeSettingsFile(QByteArray());

        // The hours as read and the file kept while full; then on disk DelTempHours, FirstScreenDone,
        // TrashNumber, StartWithWindowFlag, GainedMem1 (-1: absent), and whether the unreadable line
        // is still there.
        QString got;
        for (qint64 value : results)
            got += QLatin1Char(' ') + QString::number(value);
        QVERIFY2(results == (QList<qint64>{999, 1, 999, 1, 77, 1, 12345, 0}), qPrintable(QStringLiteral("got") + got));
    }

    // The organisation's file holds a value QSettings cannot parse while the program's own file
    // cannot be rewritten either: the program starts on the readable keys of its own file, and
    // the organisation's file is read by nobody, neither while the store is held nor after.
    void fallbackLeftOutWhileHeld_data()
    {
        QTest::addColumn<QByteArray>("unreadable");
        QTest::newRow("a list of 2^31 - 1 texts") << QByteArray("@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)");
        QTest::newRow("a huge list in a map")
            << QByteArray("@Variant(\\0\\0\\0\\b\\0\\0\\0\\x1\\0\\0\\0\\x2\\0\\x41\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)");
        QTest::newRow("a date") << QByteArray("@Variant(\\0\\0\\0\\xe\\0%\\x8b\\xc7)");
    }

    void fallbackLeftOutWhileHeld()
    {
        QFETCH(QByteArray, unreadable);
        const QString organisationFile =
            QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("OSTRAVEN")).fileName();
        const QString config = testenv::root() + QStringLiteral("/config");
        QVERIFY(organisationFile.startsWith(config + QLatin1Char('/')));
        const QString folder = QFileInfo(settings.fileName()).absolutePath();
        const QByteArray organisation = "[General]\nDelTempHours=5\nFirstScreenDone=" + unreadable + '\n';
        QFile file(organisationFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(organisation);
        file.close();
        testenv::writeSettingsFile("[General]\nStartWithWindowFlag=false\nPauseFlag=true\n"
                                   "AnalysisPower=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n");
        QVERIFY(testenv::giveToUnprivileged(config));

        QList<qint64> results;
        const bool switched = testenv::asUnprivileged(
            config,
            [&] {
                const QByteArray dir = QFile::encodeName(folder);
                ::chmod(dir.constData(), 0555);
                scribbleGlobals();
                loadSettings();
                QList<qint64> values{delTempHours, firstScreenDone, startWithWindowsFlag, pauseFlag, analysisPower};
                ::chmod(dir.constData(), 0755);
                values << qint64(flushHeldSettings(0));
                scribbleGlobals();
                loadSettings();
                values << delTempHours << firstScreenDone << startWithWindowsFlag;
                return values;
            },
            results);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        file.close();
        QFile::remove(organisationFile);
        testenv::writeSettingsFile(QByteArray());
        if (!switched)
            QSKIP("cannot run as a user to whom file modes apply");

        // Empty when the child died. The hours are the default, not the organisation's 5.
        QCOMPARE(results, (QList<qint64>{24, 0, 0, 1, 1, 1, 24, 0, 0}));
        QCOMPARE(after, organisation);
    }

    // The system's files are fallbacks as well. Qt 5.15 reads them from every folder of
    // XDG_CONFIG_DIRS (/etc/xdg without it); its first folder is a private one here. One that holds an unreadable
    // value is left out as the organisation's is, also on a first start, when the program's own
    // file has no key at all. Loaded in a child process, so that a value Qt parses ends only it.
    void systemFallbackFilesAreGuarded_data()
    {
        QTest::addColumn<bool>("programsFile"); // the program's system file, else the organisation's
        QTest::addColumn<bool>("firstStart");   // no file of the program's own yet
        QTest::newRow("the organisation's system file") << false << false;
        QTest::newRow("the organisation's system file, first start") << false << true;
        QTest::newRow("the program's system file") << true << false;
        QTest::newRow("the program's system file, first start") << true << true;
    }

    void systemFallbackFilesAreGuarded()
    {
        QFETCH(bool, programsFile);
        QFETCH(bool, firstStart);
        const QString system = QSettings(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("OSTRAVEN"),
                                         programsFile ? QStringLiteral("Quillmere") : QString())
                                   .fileName();
        QVERIFY2(system.startsWith(testenv::root() + QStringLiteral("/xdg/")), qPrintable(system));
        const QString config = testenv::root() + QStringLiteral("/config");
        if (firstStart) {
            QFile::remove(settings.fileName());
            settings.sync();
        } else {
            testenv::writeSettingsFile("[General]\nStartWithWindowFlag=false\nPauseFlag=true\n");
        }
        const QByteArray contents =
            "[General]\nDelTempHours=5\nFirstScreenDone=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n";
        QDir().mkpath(QFileInfo(system).absolutePath());
        QFile file(system);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        QDir().mkpath(QFileInfo(settings.fileName()).absolutePath());
        QVERIFY(testenv::giveToUnprivileged(config));

        QList<qint64> results;
        const bool switched = testenv::asUnprivileged(
            config,
            [&] {
                scribbleGlobals();
                loadSettings();
                QList<qint64> values{delTempHours, firstScreenDone, startWithWindowsFlag, pauseFlag};
                settings.sync();
                values << qint64(QSettings(settings.fileName(), QSettings::IniFormat)
                                     .value(QStringLiteral("StartWithWindowFlag"))
                                     .toBool());
                return values;
            },
            results);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        file.close();
        QDir(testenv::root() + QStringLiteral("/xdg")).removeRecursively();
        QDir().mkpath(testenv::root() + QStringLiteral("/xdg"));
        testenv::writeSettingsFile(QByteArray());
        if (!switched)
            QSKIP("cannot run as a user to whom file modes apply");

        // Empty when the child died. Nothing of the system's file is read, its readable keys neither.
        QCOMPARE(results, (QList<qint64>{24, 0, firstStart, !firstStart, firstStart}));
        QCOMPARE(after, contents);
    }

    // The lines are split and unescaped exactly as QSettings does it: whatever the guard keeps,
    // QSettings never streams a value the guard refuses. Random files from the tricky pieces of
    // the format, with a value that names an unknown type (harmless, but QVariant::load warns
    // about it) spelled in every way that reaches QDataStream.
    void findsEveryValueQtWouldStream()
    {
        static const char *const pieces[] = {"k",
                                             "B",
                                             "=",
                                             "=",
                                             " ",
                                             "\t",
                                             "\n",
                                             "\n",
                                             "\r",
                                             "\r\n",
                                             "\"",
                                             "\"",
                                             ";",
                                             "\\",
                                             "\\",
                                             ",",
                                             ",",
                                             "[General]\n",
                                             "[x]",
                                             "[",
                                             "]",
                                             "@",
                                             "@@",
                                             "Variant(",
                                             "@Variant(",
                                             "@DateTime(",
                                             "\\x40",
                                             "\\100",
                                             "\\x0040",
                                             "\\x10040",
                                             "\\0100",
                                             "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x4QFUZ)",
                                             "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x4QFUZ)",
                                             "\\0\\0\\0\\x7f\\0\\0\\0\\x4QFUZ",
                                             "\\100Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x4QFUZ)",
                                             "\\x40Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x4QFUZ)",
                                             "@DateTime(\\0\\0\\0\\x7f\\0\\0\\0\\0\\x4QFUZ)",
                                             ")",
                                             ") ",
                                             ")\\",
                                             "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)",
                                             "x",
                                             "#",
                                             "%40",
                                             "\xc3",
                                             "\xa9",
                                             "\xc2\x80",
                                             "\\\n",
                                             "\\\r\n",
                                             "\\\r",
                                             "\\x",
                                             "\\xe",
                                             "\\0",
                                             "\\x0e",
                                             "\\16",
                                             "\\ ",
                                             "\\x20",
                                             "\\t",
                                             " ,",
                                             "\\\"",
                                             "\\,",
                                             "@Invalid()",
                                             "@String(",
                                             "\\x5c",
                                             "\\\\"};
        static int streamed = 0;
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
                if (message.contains(QLatin1String("QFUZ")))
                    ++streamed;
            });
        QRandomGenerator random(16);
        const QString folder = testenv::root() + QStringLiteral("/tmp/");
        QByteArray failed;
        for (int i = 0; i < 20000 && failed.isEmpty(); ++i) {
            QByteArray text = random.bounded(8) == 0 ? "\xef\xbb\xbf" : "";
            for (int n = random.bounded(1, 60); n > 0; --n)
                text += pieces[random.bounded(int(sizeof pieces / sizeof *pieces))];
            // A file name of its own: QSettings keeps what it read of a file by its name.
            const QString name = folder + QStringLiteral("guard%1.conf").arg(i);
            QFile file(name);
            if (!file.open(QIODevice::WriteOnly))
                break;
            file.write(settingsguard::withoutUnreadableEntries(text));
            file.close();
            streamed = 0;
            QSettings(name, QSettings::IniFormat).allKeys();
            QFile::remove(name);
            if (streamed != 0)
                failed = text;
        }
        qInstallMessageHandler(previous);
        QVERIFY2(failed.isEmpty(), failed.toPercentEncoding(" =,;\"\\[]@()").constData());
    }

    // The store writes its file in a format of its own so that a short write fails; the text must
    // stay the one QSettings' native format writes, so that older files and older builds read it
    // the same. Values of every kind the store holds, under keys and in sections that need
    // escaping, each written by QSettings itself into a file of its own and compared byte for byte.
    void writesTheTextQtWrites()
    {
        static const char *const pieces[] = {"a",
                                             "Z",
                                             "0",
                                             "9",
                                             "f",
                                             " ",
                                             "  ",
                                             "\t",
                                             "\n",
                                             "\r",
                                             "\"",
                                             "\\",
                                             ";",
                                             ",",
                                             "=",
                                             "@",
                                             "@@",
                                             "@Variant(",
                                             "/",
                                             "%",
                                             "[",
                                             "]",
                                             "#",
                                             "\x7f",
                                             "\x01",
                                             "\xc3\xa9",
                                             "\xe2\x82\xac",
                                             "\xf0\x9f\x98\x80",
                                             "General",
                                             "general",
                                             "_",
                                             "-",
                                             "."};
        const QVariantList typed{true,
                                 false,
                                 0,
                                 -5,
                                 4294967295U,
                                 qlonglong(-9007199254740993LL),
                                 qulonglong(18446744073709551615ULL),
                                 2.5,
                                 -1e300,
                                 QVariant(),
                                 QByteArray("x\0\xff,\"", 5),
                                 QByteArray(),
                                 QRect(1, -2, 3, 4),
                                 QSize(5, 6),
                                 QPoint(-7, 8),
                                 QStringList(),
                                 QStringList{QString()},
                                 QStringList{"a", " b ", "c,d", "@e"},
                                 QVariantList{1, "x", 2.5},
                                 QVariantList{QStringLiteral("one")},
                                 QVariantList(),
                                 QVariant::fromValue(QChar(0xe9)),
                                 QVariant::fromValue(3e10f),
                                 QVariant::fromValue(QJsonValue(1e30)),
                                 QVariantMap{{"k", QVariantList{1, true}}},
                                 QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC),
                                 QString(QChar(0)) + "x",
                                 QVariant::fromValue(long(-5)),
                                 QVariant::fromValue(uchar(250))};
        QRandomGenerator random(31);
        const auto text = [&random](int most) {
            QByteArray bytes;
            for (int n = random.bounded(most); n > 0; --n)
                bytes += pieces[random.bounded(int(sizeof pieces / sizeof *pieces))];
            return QString::fromUtf8(bytes);
        };
        const QString folder = testenv::root() + QStringLiteral("/tmp/");
        // Few files of many keys: QSettings syncs each file to the disk.
        for (int i = 0; i < 25; ++i) {
            const QString name = folder + QStringLiteral("native%1.conf").arg(i);
            QSettings::SettingsMap keys;
            {
                QSettings native(name, QSettings::IniFormat);
                for (int n = random.bounded(1, 120); n > 0; --n) {
                    const QVariant value =
                        random.bounded(3) == 0 ? QVariant(text(12)) : typed.at(random.bounded(typed.size()));
                    native.setValue(text(4) + QStringLiteral("k") + text(4), value);
                }
                for (const QString &key : native.allKeys())
                    keys.insert(key, native.value(key));
            }
            QFile file(name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray written = file.readAll();
            file.close();
            QFile::remove(name);
            QCOMPARE(settingsformat::iniText(keys), written);
        }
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
