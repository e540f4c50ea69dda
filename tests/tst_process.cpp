#include "app/globals.h"
#include "support/testenvironment.h"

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

// Starts the real program. Every child runs in this test's private home and folders,
// and in a network namespace of the test's own, so that the machine-wide marker (an
// abstract socket) neither sees nor blocks a copy that runs elsewhere on this machine.
class TestProcess : public QObject
{
    Q_OBJECT

private:
    std::vector<std::unique_ptr<ChildProcess>> children;
    const QString program = QStringLiteral(QUILLMERE_EXECUTABLE);

    QProcess *start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The temporary-folder sources of the cleaner: only the private TMPDIR may be among them.
        environment.remove(QStringLiteral("TMP"));
        environment.remove(QStringLiteral("TEMP"));
        children.push_back(std::make_unique<ChildProcess>());
        QProcess *child = children.back().get();
        child->setProcessEnvironment(environment);
        child->setWorkingDirectory(testenv::root() + QStringLiteral("/home"));
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(program, QStringList());
        return child;
    }

    // The marker is visible in this namespace's table of Unix sockets.
    static bool markerHeld()
    {
        QFile table(QStringLiteral("/proc/net/unix"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        return table.readAll().contains("@Global\\Quillmere_is_unning...");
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

    // Values that QSettings cannot parse (list counts it would reserve gigabytes for) under keys
    // of every kind, and in a section the program never reads: the program takes them out of
    // the file, starts, and keeps running.
    void startsOnAStoreQtCannotParse()
    {
        const QString store = settings.fileName();
        QVERIFY(QDir().mkpath(QFileInfo(store).absolutePath()));
        QFile file(store);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nStartWithWindowFlag=false\nPauseFlag=true\n"
                   "AnalysisPower=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n"
                   "DelTempHours=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n"
                   "LanguageName=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n"
                   "FirstScreenDone=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n"
                   "TrashNumber=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n"
                   "[Other]\nKey=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n");
        file.close();

        QProcess *child = start();
        QVERIFY(settle(child));
        const auto stored = [&] {
            QFile now(store);
            return now.open(QIODevice::ReadOnly) ? now.readAll() : QByteArray("@Variant(");
        };
        QVERIFY2(QTest::qWaitFor([&] { return !stored().contains("@Variant("); }, 20000), stored().constData());
        QTest::qWait(1000);
        QCOMPARE(child->state(), QProcess::Running);
        QSettings kept(store, QSettings::IniFormat);
        QCOMPARE(kept.value(QStringLiteral("StartWithWindowFlag")).toString(), QStringLiteral("false"));
        QCOMPARE(kept.value(QStringLiteral("PauseFlag")).toString(), QStringLiteral("true"));
    }

    void secondStartEndsAtOnceWithZero()
    {
        QProcess *first = start();
        QVERIFY(settle(first));
        QProcess *second = start();
        QVERIFY(endsWithZero(second));
        QCOMPARE(first->state(), QProcess::Running);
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
