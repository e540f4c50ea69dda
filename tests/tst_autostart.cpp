/*
 * Tests the autostart functions from app/autostart.h against desktop entries named
 * Quillmere.desktop in two folders below the private test root: xdg/autostart, called the system
 * folder here, and config/autostart, the user folder. Before each case, init clears an immutable
 * flag, recreates the private folders and empties the settings, so cases share no files or stored
 * keys. Helpers build the exact bytes an add is expected to write, read and describe what stands
 * at a path, and block a folder with a regular file. main doubles as a child mode: with
 * --register, a copy of this program at an odd path registers itself and prints what it saw, and
 * the path tests parse that line.
 */
#include "app/autostart.h"
#include "app/globals.h"
#include "support/testenvironment.h"

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemFolder()
{
    return testenv::root() + QStringLiteral("/xdg/autostart");
}

QString userFolder()
{
    return testenv::root() + QStringLiteral("/config/autostart");
}

QString systemEntry()
{
    return systemFolder() + QStringLiteral("/Quillmere.desktop");
}

QString userEntry()
{
    return userFolder() + QStringLiteral("/Quillmere.desktop");
}

// The whole file an add is expected to write; cases compare entire files against it, so key order
// and the final newline count. For example, "/a/b" gives "[Desktop
// Entry]\nType=Application\nName=Quillmere\nExec=/a/b\nIcon=quillmere\n".
QByteArray entryFor(const QByteArray &exec)
{
    return "[Desktop Entry]\nType=Application\nName=Quillmere\nExec=" + exec + "\nIcon=quillmere\n";
}

QByteArray entryFor(const QString &exec)
{
    return entryFor(exec.toUtf8());
}

// An empty array for a file that is missing or cannot be opened, so comparing it with an expected
// entry fails instead of stopping the case.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// A failing QVERIFY here returns only from this helper, but it still marks the running case as
// failed. The parent folders are made first so that entries can be written into folders that do
// not exist yet.
void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// The entry's own type and mode, not those of a link's target; -1 when there is none.
int entryMode(const QString &path)
{
    struct stat st;
    // lstat rather than stat, so a link reports itself instead of its target.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode) : -1;
}

// What stands at path, to compare before and after: type and mode, and a file's content.
QByteArray describe(const QString &path)
{
    const int mode = entryMode(path);
    if (mode == -1)
        return "nothing";
    // The mode is written in octal, so a regular file with mode 0644 gives "100644". Content is
    // read only for regular files, which means a FIFO is never opened, since that open would
    // block.
    const QByteArray type = QByteArray::number(mode, 8);
    return S_ISREG(mode) ? type + ' ' + readFile(path) : type;
}

QStringList folderContents(const QString &folder)
{
    // Hidden and system entries are listed too, so a leftover such as a temporary file made during
    // a write would show up in the comparison.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// A regular file where the folder should be: not even root can create the folder.
void blockFolder(const QString &folder)
{
    // The folder is removed first, because a file cannot be opened for writing at a path that is a
    // folder.
    QDir(folder).removeRecursively();
    writeFile(folder, "not a folder");
}

bool setImmutable(const QString &path, bool on)
{
    // Returns false when chattr cannot be started or fails; callers skip in that case. init clears
    // the flag again, so a case that stops early leaves a removable file.
    return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

// Reverses the general string escapes, then the quoting of one Exec argument, as a
// desktop launching the entry does.
QString launchedProgram(const QString &value)
{
    QString unescaped;
    // First pass: a backslash before n or t becomes a newline or a tab, and any other escaped
    // character is taken as it is. A lone backslash at the end stays.
    for (int i = 0; i < value.size(); ++i) {
        if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            unescaped += next == QLatin1Char('n') ? QChar('\n') : next == QLatin1Char('t') ? QChar('\t') : next;
        } else {
            unescaped += value.at(i);
        }
    }
    // "%%" becomes "%", so "/100%%/tst_autostart" gives "/100%/tst_autostart".
    unescaped.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (!unescaped.startsWith(QLatin1Char('"')))
        return unescaped.contains(QLatin1Char(' ')) ? QString() : unescaped;
    if (!unescaped.endsWith(QLatin1Char('"')))
        return QString();
    const QString inner = unescaped.mid(1, unescaped.size() - 2);
    QString program;
    // Second pass, inside the quotes: a backslash keeps the next character, and a bare quote gives
    // an empty string. As a trace, file text a\\"b becomes a\"b after the first pass and a"b after
    // this one.
    for (int i = 0; i < inner.size(); ++i) {
        if (inner.at(i) == QLatin1Char('\\') && i + 1 < inner.size())
            ++i;
        else if (inner.at(i) == QLatin1Char('"'))
            return QString();
        program += inner.at(i);
    }
    return program;
}

} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT

    QString self;

