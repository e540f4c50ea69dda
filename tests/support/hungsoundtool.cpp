// A sound server that hangs, for the scripts that start the real program beside one:
//
//   hungsound SOCKET
//
// listens at SOCKET (such as $XDG_RUNTIME_DIR/pulse/native), prints "listening", accepts every
// connection and answers none until SIGTERM or SIGINT, then prints how many it accepted
// ("connections: 1").

#include "support/hungsoundserver.h"
#include "support/stopsignals.h"

#include <csignal>
#include <cstdio>
#include <ctime>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hungsound SOCKET\n");
        return 2;
    }
    const sigset_t stop = testenv::blockStopSignals();

    testenv::HungSoundServer server(QString::fromLocal8Bit(argv[1]));
    if (!server.listening()) {
        std::fprintf(stderr, "hungsound: cannot listen at %s\n", argv[1]);
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    const timespec tick = {0, 100 * 1000 * 1000};
    while (sigtimedwait(&stop, nullptr, &tick) < 0)
        server.connections();
    std::printf("connections: %d\n", server.connections());
    std::fflush(stdout);
    return 0;
}
