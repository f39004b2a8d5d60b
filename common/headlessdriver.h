#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

/// One run without a window, as a program makes it: a step at a time (a
/// pass or a tick of the core and its measurements), then the CSV that the
/// measurements window would save for it.
class SteppedRun
{
public:
    virtual ~SteppedRun() = default;
    /// One pass or tick of the core, and the measurements of its end.
    virtual void Step() = 0;
    /// The run is over: the series ends, as a stop in the window ends it.
    virtual void Stop() = 0;
    /// The CSV of the run, UTF-8.
    virtual QByteArray Csv() const = 0;
    /// Finishes what the run wrote as it went (its trajectory), after Stop():
    /// an empty string, or what went wrong, in Russian. A run destroyed
    /// without it leaves nothing of that behind.
    virtual std::string Commit() { return {}; }
};

/// What DriveRuns is to do.
struct RunPlan
{
    const char *program = ""; ///< the program's name, for its messages
    std::int32_t runs = 1;    ///< runs, each in a thread of its own at once
    std::int64_t steps = 0;   ///< steps of each run
    std::string unit;         ///< the steps' noun for the progress bar ("проходов")
    std::string csv;          ///< where the CSV goes (numbered with several runs); empty for none
    std::function<std::unique_ptr<SteppedRun>(int k)> make; ///< run k, from 0; may throw std::bad_alloc
};

/// Runs plan.runs runs of plan.steps steps, on up to as many threads as the
/// machine has cores, showing a progress bar on standard error where it is
/// a terminal; Ctrl+C (SIGINT) or SIGTERM stops them at the end of a step.
/// Then, unless stopped, writes each run's CSV whole (WriteFileAtomically),
/// to plan.csv for one run or to NumberedPath(plan.csv, k + 1) for run k of
/// several, and commits each run's own files (SteppedRun::Commit()). Returns the program's exit code: 0 when all is written, 1 when a
/// file could not be written or memory ran out (said in a line each on
/// standard error), 128 + the signal when stopped (with nothing written, and
/// said in a line).
int DriveRuns(const RunPlan &plan);
