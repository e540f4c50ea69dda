// The real platform's trash sound, against no sound server and against one that hangs.

#include "platform/platform.h"
#include "support/hungsoundserver.h"
#include "support/testenvironment.h"

#include <QtTest>

#include <cstdio>
#include <dlfcn.h>

namespace {

QString socketPath()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1String("/pulse/native");
}

// libcanberra's PulseAudio backend, a module beside the library (Debian's libcanberra-pulse).
// Without it libcanberra never talks to a sound server and a hung one proves nothing.
bool pulseBackendInstalled()
{
    Dl_info library = {};
    void *create = ::dlsym(RTLD_DEFAULT, "ca_context_create");
    if (!create || !::dladdr(create, &library) || !library.dli_fname)
        return false;
    const QDir folder = QFileInfo(QFile::decodeName(library.dli_fname)).absoluteDir();
    for (const QString &modules : folder.entryList({QStringLiteral("libcanberra-*")}, QDir::Dirs)) {
        if (QFileInfo::exists(folder.filePath(modules + QLatin1String("/libcanberra-pulse.so"))))
            return true;
    }
    return false;
}

} // namespace

class TestSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testenv::resetFolders();
        QVERIFY(socketPath().startsWith(testenv::root() + QLatin1Char('/')));
        // libpulse finds the server only in the private runtime folder: not through a variable,
        // nor through the X display's root window, nor by starting a PulseAudio daemon of its own.
        // libcanberra picks its backend itself. Set before the sound thread starts (children too).
        const QString clientConfig = testenv::root() + QLatin1String("/pulse-client.conf");
        QFile config(clientConfig);
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write("autospawn = no\n");
        config.close();
        qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(clientConfig));
        for (const char *name : {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "DISPLAY", "CANBERRA_DRIVER", "CANBERRA_DEVICE"})
            qunsetenv(name);
    }

    void withoutServerIsSilent()
    {
        // The private runtime folder holds no sound server: nothing may fail or wait.
        platform::Platform real;
        real.playTrashSound();
        real.playTrashSound();
    }

    // A server that accepts and never answers holds libpulse until its 30 s timeout, when it
    // closes the connection. That the connection is still open once play returns shows that
    // play did not wait for it, without timing anything.
    void hungServerHoldsNobody()
    {
        if (!pulseBackendInstalled())
            QSKIP("libcanberra's PulseAudio backend is not installed (scripts/install-deps --tests installs "
                  "libcanberra-pulse): a hung sound server cannot be tried");
        testenv::HungSoundServer server(socketPath());
        QVERIFY2(server.listening(), qPrintable(QLatin1String("cannot listen at ") + socketPath()));
        platform::Platform real;
        // The sound thread may still be busy with the sounds of the case before, which drop new
        // ones: ask again until one reaches the server.
        QTRY_VERIFY_WITH_TIMEOUT((real.playTrashSound(), server.connections() > 0), 60000);
        QCOMPARE(server.connections(), 1);
        QCOMPARE(server.openConnections(), 1);

        // Asked again while the first still waits: these return too, and add no wait behind it.
        real.playTrashSound();
        real.playTrashSound();
        QCOMPARE(server.openConnections(), 1);
        QCOMPARE(server.connections(), 1);
    }

    // Each sound asked for once the one before has been given up on reaches the server too: the
    // sound thread waits again after every sound and wakes for the next. The server drops each
    // connection, so libpulse gives that sound up at once.
    void laterSoundsArePlayed()
    {
        if (!pulseBackendInstalled())
            QSKIP("libcanberra's PulseAudio backend is not installed (scripts/install-deps --tests installs "
                  "libcanberra-pulse): a hung sound server cannot be tried");
        testenv::HungSoundServer server(socketPath());
        QVERIFY(server.listening());
        platform::Platform real;
        for (int sound = 1; sound <= 3; ++sound) {
            // Asked for while the thread still gives the sound before up, a sound is dropped: ask again.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             real.playTrashSound();
                             return server.connections() >= sound;
                         },
                         30000),
                     qPrintable(QStringLiteral("sound %1 never reached the server").arg(sound)));
            QCOMPARE(server.connections(), sound);
            server.dropConnections();
        }
    }

    // Quitting does not wait for the server either: a child that played against the hung server
    // is told to quit once its connection is there, and must end well before libpulse would give
    // that connection up.
    void quitDoesNotWaitForTheServer()
    {
        if (!pulseBackendInstalled())
            QSKIP("libcanberra's PulseAudio backend is not installed (scripts/install-deps --tests installs "
                  "libcanberra-pulse): a hung sound server cannot be tried");
        testenv::HungSoundServer server(socketPath());
        QVERIFY(server.listening());
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--play-then-quit")});
        QVERIFY(child.waitForStarted(60000));
        QTRY_COMPARE_WITH_TIMEOUT(server.connections(), 1, 60000);
        child.write("quit\n");
        child.closeWriteChannel();
        QVERIFY2(child.waitForFinished(15000), "the child still runs 15 s after it was told to quit");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(server.openConnections(), 0);
    }
};

int main(int argc, char **argv)
{
    // The child of quitDoesNotWaitForTheServer: plays, then quits as main returns, when told to.
    if (argc == 2 && qstrcmp(argv[1], "--play-then-quit") == 0) {
        platform::Platform real;
        real.playTrashSound();
        char line[16];
        return std::fgets(line, sizeof line, stdin) ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    TestSound test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sound.moc"
