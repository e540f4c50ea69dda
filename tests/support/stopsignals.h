#ifndef QUILLMERE_TESTS_STOPSIGNALS_H
#define QUILLMERE_TESTS_STOPSIGNALS_H

#include <csignal>

namespace testenv {

// For the test tools that hold something until the script stops them: SIGTERM and SIGINT are
// blocked, so that the tool can wait for them with sigwait and clean up; the set is returned.
inline sigset_t blockStopSignals()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    return stop;
}

} // namespace testenv

#endif