private slots:
    void initTestCase()
    {
        self = QCoreApplication::applicationFilePath();
        // The literal expectations below need a build path that is never quoted.
        if (self.contains(QRegularExpression(QStringLiteral("[\\s\"'\\\\><~|&;$*?#()`%]"))))
            QSKIP("the build folder's path needs quoting");
    }

    void init()
    {
        // Must come before resetFolders: while the immutable flag is still set, that file could
        // not be removed with its folder.
        setImmutable(systemEntry(), false);
        // Clears whatever an earlier case left where the folders belong, such as a regular file or
        // a link.
        QFile::remove(systemFolder());
        QFile::remove(userFolder());
        testenv::resetFolders();
        testenv::clearSettings();
    }

    void nothingRegisteredAtFirst()
    {
        QVERIFY(!isInWindowsStartup());
        // Removing when nothing is registered must not create the user folder.
        removeFromWindowsStartup();
        QVERIFY(!QFileInfo::exists(userFolder()));
    }

    void addWritesBothFoldersWhenBothAreWritable()
    {
        // With both folders writable, the same entry is expected in each of them.
        QVERIFY(addToWindowsStartup());
        QCOMPARE(readFile(systemEntry()), entryFor(self));
        QCOMPARE(readFile(userEntry()), entryFor(self));
        QVERIFY(isInWindowsStartup());

        removeFromWindowsStartup();
        QVERIFY(!QFileInfo::exists(systemEntry()));
        QVERIFY(!QFileInfo::exists(userEntry()));
        QVERIFY(!isInWindowsStartup());
    }

    void addSucceedsThroughTheUserFolderAlone()
    {
        // With the system folder blocked, the add still succeeds through the user folder and
        // leaves the blocking file as it was.
        blockFolder(systemFolder());
        QVERIFY(addToWindowsStartup());
        QCOMPARE(readFile(userEntry()), entryFor(self));
        QCOMPARE(readFile(systemFolder()), QByteArray("not a folder"));
    }

    void addFailsWhenNoEntryCanBeWritten_data()
    {
        QTest::addColumn<bool>("entriesAreFolders");
        QTest::newRow("folders are regular files") << false;
        QTest::newRow("entries are folders") << true;
    }

    void addFailsWhenNoEntryCanBeWritten()
    {
        QFETCH(bool, entriesAreFolders);

        if (entriesAreFolders) {
            // Folders standing at both entry paths; writes there must fail, and the folders must
            // survive both the add and the remove.
            QVERIFY(QDir().mkpath(systemEntry()));
            QVERIFY(QDir().mkpath(userEntry()));
        } else {
            blockFolder(systemFolder());
            blockFolder(userFolder());
        }
        QVERIFY(!addToWindowsStartup());
        QVERIFY(!isInWindowsStartup());
        removeFromWindowsStartup();
        if (entriesAreFolders) {
            // A write that fails leaves nothing of its own behind.
            for (const QString &folder : {systemFolder(), userFolder()})
                QCOMPARE(folderContents(folder), QStringList{"Quillmere.desktop"});
            QVERIFY(QFileInfo(systemEntry()).isDir());
            QVERIFY(QFileInfo(userEntry()).isDir());
        }
    }

    void linkAtTheEntry_data()
    {
        QTest::addColumn<bool>("system");
        QTest::addColumn<QString>("pointsAt"); // outside both folders

        for (const bool system : {false, true}) {
            const char *folder = system ? "system" : "user";
            // Each link target lies under home, outside both autostart folders, and is checked
            // before and after by describe.
            QTest::addRow("%s: to our entry elsewhere", folder) << system << "our entry";
            QTest::addRow("%s: to another file", folder) << system << "another file";
            QTest::addRow("%s: dangling", folder) << system << "nothing";
            QTest::addRow("%s: to a FIFO", folder) << system << "fifo";
        }
    }

    // Reading follows a link to a regular file, as the session does; removing and writing act
    // on the name itself and never touch what the link points at.
    void linkAtTheEntry()
    {
        QFETCH(bool, system);
        QFETCH(QString, pointsAt);

        const QString entry = system ? systemEntry() : userEntry();
        const QString outside = testenv::root() + QStringLiteral("/home/outside");
        const QByteArray outsidePath = QFile::encodeName(outside);
        if (pointsAt == QLatin1String("our entry") || pointsAt == QLatin1String("another file")) {
            writeFile(outside, pointsAt == QLatin1String("our entry") ? entryFor(self) + "Comment=kept\n"
                                                                      : QByteArray("not an entry\n"));
            // Read-only, and the mode is part of describe, so a change of mode made through the
            // link would show as well.
            QCOMPARE(::chmod(outsidePath.constData(), 0444), 0);
        } else if (pointsAt == QLatin1String("fifo")) {
            // A FIFO target: a reader that opened it without checking the type would block.
            QCOMPARE(::mkfifo(outsidePath.constData(), 0644), 0);
        }
        const QByteArray before = describe(outside);
        QVERIFY(QDir().mkpath(QFileInfo(entry).absolutePath()));

        QVERIFY(QFile::link(outside, entry));
        // Only a link to a regular file that holds this program's entry counts as registered.
        QCOMPARE(isInWindowsStartup(), pointsAt == QLatin1String("our entry"));
        removeFromWindowsStartup();
        // Removing deletes the link itself and leaves its target as it was.
        QCOMPARE(entryMode(entry), -1);
        QCOMPARE(describe(outside), before);

        QVERIFY(QFile::link(outside, entry));
        // The add replaces the link with a regular file at the entry's own name, so the target is
        // untouched.
        QVERIFY(addToWindowsStartup());
        QCOMPARE(describe(outside), before);
        QVERIFY(S_ISREG(entryMode(entry)));
        QCOMPARE(readFile(entry), entryFor(self));
        for (const QString &folder : {systemFolder(), userFolder()})
            QCOMPARE(folderContents(folder), QStringList{"Quillmere.desktop"});
    }

    // A linked configuration folder is a common setup: the entry goes into the folder it names.
    void linkedFolderIsFollowed()
    {
        const QString real = testenv::root() + QStringLiteral("/home/dotfiles/autostart");
        QVERIFY(QDir().mkpath(real));
        QVERIFY(QFile::link(real, userFolder()));
        blockFolder(systemFolder());

        QVERIFY(addToWindowsStartup());
        // The user folder stays a link; the entry is written into the folder it names, and
        // removing it empties that folder again.
        QVERIFY(S_ISLNK(entryMode(userFolder())));
        QCOMPARE(readFile(real + QStringLiteral("/Quillmere.desktop")), entryFor(self));
        removeFromWindowsStartup();
        QCOMPARE(folderContents(real), QStringList());
    }

    void entries_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("registered");

        const QByteArray path = QCoreApplication::applicationFilePath().toUtf8();
        QByteArray upper = path;
        // Only the case differs, so on a case-sensitive file system it names another file.
        upper.replace("tst_autostart", "TST_AUTOSTART");
        QByteArray backslashes = path;
        // Each slash becomes two backslashes in the file; unescaping turns them into a single
        // backslash, which is not a separator.
        backslashes.replace('/', "\\\\");
        QByteArray doubled = path;
        // A doubled slash resolves to the same file, yet the tests expect it not to count: the
        // comparison is on the text, not on the resolved file.
        doubled.replace("/tst_", "//tst_");
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Quillmere\n";

        QTest::newRow("ours") << entryFor(QString::fromUtf8(path)) << true;
        // Comment lines, CRLF line ends, blanks around the equals sign and extra keys still count
        // as a match.
        QTest::newRow("other keys, comments, CRLF, blanks at =")
            << "# written by a session tool\r\n[Desktop Entry]\r\nName=Quillmere\r\nExec = " + path +
                   "\r\nX-GNOME-Autostart-enabled=true\r\n"
            << true;
        QTest::newRow("another folder") << head + "Exec=/opt/quillmere/tst_autostart\n" << false;
        QTest::newRow("quoted") << head + "Exec=\"" + path + "\"\n" << false;
        QTest::newRow("argument") << head + "Exec=" + path + " --hidden\n" << false;
        QTest::newRow("field code") << head + "Exec=" + path + " %u\n" << false;
        QTest::newRow("trailing blank") << head + "Exec=" + path + " \n" << false;
        QTest::newRow("letter case") << head + "Exec=" + upper + "\n" << false;
        QTest::newRow("backslash separators") << head + "Exec=" + backslashes + "\n" << false;
        QTest::newRow("doubled slash") << head + "Exec=" + doubled + "\n" << false;
        QTest::newRow("no Exec") << head << false;
        QTest::newRow("Exec in another group") << head + "[Desktop Action Go]\nExec=" + path + "\n" << false;
        QTest::newRow("not a desktop entry") << "Exec=" + path + "\n" << false;
        // The Exec must sit in the Desktop Entry group, and that group must come first in the
        // file.
        QTest::newRow("another first group") << "[Settings]\nExec=" + path + "\n[Desktop Entry]\nExec=" + path + "\n"
                                             << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void entries()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, registered);

        // The same contents are checked first in the user folder, then in the system folder.
        writeFile(userEntry(), contents);
        QCOMPARE(isInWindowsStartup(), registered);
        removeFromWindowsStartup();
        QVERIFY(!QFileInfo::exists(userEntry()));

        // The same file in the system folder counts the same; an add replaces it whole.
        writeFile(systemEntry(), contents);
        QCOMPARE(isInWindowsStartup(), registered);
        // Whatever stood there, an add overwrites both entries with exactly entryFor(self).
        QVERIFY(addToWindowsStartup());
        QCOMPARE(readFile(systemEntry()), entryFor(self));
        QCOMPARE(readFile(userEntry()), entryFor(self));
    }

    void aMatchingSystemEntryIsEnough()
    {
        writeFile(systemEntry(), entryFor(self));
        // A user entry for another path does not cancel a matching system entry.
        writeFile(userEntry(), entryFor(QStringLiteral("/elsewhere/quillmere")));
        QVERIFY(isInWindowsStartup());
        // A folder where the user's entry should be is no entry either.
        QFile::remove(userEntry());
        QDir().mkpath(userEntry());
        QVERIFY(isInWindowsStartup());
        QFile::remove(systemEntry());
        QVERIFY(!isInWindowsStartup());
    }

    void aSystemEntryThatCannotBeRemovedKeepsUsRegistered()
    {
        writeFile(systemEntry(), entryFor(self));
        writeFile(userEntry(), entryFor(self));
        // Setting the flag fails when the test does not run as root or the file system lacks
        // attributes.
        if (!setImmutable(systemEntry(), true))
            QSKIP("chattr +i does not work here");
        removeFromWindowsStartup();
        // Results are taken before the flag is cleared, so the flag is cleared even when one of
        // the checks below fails and returns early.
        const bool stillThere = QFileInfo::exists(systemEntry());
        const bool registered = isInWindowsStartup();
        setImmutable(systemEntry(), false);
        QVERIFY(stillThere);
        QVERIFY(!QFileInfo::exists(userEntry()));
        QVERIFY(registered);
    }

    void pathsThatNeedQuoting_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("execTail");

        // execTail: the Exec value after the private root, as the file must hold it.
        QTest::newRow("space") << QStringLiteral("with space") << QStringLiteral("/with space/tst_autostart");
        // A percent sign is doubled, since a single one would start a field code.
        QTest::newRow("percent alone") << QStringLiteral("100%") << QStringLiteral("/100%%/tst_autostart");
        QTest::newRow("specials") << QStringLiteral("a\"b`c$d\\e'f>g<h~i|j&k;l*m?n#o(p)q%r")
                                  << QStringLiteral(
                                         "/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e'f>g<h~i|j&k;l*m?n#o(p)q%%r/tst_autostart");
    }

    void pathsThatNeedQuoting()
    {
        QFETCH(QString, folder);
        QFETCH(QString, execTail);

        // applicationFilePath follows links, so the program itself is copied there.
        const QString base = testenv::root() + QStringLiteral("/tmp");
        const QString copy = base + QLatin1Char('/') + folder + QStringLiteral("/tst_autostart");
        QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier row is
        // removed first.
        QFile::remove(copy);
        QVERIFY(QFile::copy(self, copy));

        QProcess child;
        // The child inherits this environment, so it writes into the same private folders that
        // init has just emptied.
        child.start(copy, {QStringLiteral("--register")});
        QVERIFY(child.waitForFinished(60000));
        // Expected: nothing registered before, the add succeeds, and the copy then finds its own
        // entry.
        QCOMPARE(child.readAllStandardOutput(), QByteArray("was 0 add 1 registered 1\n"));

        // Rows with a quote or a space expect the whole value in quotes; the percent row expects
        // no quotes.
        const bool quoted = execTail.contains(QLatin1Char('"')) || execTail.contains(QLatin1Char(' '));
        const QString exec = quoted ? QLatin1Char('"') + base + execTail + QLatin1Char('"') : base + execTail;
        QCOMPARE(QString::fromUtf8(readFile(userEntry())), QString::fromUtf8(entryFor(exec)));
        // Undoing the escapes and quotes as a desktop would must give back exactly the path of the
        // copy.
        QCOMPARE(launchedProgram(exec), copy);
        // Our own program elsewhere does not count it as its own.
        QVERIFY(!isInWindowsStartup());
    }

    void pathsThatAreNotPlainText_data()
    {
        QTest::addColumn<QByteArray>("folder");  // as the file system holds the name
        QTest::addColumn<QByteArray>("foreign"); // the same name in an entry found there beforehand
        QTest::addColumn<bool>("registers");

        // A desktop entry is UTF-8 text: no entry can name this folder, and the one a lossy
        // reading of the name would write starts another path.
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9") << QByteArray("caf\xef\xbf\xbd") << false;
        // The replacement character itself is plain text; a Latin-1 byte in its place is not it.
        QTest::newRow("replacement character") << QByteArray("caf\xef\xbf\xbd") << QByteArray("caf\xe9") << true;
    }

    void pathsThatAreNotPlainText()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, foreign);
        QFETCH(bool, registers);

        // Qt cannot name such a folder, so it is made through the system calls, and the copy is
        // started through a link with a plain name (applicationFilePath follows links).
        const QByteArray base = QFile::encodeName(testenv::root() + QStringLiteral("/tmp"));
        // These names need not be valid UTF-8, so they stay byte arrays and go to the POSIX calls
        // unchanged.
        const QByteArray dir = base + '/' + folder;
        const QByteArray copy = dir + "/tst_autostart";
        const QString staging = testenv::root() + QStringLiteral("/tmp/staging");
        const QString link = testenv::root() + QStringLiteral("/tmp/link");
        // Runs even when a check below returns early; the link and the copy are removed first, so
        // rmdir finds the folder empty.
        const auto removeCopy = qScopeGuard([&] {
            ::unlink(QFile::encodeName(link).constData());
            ::unlink(copy.constData());
            ::rmdir(dir.constData());
        });
        QCOMPARE(::mkdir(dir.constData(), 0755), 0);
        // The copy is made under a plain name, then renamed into the folder that Qt cannot name.
        QVERIFY(QFile::copy(self, staging));
        QCOMPARE(::rename(QFile::encodeName(staging).constData(), copy.constData()), 0);
        QCOMPARE(::symlink(copy.constData(), QFile::encodeName(link).constData()), 0);

        const QByteArray foreignEntry = entryFor(base + '/' + foreign + "/tst_autostart");
        // A foreign entry is already there, so a refused add must leave it exactly as it was.
        writeFile(userEntry(), foreignEntry);

        QProcess child;
        child.start(link, {QStringLiteral("--register")});
        QVERIFY(child.waitForFinished(60000));
        if (registers) {
            QCOMPARE(child.readAllStandardOutput(), QByteArray("was 0 add 1 registered 1\n"));
            QCOMPARE(readFile(userEntry()), entryFor(copy));
            QCOMPARE(readFile(systemEntry()), entryFor(copy));
        } else {
            // The add is refused: the foreign user entry stays, and no system entry appears.
            QCOMPARE(child.readAllStandardOutput(), QByteArray("was 0 add 0 registered 0\n"));
            QCOMPARE(readFile(userEntry()), foreignEntry);
            QVERIFY(!QFileInfo::exists(systemEntry()));
        }
    }

    void reconcile_data()
    {
        QTest::addColumn<bool>("flag");
        // The entry placed before reconciling: a matching one in the system or the user folder,
        // one for another path, or nothing.
        QTest::addColumn<QString>("existing"); // "", "system", "user" or "other"
        QTest::addColumn<bool>("flagAfter");
        QTest::addColumn<bool>("keyStored");
        QTest::addColumn<bool>("writtenByUs");

        QTest::newRow("flag set, nothing there: written") << true << QString() << true << false << true;
        QTest::newRow("flag set, another path: overwritten") << true << "other" << true << false << true;
        QTest::newRow("flag set, registered: untouched") << true << "user" << true << false << false;
        QTest::newRow("flag clear, system entry: flag on") << false << "system" << true << true << false;
        QTest::newRow("flag clear, user entry: flag on") << false << "user" << true << true << false;
        QTest::newRow("flag clear, another path: nothing") << false << "other" << false << false << false;
        QTest::newRow("flag clear, nothing: nothing") << false << QString() << false << false << false;
    }

    void reconcile()
    {
        QFETCH(bool, flag);
        QFETCH(QString, existing);
        QFETCH(bool, flagAfter);
        QFETCH(bool, keyStored);
        QFETCH(bool, writtenByUs);

        // Our own entries are marked by an extra key, which an add would drop.
        const QByteArray marked = entryFor(self) + "Comment=kept\n";
        if (existing == QLatin1String("system"))
            writeFile(systemEntry(), marked);
        else if (existing == QLatin1String("user"))
            writeFile(userEntry(), marked);
        else if (existing == QLatin1String("other"))
            writeFile(userEntry(), entryFor(QStringLiteral("/elsewhere/quillmere")));

        // The flag lives in the program's globals, shared with reconcileWindowsStartup.
        startWithWindowsFlag = flag;
        reconcileWindowsStartup();
        QCOMPARE(startWithWindowsFlag, flagAfter);
        // The key is expected only when an existing entry turned the flag on, and then its value
        // is true.
        QCOMPARE(settings.contains(QStringLiteral("StartWithWindowFlag")), keyStored);
        if (keyStored)
            QCOMPARE(settings.value(QStringLiteral("StartWithWindowFlag")).toBool(), true);
        QCOMPARE(readFile(userEntry()) == entryFor(self), writtenByUs);
        if (existing == QLatin1String("system") || existing == QLatin1String("user"))
            QCOMPARE(readFile(existing == QLatin1String("system") ? systemEntry() : userEntry()), marked);
    }

    void reconcileKeepsTheFlagWhenTheWritesFail()
    {
        // With both folders blocked, the flag is kept in memory, but no key is stored.
        blockFolder(systemFolder());
        blockFolder(userFolder());
        startWithWindowsFlag = true;
        reconcileWindowsStartup();
        QVERIFY(startWithWindowsFlag);
        QVERIFY(!settings.contains(QStringLiteral("StartWithWindowFlag")));
    }
};

int main(int argc, char *argv[])
{
    // The copy of this program at an odd path registers itself and says what it saw.
    if (argc > 1 && std::strcmp(argv[1], "--register") == 0) {
        // The application object must exist before applicationFilePath, which the autostart calls
        // may use, can answer.
        QCoreApplication app(argc, argv);
        const bool was = isInWindowsStartup();
        const bool added = addToWindowsStartup();
        std::printf("was %d add %d registered %d\n", was ? 1 : 0, added ? 1 : 0, isInWindowsStartup() ? 1 : 0);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestAutostart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_autostart.moc"
