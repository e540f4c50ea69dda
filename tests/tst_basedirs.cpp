/*
 * Tests how the settings store, the autostart functions and trash emptying resolve HOME and the
 * XDG base-directory variables when they are relative, empty, missing or start with ':'. Each data
 * row sets the four variables and plants settings files, autostart entries and trashed items in
 * folders below the current folder that the relative values would name. It then snapshots that
 * folder, drives the store, the autostart calls and emptyRecycleBin against the expected absolute
 * folders, and checks the snapshot is unchanged. initTestCase, init and cleanup save and restore
 * the variables, the current folder and the fake platform around every row. main also serves as a
 * child process that prints what the global store resolved at startup.
 */
#include "app/autostart.h"
#include "app/basedirs.h"
#include "app/globals.h"
#include "cleaner/trash.h"
#include "cleanertree.h"
#include "dialogs/statswindow.h"
#include "support/fakeplatform.h"
#include "support/testenvironment.h"

#include <QDirIterator>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

// The four variables the rows set. saved holds their starting values in this same order, so
// cleanup can index both arrays with the same i.
const char *const variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS"};
// A marker that setVariable turns into removing the variable. Rows can then ask for a missing
// variable as well as an empty one, and an empty string really sets the variable to empty.
const QString unset = QStringLiteral("<unset>");

void setVariable(const char *name, const QString &value)
{
    if (value == unset)
        qunsetenv(name);
    else
        qputenv(name, QFile::encodeName(value));
}

// Makes the parent folders first, so a planted file can go at any depth below a fresh folder. In
// this void helper, a failed QVERIFY records the failure and returns from the helper only, so the
// calling test goes on.
void writeText(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// Returns an empty array both for a missing file and for an empty one. initTestCase relies on the
// captured entry being non-empty.
QByteArray readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything below folder, as relative paths, to see that nothing was made or removed there.
QStringList contents(const QString &folder)
{
    QStringList names;
    // Hidden and System are included so that dot-folders such as .config and special entries
    // appear in the listing.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    // Sorting makes two snapshots comparable whatever order the directory walk returned.
    names.sort();
    return names;
}

} // namespace

// Relative, empty and missing base-directory variables, with the program started from a
// folder of its own: the settings store, the autostart entries and the trash all resolve
// them as the base-directory rules say, and none of them reads or writes below that folder.
class TestBaseDirs : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakePlatform> fake;
    // Starting values of the variables, written back after every row.
    QByteArray saved[4];
    // Scratch folder for each row; it is removed both before and after the row.
    QString base;
    // The folder each row runs from, base/cwd. Relative variable values resolve below it.
    QString current;
    // Bytes of the autostart entry this program writes. Capturing them once lets rows plant and
    // compare identical copies.
    QByteArray ownEntry;

