// Holds a FUSE mount whose daemon stops answering after the handshake, for the scripts that
// start the real program beside one:
//
//   deadfuse FOLDER
//
// prints "mounted" once FOLDER is the mount point, holds it until SIGTERM or SIGINT, then
// prints the requests the kernel sent meanwhile ("requests: none" when there were none),
// aborts the connection and detaches the mount.

#include "support/deadfuse.h"
#include "support/stopsignals.h"

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: deadfuse FOLDER\n");
        return 2;
    }
    const sigset_t stop = testenv::blockStopSignals();

    testenv::DeadFuseMount mount;
    QString why;
    if (mount.mount(QString::fromLocal8Bit(argv[1]), false, why) != testenv::DeadFuseMount::Status::Mounted) {
        std::fprintf(stderr, "deadfuse: %s\n", qPrintable(why));
        return 1;
    }
    std::printf("mounted\n");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    const QList<quint32> requests = mount.takeRequests();
    std::printf("requests: %s\n", requests.isEmpty() ? "none" : qPrintable(testenv::DeadFuseMount::describe(requests)));
    std::fflush(stdout);
    return 0;
}
