#pragma once

// What the benchmark programs share: the CPU time of the whole process, the
// event loop run between ticks as a program runs it, and a main() that runs
// the benchmarks on the offscreen platform or, given --xvfb, on a private
// Xvfb through the X server tests' helpers, so that a window's repaint is
// transferred to a real X server as a program's is.

#include "common/testsupport/x11/xserver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>

/// The CPU time used so far by every thread of this process (the toolkit's
/// X event reader included), in seconds.
inline double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// Runs the event loop for ms milliseconds, as a program idles between two
/// ticks of its timer; with ms 0, handles what is pending once.
inline void RunEventLoopFor(int ms)
{
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/// The main() of a benchmark program: with --xvfb (taken out of the
/// arguments) on a private Xvfb, otherwise on the platform QT_QPA_PLATFORM
/// names, offscreen by default; then the program's Application and the
/// benchmarks the remaining arguments select.
template <class Application>
int RunBenchmarks(int argc, char **argv)
{
    bool xvfb = false;
    int kept = 1;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--xvfb") == 0)
            xvfb = true;
        else
            argv[kept++] = argv[k];
    }
    argc = kept;
    argv[argc] = nullptr;
    VirtualDisplay display; // ends after the application
    if (xvfb) {
        if (!UseVirtualDisplay(display))
            return 1;
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
