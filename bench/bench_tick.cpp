// Average CPU time of one main-timer tick: an idle tick (memory sample and tooltip)
// and a tick that runs the freeing pass, both on the real platform layer.
// Run it through bench/tick_bench.sh, which gives it a private home.

#include "app/globals.h"
#include "app/settings.h"
#include "dialogs/optionswindow.h"
#include "dialogs/statswindow.h"
#include "platform/platform.h"
#include "support/testenvironment.h"
#include "tray/freeingpass.h"
#include "tray/mainwindow.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double cpuMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// Calls the slot the timer would call; before each call, prepare sets the pass counter.
template <typename Prepare>
double averageTick(mainWindow *window, int ticks, Prepare prepare)
{
    double spent = 0;
    for (int i = 0; i < ticks; ++i) {
        prepare();
        const double start = cpuMicroseconds();
        QMetaObject::invokeMethod(window, "mainTimerFunction");
        spent += cpuMicroseconds() - start;
    }
    return spent / ticks;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    testenv::root(); // refuses to run outside a private home

    const int idleTicks = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int passTicks = argc > 2 ? std::atoi(argv[2]) : 200;

    readSystemInfo();
    loadSettings();
    theOptionsWindow = new optionsWindow;
    theStatsWindow = new statsWindow;
    theMainWindow = new mainWindow;
    for (QTimer *timer : theMainWindow->findChildren<QTimer *>())
        timer->stop();
    isStarting = false;
    analysisPower = 1;

    freeing::Counters &counters = freeing::counters();
    // Warm up the caches of the first calls (resources, translations, the status files).
    averageTick(theMainWindow, 100, [&counters] { counters.tickCounter = 0; });

    const double idle = averageTick(theMainWindow, idleTicks, [&counters] { counters.tickCounter = 0; });
    const double pass = averageTick(theMainWindow, passTicks, [&counters] { counters.tickCounter = analysisPower; });

    // The share of the platform layer: the memory sample alone.
    platform::MemoryStatus status;
    double start = cpuMicroseconds();
    for (int i = 0; i < idleTicks; ++i)
        platform::instance().memoryStatus(status);
    const double sample = (cpuMicroseconds() - start) / idleTicks;
    start = cpuMicroseconds();
    for (int i = 0; i < idleTicks; ++i)
        theMainWindow->updateTrayIcon();
    const double tooltip = (cpuMicroseconds() - start) / idleTicks;

    theStatsWindow->show();
    const double idleVisible = averageTick(theMainWindow, idleTicks, [&counters] { counters.tickCounter = 0; });

    std::printf("idle tick (sample + tooltip):            %8.2f us CPU (%d ticks)\n", idle, idleTicks);
    std::printf("idle tick, statistics dialog visible:    %8.2f us CPU (%d ticks)\n", idleVisible, idleTicks);
    std::printf("  of which the memory sample:            %8.2f us CPU\n", sample);
    std::printf("  of which the tooltip refresh:          %8.2f us CPU\n", tooltip);
    std::printf("tick with a freeing pass (level 1 to 3): %8.2f us CPU (%d ticks)\n", pass, passTicks);
    std::printf("available memory at the end: %llu MB\n", static_cast<unsigned long long>(availPhysMemory >> 20));
    return 0;
}