private slots:
    // Gets the entry by adding to startup with fresh folders, reading it back from the
    // XDG_CONFIG_HOME that testenv set, then removing it. The whole case is skipped when the
    // machine already has a system-wide entry, since the autostart checks would see it.
    void initTestCase()
    {
        testenv::root();
        base = testenv::root() + QStringLiteral("/basedirs");
        for (int i = 0; i < 4; ++i)
            saved[i] = qgetenv(variables[i]);
        // Created once for the whole case and deleted in cleanupTestCase.
        theStatsWindow = new statsWindow;
        // The entry this executable writes, to plant it where the session does not look.
        testenv::resetFolders();
        QVERIFY(addToWindowsStartup());
        ownEntry = readText(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/Quillmere.desktop"));
        QVERIFY(!ownEntry.isEmpty());
        removeFromWindowsStartup();
        if (QFileInfo::exists(QStringLiteral("/etc/xdg/autostart/Quillmere.desktop")))
            QSKIP("this machine has a system-wide entry of its own");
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
        QDir(base).removeRecursively();
        // A new, empty cwd for every row, made current on the next line so that relative names
        // land inside it.
        current = tree::folder(base + QStringLiteral("/cwd"));
        QVERIFY(QDir::setCurrent(current));
    }

    void cleanup()
    {
        // The current folder is moved out of base before base is removed below.
        QVERIFY(QDir::setCurrent(testenv::root()));
        for (int i = 0; i < 4; ++i)
            qputenv(variables[i], saved[i]);
        // Runs after the variables are restored, so the settings paths follow the original values
        // again for later rows.
        basedirs::applyToSettings();
        fake.reset();
        QDir(base).removeRecursively();
    }

    void relativeAndMissingVariables_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("configDirs");
        // account is the home the fake platform reports when HOME cannot be used; the expected
        // columns hold the absolute folders the code must end up using.
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("expectedConfig");
        QTest::addColumn<QString>("expectedData");
        QTest::addColumn<QStringList>("expectedSystem");
        // Folders below the current folder that the relative values name: each gets a settings
        // file, an autostart entry and a trashed item that must stay unseen and untouched.
        QTest::addColumn<QStringList>("traps");

        const QString r = testenv::root();
        const QString home = r + "/home";
        const QString account = r + "/basedirs/account";
        const QString xdg = r + "/xdg";
        const QString xdg2 = r + "/basedirs/xdg2";
        const QString config = r + "/config";
        const QString data = r + "/data";

        QTest::newRow("relative XDG_CONFIG_HOME") << home << ".config" << data << xdg << unset << home + "/.config"
                                                  << data << QStringList{xdg} << QStringList{".config"};
        // An empty value falls back the same way, and its trap is cwd itself, ".".
        QTest::newRow("empty XDG_CONFIG_HOME")
            << home << "" << data << xdg << unset << home + "/.config" << data << QStringList{xdg} << QStringList{"."};
        QTest::newRow("relative XDG_DATA_HOME")
            << home << config << ".local/share" << xdg << unset << config << home + "/.local/share" << QStringList{xdg}
            << QStringList{".local/share"};
        // A relative HOME is not used either: both homes come from the fake account home, and
        // home/.config and home/.local/share under cwd are traps.
        QTest::newRow("relative HOME") << "home" << unset << unset << xdg << account << account + "/.config"
                                       << account + "/.local/share" << QStringList{xdg}
                                       << QStringList{"home/.config", "home/.local/share"};
        // With HOME unset the account home is used too, and there is nothing to plant.
        QTest::newRow("HOME unset") << unset << unset << unset << xdg << account << account + "/.config"
                                    << account + "/.local/share" << QStringList{xdg} << QStringList{};
        // Qt alone takes a name starting with ':' for an absolute resource name.
        QTest::newRow("XDG homes starting with ':'")
            << home << ":config"
            << ":data" << xdg << unset << home + "/.config" << home + "/.local/share" << QStringList{xdg}
            << QStringList{":config", ":data"};
        QTest::newRow("HOME starting with ':'")
            << ":x" << unset << unset << xdg << account << account + "/.config" << account + "/.local/share"
            << QStringList{xdg} << QStringList{":x/.config", ":x/.local/share"};
        const QString dot = QStringLiteral(".");
        // "." for HOME and both XDG homes also falls back to the account home.
        QTest::newRow("HOME and both XDG homes \".\"")
            << dot << dot << dot << xdg << account << account + "/.config" << account + "/.local/share"
            << QStringList{xdg} << QStringList{".", ".config", ".local/share"};
        // The machine's own /etc/xdg is only read here, never written.
        QTest::newRow("only relative XDG_CONFIG_DIRS")
            << home << config << data << "etc/xdg:relative" << unset << config << data << QStringList{"/etc/xdg"}
            << QStringList{"etc/xdg", "relative"};
        // Relative and empty entries are dropped and the absolute ones keep their order, xdg then
        // xdg2.
        QTest::newRow("relative and empty XDG_CONFIG_DIRS entries among absolute ones")
            << home << config << data << "relative:" + xdg + "::" + xdg2 << unset << config << data
            << QStringList{xdg, xdg2} << QStringList{"relative"};
    }

    void relativeAndMissingVariables()
    {
        QFETCH(QString, home);
        QFETCH(QString, configHome);
        QFETCH(QString, dataHome);
        QFETCH(QString, configDirs);
        QFETCH(QString, account);
        QFETCH(QString, expectedConfig);
        QFETCH(QString, expectedData);
        QFETCH(QStringList, expectedSystem);
        QFETCH(QStringList, traps);

        setVariable("HOME", home);
        setVariable("XDG_CONFIG_HOME", configHome);
        setVariable("XDG_DATA_HOME", dataHome);
        setVariable("XDG_CONFIG_DIRS", configDirs);
        // Only rows whose HOME cannot be used give the fake platform an account home.
        if (account != unset)
            fake->accountHomePath = tree::folder(account);
        // Each trap gets what the code would read or remove if it resolved the relative name: a
        // user settings file, a system settings file, an autostart entry, and a trashed item with
        // its description.
        for (const QString &trap : traps) {
            const QString folder = current + QLatin1Char('/') + trap;
            writeText(folder + "/OSTRAVEN/Quillmere.conf", "[General]\nplanted=true\n");
            writeText(folder + "/OSTRAVEN.conf", "[General]\nplanted=true\n");
            writeText(folder + "/autostart/Quillmere.desktop", ownEntry);
            writeText(folder + "/Trash/files/item", "kept");
            writeText(folder + "/Trash/info/item.trashinfo", "[Trash Info]\nPath=/x/item\n");
        }
        // Taken after planting, so the final comparison catches any entry added or removed below
        // cwd.
        const QStringList before = contents(current);

        // Settings: the store's own file, and the system files QSettings reads for keys it lacks.
        basedirs::applyToSettings();
        {
            QSettings store(QSettings::NativeFormat, QSettings::UserScope, "OSTRAVEN", "Quillmere");
            QCOMPARE(store.fileName(), expectedConfig + "/OSTRAVEN/Quillmere.conf");
            // Only the last system folder gets a file, and only when it lies under the test root.
            // For /etc/xdg the row just expects no system key, so the machine's own files are
            // never written.
            const QString lastSystem = expectedSystem.last() + "/OSTRAVEN.conf";
            if (lastSystem.startsWith(testenv::root()))
                writeText(lastSystem, "[General]\nsystem=true\n");
            store.sync();
            // No planted key shows that neither the cwd store nor a cwd system file was read.
            QVERIFY(!store.contains("planted"));
            QCOMPARE(store.contains("system"), lastSystem.startsWith(testenv::root()));
            store.setValue("written", true);
            store.sync();
            // Writing must succeed, and the next line confirms the file is at the expected path.
            QCOMPARE(store.status(), QSettings::NoError);
            QVERIFY(QFileInfo::exists(expectedConfig + "/OSTRAVEN/Quillmere.conf"));
        }

        // Autostart: an entry counts only where the session reads it.
        QVERIFY(!isInWindowsStartup());
        // A hand-planted entry at the expected place turns the check true. This shows the check
        // looks there and not at the traps.
        writeText(expectedConfig + "/autostart/Quillmere.desktop", ownEntry);
        QVERIFY(isInWindowsStartup());
        removeFromWindowsStartup();
        QVERIFY(!QFileInfo::exists(expectedConfig + "/autostart/Quillmere.desktop"));
        // When the first system folder is under the test root, the row also expects the same entry
        // to be readable from that folder after adding.
        if (expectedSystem.first().startsWith(testenv::root())) {
            QVERIFY(addToWindowsStartup());
            QCOMPARE(readText(expectedConfig + "/autostart/Quillmere.desktop"), ownEntry);
            QCOMPARE(readText(expectedSystem.first() + "/autostart/Quillmere.desktop"), ownEntry);
        }

        // Trash: the home trash empties, a trash under the relative name stays.
        writeText(expectedData + "/Trash/files/item", "trashed");
        writeText(expectedData + "/Trash/info/item.trashinfo", "[Trash Info]\nPath=/x/item\n");
        // Only the trash under expectedData should empty; the traps' Trash folders are covered by
        // the final snapshot.
        emptyRecycleBin();
        QVERIFY(!QFileInfo::exists(expectedData + "/Trash/files/item"));
        QVERIFY(!QFileInfo::exists(expectedData + "/Trash/info/item.trashinfo"));

        QCOMPARE(contents(current), before);
    }

    // The program's own store is built before main: started with a relative XDG_CONFIG_HOME
    // and XDG_CONFIG_DIRS from a folder holding files under those names, it reads none of them.
    void storeBuiltBeforeMainIgnoresRelativeVariables()
    {
        writeText(current + "/.config/OSTRAVEN/Quillmere.conf", "[General]\nplanted=true\n");
        writeText(current + "/relative/OSTRAVEN.conf", "[General]\nplanted=true\n");
        // The child is this same executable run with --store from cwd, so the global store is
        // built with the relative values already in its environment.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", ".config");
        environment.insert("XDG_CONFIG_DIRS", "relative");
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(current);
        child.start(QCoreApplication::applicationFilePath(), {"--store"});
        QVERIFY(child.waitForFinished(60000));
        // Expected output: the store path under the absolute HOME, then false because the planted
        // key was not read.
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
                 qEnvironmentVariable("HOME") + "/.config/OSTRAVEN/Quillmere.conf false\n");
    }
};

int main(int argc, char **argv)
{
    // The child of storeBuiltBeforeMainIgnoresRelativeVariables: what the global store holds.
    if (argc == 2 && qstrcmp(argv[1], "--store") == 0) {
        // This branch returns before any QApplication exists, so it prints the global settings
        // object as it was built at startup.
        std::printf("%s %s\n", qPrintable(settings.fileName()), settings.contains("planted") ? "true" : "false");
        return 0;
    }
    QApplication app(argc, argv);
    TestBaseDirs test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_basedirs.moc"
