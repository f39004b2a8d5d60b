/*
 * Carries out a batch of simulation runs on worker threads, then commits them and writes their CSV
 * files from the calling thread. Workers claim run numbers from an atomic counter and leave each
 * finished run in its own slot, while the caller wakes every 100 ms to move the progress bar.
 * Slots are read only after all workers are joined, and an interruption or lack of memory returns
 * before anything is committed.
 */
#include "common/headlessdriver.h"

#include "common/csvexport.h"
#include "common/interruption.h"
#include "common/progressbar.h"
#include "common/programoptions.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

int DriveRuns(const RunPlan &plan)
{
    const InterruptionGuard interruption;
    const int runs = std::max(plan.runs, 1);
    // Sized up front, so workers can fill different slots without a lock and no slot ever moves.
    std::vector<QByteArray> csv(static_cast<std::size_t>(runs));
    // Every run is kept to the end, so that nothing of any is committed
    // unless all of them ran to the end.
    std::vector<std::unique_ptr<SteppedRun>> kept(static_cast<std::size_t>(runs));
    std::atomic<int> next{0};
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> outOfMemory{false};
    std::mutex mutex;
    std::condition_variable finishedOne;
    int finished = 0;

    // Each worker takes the next run not yet begun, makes it, runs it and
    // keeps its CSV; the runs share nothing.
    const auto work = [&] {
        try {
            for (int k; (k = next.fetch_add(1)) < runs;) {
                // Called on the worker's thread, so make() has to allow calls from several threads
                // at once.
                std::unique_ptr<SteppedRun> run = plan.make(k);
                for (std::int64_t step = 0; step < plan.steps; ++step) {
                    if (InterruptionGuard::Signal() != 0)
                        break;
                    run->Step();
                    // Relaxed order is enough, as the count is only displayed and hands no other
                    // data between threads.
                    done.fetch_add(1, std::memory_order_relaxed);
                }
                // The break above leaves only the step loop; this one keeps a run cut short from
                // being stored.
                if (InterruptionGuard::Signal() != 0)
                    break;
                run->Stop();
                if (!plan.csv.empty())
                    csv[static_cast<std::size_t>(k)] = run->Csv();
                kept[static_cast<std::size_t>(k)] = std::move(run);
            }
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
            next = runs; // the others stop taking runs
        }
        const std::lock_guard lock(mutex);
        // Counted after the catch, so a worker that ran out of memory is included and the wait
        // below can end.
        ++finished;
        finishedOne.notify_one();
    };
    // hardware_concurrency() may return 0, which becomes 1; eight processors and three runs give
    // three threads.
    const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, runs);
    std::vector<std::thread> workers;
    {
        ProgressBar bar(plan.steps * runs, plan.unit);
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(work);
        std::unique_lock lock(mutex);
        // Returns false when the time passes with workers still busy, and each such timeout moves
        // the bar.
        while (!finishedOne.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished == threads; }))
            bar.Update(done.load(std::memory_order_relaxed));
    }
    for (std::thread &worker : workers)
        worker.join();

    if (const int signal = InterruptionGuard::Signal(); signal != 0) {
        std::fprintf(stderr, "%s: interrupted after %lld of %lld %s; nothing written.\n", plan.program,
                     static_cast<long long>(done.load()), static_cast<long long>(plan.steps * runs), plan.unit.c_str());
        // The shell's convention for a program ended by a signal: SIGINT, 2, gives 130.
        return 128 + signal;
    }
    // Has to return before the loop below, which dereferences every slot; a run that failed left
    // its slot null.
    if (outOfMemory) {
        std::fprintf(stderr, "%s: not enough memory for the run; nothing written.\n", plan.program);
        return 1;
    }
    int exitCode = 0;
    for (int k = 0; k < runs; ++k) {
        // A failed commit is reported and remembered in the exit code, but this run's CSV and the
        // later runs are still written.
        if (const std::string error = kept[static_cast<std::size_t>(k)]->Commit(); !error.empty()) {
            std::fprintf(stderr, "%s: %s\n", plan.program, error.c_str());
            exitCode = 1;
        }
        if (plan.csv.empty())
            continue;
        const std::string path = runs > 1 ? NumberedPath(plan.csv, k + 1) : plan.csv;
        const QString name = QFile::decodeName(path.c_str());
        const QString error = WriteFileAtomically(name, csv[static_cast<std::size_t>(k)]);
        if (!error.isEmpty()) {
            // The window's words for it, in one line.
            std::fprintf(stderr, "%s: %s\n", plan.program,
                         QStringLiteral("Не удалось записать файл %1: %2.")
                             .arg(QDir::toNativeSeparators(name), error)
                             .toUtf8()
                             .constData());
            exitCode = 1;
        }
    }
    return exitCode;
}
