#include "app/globals.h"
#include "platform/opener.h"
#include "platform/runningmarker.h"
#include "support/testenvironment.h"

#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

// A child that dies with the test, even when the test itself is killed.
class ChildProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have died between the fork and the line above.
        if (::getppid() != parent)
            ::_exit(1);
    }

private:
    const pid_t parent = ::getpid();
};

// Starts the real program. Every child runs in private folders of this test (a second
// session gets its own), and in a network namespace of the test's own, so that the
// machine-wide marker (an abstract socket) neither sees nor blocks a copy that runs
// elsewhere on this machine.
class TestProcess : public QObject
{
    Q_OBJECT

private:
    std::vector<std::unique_ptr<ChildProcess>> children;
    const QString program = QStringLiteral(QUILLMERE_EXECUTABLE);
    // The machine-wide marker's name, as the program binds it.
    static constexpr char markerName[] = "Global\\Quillmere_is_unning...";

    // Starts the built program, or the one at path, in the test's login session and folders;
    // the variables in changes replace their namesakes (they must name private folders too).
    QProcess *start(const QString &path = QString(), const QProcessEnvironment &changes = QProcessEnvironment())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The temporary-folder sources of the cleaner: only the private TMPDIR may be among them.
        environment.remove(QStringLiteral("TMP"));
        environment.remove(QStringLiteral("TEMP"));
        environment.insert(QStringLiteral("XDG_SESSION_ID"), QStringLiteral("quillmere-test-1"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":91"));
        environment.insert(changes);
        // A copy that the marker fails to stop runs its cleaners: only ever on folders of this test.
        for (const char *name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            if (!environment.value(QLatin1String(name)).startsWith(testenv::root() + QLatin1Char('/')))
                qFatal("%s is not below the test's private root", name);
        }
        children.push_back(std::make_unique<ChildProcess>());
        QProcess *child = children.back().get();
        child->setProcessEnvironment(environment);
        child->setWorkingDirectory(environment.value(QStringLiteral("HOME")));
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(path.isEmpty() ? program : path, QStringList());
        return child;
    }

    // Everything below folder, as paths relative to it.
    static QStringList entriesBelow(const QString &folder)
    {
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries.append(QDir(folder).relativeFilePath(it.next()));
        entries.sort();
        return entries;
    }

    // The marker is visible in this namespace's table of Unix sockets.
    static bool markerHeld()
    {
        QFile table(QStringLiteral("/proc/net/unix"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        return table.readAll().contains(QByteArray("@") + markerName);
    }

    static bool settle(QProcess *child) { return child->waitForStarted(10000) && QTest::qWaitFor(markerHeld, 20000); }

    static bool endsWithZero(QProcess *child)
    {
        return (child->state() == QProcess::NotRunning || child->waitForFinished(20000)) &&
               child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        testenv::root();
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        if (::unshare(CLONE_NEWNET) != 0) {
            qWarning("no private network namespace: a copy running elsewhere on this machine would disturb this test");
            if (markerHeld())
                QSKIP("a copy of the program runs on this machine");
        }
        QVERIFY(!markerHeld());
    }

    void init()
    {
        testenv::resetFolders();
        QFile::setPermissions(testenv::root() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Kills every child, also when a check failed half-way.
    void cleanup()
    {
        for (const auto &child : children) {
            child->kill();
            child->waitForFinished(10000);
        }
        children.clear();
        QVERIFY(QTest::qWaitFor([] { return !markerHeld(); }, 10000));
    }

    void firstStartWritesTheStartFlagAndTheDocuments()
    {
        const QString folder = QFileInfo(program).absolutePath();
        const QStringList documents{"documentation_en.html", "documentation_fr.html", "licence_en.rtf",
                                    "licence_fr.rtf"};
        for (const QString &name : documents)
            QFile::remove(folder + QLatin1Char('/') + name);
        const QString store = settings.fileName();
        QVERIFY(!QFile::exists(store));

        QProcess *first = start();
        QVERIFY(settle(first));
        QVERIFY(QTest::qWaitFor(
            [&] { return QSettings(store, QSettings::IniFormat).value("StartWithWindowFlag").toString() == "true"; },
            20000));
        for (const QString &name : documents) {
            QFile written(folder + QLatin1Char('/') + name);
            QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(name));
            QFile embedded(QStringLiteral(":/") + name);
            QVERIFY(embedded.open(QIODevice::ReadOnly));
            QVERIFY2(written.readAll() == embedded.readAll(), qPrintable(name));
        }
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Values that Qt's own INI parser could not bear (list counts it would reserve gigabytes for)
    // under keys of every kind, and in a section the program never reads: to the program they are
    // text. It starts, keeps running, and leaves the file as it was.
    void startsOnAStoreQtCannotParse()
    {
        const QString store = settings.fileName();
        QVERIFY(QDir().mkpath(QFileInfo(store).absolutePath()));
        QFile file(store);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray contents = "[General]\nStartWithWindowFlag=false\nPauseFlag=true\n"
                                    "AnalysisPower=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n"
                                    "DelTempHours=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n"
                                    "FirstScreenDone=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n"
                                    "LanguageName=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n"
                                    "TrashNumber=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n\n"
                                    "[Other]\nKey=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n";
        file.write(contents);
        file.close();

        QProcess *child = start();
        QVERIFY(settle(child));
        QTest::qWait(1000);
        QCOMPARE(child->state(), QProcess::Running);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), contents);
    }

    // In another session or from another path, the per-session check does not see the first
    // copy: only the machine-wide marker stops the second one there.
    void secondStartEndsAtOnceWithZero_data()
    {
        QTest::addColumn<bool>("copied");
        QTest::addColumn<bool>("otherSession");
        QTest::newRow("same file, same session") << false << false;
        QTest::newRow("another session") << false << true;
        QTest::newRow("a copy at another path") << true << false;
    }

    void secondStartEndsAtOnceWithZero()
    {
        QFETCH(bool, copied);
        QFETCH(bool, otherSession);
        // The second copy's own folder: the copied executable, or the home and XDG folders of its session.
        const QString own = testenv::root() + QStringLiteral("/second");
        QDir(own).removeRecursively();
        QVERIFY(QDir().mkpath(own));
        QString path;
        if (copied) {
            path = own + QStringLiteral("/quillmere");
            QVERIFY(QFile::copy(program, path));
            QVERIFY(QFileInfo(path).isExecutable());
        }
        QProcessEnvironment changes;
        if (otherSession) {
            const char *folders[][2] = {
                {"HOME", "home"},           {"XDG_CONFIG_HOME", "config"},  {"XDG_DATA_HOME", "data"},
                {"XDG_CONFIG_DIRS", "xdg"}, {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}};
            for (const auto &folder : folders) {
                const QString sub = own + QLatin1Char('/') + QLatin1String(folder[1]);
                QVERIFY(QDir().mkpath(sub));
                changes.insert(QLatin1String(folder[0]), sub);
            }
            QVERIFY(QFile::setPermissions(own + QStringLiteral("/runtime"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            changes.insert(QStringLiteral("XDG_SESSION_ID"), QStringLiteral("quillmere-test-2"));
            changes.insert(QStringLiteral("DISPLAY"), QStringLiteral(":92"));
        }
        const QStringList before = entriesBelow(own);

        QProcess *first = start();
        QVERIFY(settle(first));
        QProcess *second = start(path, changes);
        QVERIFY(endsWithZero(second));
        QCOMPARE(first->state(), QProcess::Running);
        // It ended before it wrote a thing: no settings, autostart entry or documents of its own.
        QCOMPARE(entriesBelow(own), before);
    }

    void twentySimultaneousStartsLeaveOne()
    {
        std::vector<QProcess *> started;
        for (int i = 0; i < 20; ++i)
            started.push_back(start());
        for (QProcess *child : started)
            QVERIFY(child->waitForStarted(10000));
        QVERIFY(QTest::qWaitFor(markerHeld, 20000));

        // All but one end with code 0; the one left keeps running.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::count_if(started.begin(), started.end(),
                                     [](QProcess *child) { return child->state() == QProcess::NotRunning; }) == 19;
            },
            60000));
        QTest::qWait(1000);
        int running = 0;
        for (QProcess *child : started) {
            if (child->state() == QProcess::Running)
                ++running;
            else
                QVERIFY(endsWithZero(child));
        }
        QCOMPARE(running, 1);
    }

    // Help and License start a viewer through the opener, and the viewer may outlive the program:
    // it must not hold the marker, or every later start would end at once, silently.
    void programsOpenedFromOursDoNotHoldTheMarker()
    {
        const QString folder = testenv::root() + QStringLiteral("/opened");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString document = folder + QStringLiteral("/licence_en.rtf");
        const QString viewerPid = folder + QStringLiteral("/viewer.pid");
        const QString opener = folder + QStringLiteral("/opener");
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // As xdg-open does: starts the viewer in the background and ends.
        file.setFileName(opener);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nsleep 60 &\necho $! > '" + QFile::encodeName(viewerPid) + "'\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        auto marker = std::make_unique<RunningMarker>(markerName);
        QVERIFY(marker->isHeld());
        QVERIFY(platform::openDocumentWith(opener, document, 10000));
        file.setFileName(viewerPid);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t viewer = pid_t(file.readAll().trimmed().toInt());
        QVERIFY(viewer > 0);
        const auto endViewer = qScopeGuard([viewer] { ::kill(viewer, SIGKILL); });
        QCOMPARE(::kill(viewer, 0), 0);

        // The program quits; the viewer stays open.
        marker.reset();
        QVERIFY2(!markerHeld(), "the viewer holds the marker");
        QVERIFY(!RunningMarker(markerName).alreadyExists());
    }

    void startAfterAKilledCopyRuns()
    {
        QProcess *first = start();
        QVERIFY(settle(first));
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(10000));
        QCOMPARE(first->exitStatus(), QProcess::CrashExit);

        QProcess *next = start();
        QVERIFY(settle(next));
        QTest::qWait(500);
        QCOMPARE(next->state(), QProcess::Running);
        QVERIFY(endsWithZero(start()));
    }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
