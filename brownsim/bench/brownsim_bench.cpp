// Costs of one pass of the table with each search, of the fastest search
// against the plain scan at radii up to the settings' largest, of
// the bare event processing the run loop does after every particle, and of
// one whole pass of the window, with the measurements window closed and open,
// and of the measurements' own work at the end of a pass, and a whole run
// without a window against the core and the measurements alone; with --xvfb
// on a private X server.
#include "brownsim/application.h"
#include "brownsim/headlessrun.h"
#include "brownsim/measurementswindow.h"
#include "brownsim/tests/scatteredtable.h"
#include "brownsim/unit1.h"
#include "common/testsupport/bench/benchmarking.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr int W = 840;
constexpr int H = 568;

const char *searchName(brownsim::NeighbourSearch search)
{
    switch (search) {
    case brownsim::NeighbourSearch::Scan: return "scan";
    case brownsim::NeighbourSearch::Lists: return "lists";
    case brownsim::NeighbourSearch::Slots: return "slots";
    case brownsim::NeighbourSearch::Bands: return "bands";
    case brownsim::NeighbourSearch::Sweep: return "sweep";
    case brownsim::NeighbourSearch::Marks: return "marks";
    case brownsim::NeighbourSearch::Chosen: return "chosen";
    }
    return "unknown";
}

std::unique_ptr<brownsim::ParticleTable> scattered(int count, brownsim::NeighbourSearch search)
{
    return brownsim::ScatteredTable({.count = count, .seed = 12345, .search = search});
}

void BM_CorePass(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const auto search = static_cast<brownsim::NeighbourSearch>(state.range(1));
    if (!brownsim::Available(search)) {
        state.SkipWithError("this processor cannot run that search");
        return;
    }
    auto table = scattered(count, search);
    const brownsim::NeighbourSearch serving = table->Index().Serving();
    state.SetLabel(searchName(serving));
    for (auto _ : state) {
        for (int i = 1; i <= count; ++i)
            table->AdvanceParticle(i, W, H);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CorePass)
    ->ArgsProduct(
        {{15, 1000, 10000},
         {static_cast<int>(brownsim::NeighbourSearch::Sweep), static_cast<int>(brownsim::NeighbourSearch::Bands),
          static_cast<int>(brownsim::NeighbourSearch::Marks), static_cast<int>(brownsim::NeighbourSearch::Slots),
          static_cast<int>(brownsim::NeighbourSearch::Lists), static_cast<int>(brownsim::NeighbourSearch::Scan)}})
    ->ArgNames({"particles", "search"})
    ->Unit(benchmark::kMicrosecond);

// The fastest search's pass against the plain scan's at the same settings,
// in one run: each iteration times a pass of each over two tables that stay
// identical, so both see the same machine and the same positions. The
// smaller tables, down to the window's first one (15 particles of radius 5),
// show where the work both searches share, the moves and the exchanges,
// comes to outweigh the search.
void BM_PassAgainstScan(benchmark::State &state)
{
    const auto radius = static_cast<std::int32_t>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const brownsim::Scatter settings{.radius = radius, .count = count, .seed = 12345};
    auto grid = brownsim::ScatteredTable(settings);
    auto scan = brownsim::ScatteredTable(
        {.radius = radius, .count = count, .seed = 12345, .search = brownsim::NeighbourSearch::Scan});
    const brownsim::NeighbourSearch serving = grid->Index().Serving();
    state.SetLabel(searchName(serving));
    double gridSeconds = 0;
    double scanSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        brownsim::RunPasses(*grid, 1, W, H);
        const auto gridded = std::chrono::steady_clock::now();
        brownsim::RunPasses(*scan, 1, W, H);
        const auto scanned = std::chrono::steady_clock::now();
        gridSeconds += std::chrono::duration<double>(gridded - start).count();
        scanSeconds += std::chrono::duration<double>(scanned - gridded).count();
        state.SetIterationTime(std::chrono::duration<double>(gridded - start).count());
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["grid_ms"] = gridSeconds / n * 1e3;
    state.counters["scan_ms"] = scanSeconds / n * 1e3;
    state.counters["ratio"] = gridSeconds / scanSeconds;
}
BENCHMARK(BM_PassAgainstScan)
    ->Args({1, 10000})
    ->Args({5, 10000})
    ->Args({20, 10000})
    ->Args({35, 10000})
    ->Args({50, 10000})
    ->Args({50, 2000})
    ->Args({3, 2000})
    ->Args({9, 2000})
    ->Args({16, 2000})
    ->Args({20, 2000})
    ->Args({20, 1000})
    ->Args({50, 1000})
    ->Args({20, 500})
    ->Args({50, 500})
    ->Args({5, 15})
    ->ArgNames({"radius", "particles"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The floor: the event processing that follows every particle, with nothing pending.
void BM_ProcessEventsIdle(benchmark::State &state)
{
    auto table = std::make_unique<brownsim::ParticleTable>();
    brownsim::TForm1 form(*table);
    form.show();
    QCoreApplication::processEvents();
    for (auto _ : state)
        QCoreApplication::processEvents();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProcessEventsIdle)->Unit(benchmark::kNanosecond);

// A window over the table, shown, on the red background a run paints first.
std::unique_ptr<brownsim::TForm1> shownOnRed(brownsim::ParticleTable &table)
{
    auto form = std::make_unique<brownsim::TForm1>(table);
    form->show();
    QCoreApplication::processEvents();
    form->PaintBox->SetBrushColor(clRed);
    form->PaintBox->SetPenColor(clRed);
    form->PaintBox->Rectangle(0, 0, 1000, 1000);
    return form;
}

// One whole pass of the run loop at the table's capacity: per particle an
// erase, an advance, a draw and an event processing, with the screen updates
// it flushes.
void BM_WindowPass(benchmark::State &state)
{
    auto table = scattered(brownsim::Capacity, brownsim::Fastest());
    const auto form = shownOnRed(*table);
    for (auto _ : state)
        form->AnimatePass(brownsim::Capacity);
    state.SetItemsProcessed(state.iterations() * brownsim::Capacity);
}
BENCHMARK(BM_WindowPass)->Unit(benchmark::kMillisecond);

// The window pass against its floor in one run: each iteration times a pass
// and as many bare event processings, so both see the same machine.
void BM_WindowPassAgainstFloor(benchmark::State &state)
{
    auto table = scattered(brownsim::Capacity, brownsim::Fastest());
    const auto form = shownOnRed(*table);
    double passSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        form->AnimatePass(brownsim::Capacity);
        const auto passed = std::chrono::steady_clock::now();
        // The pass's last screen update is painted between passes, as in a run.
        QCoreApplication::processEvents();
        const auto painted = std::chrono::steady_clock::now();
        for (int i = 0; i < brownsim::Capacity; ++i)
            QCoreApplication::processEvents();
        const auto floored = std::chrono::steady_clock::now();
        passSeconds += std::chrono::duration<double>(passed - start).count();
        floorSeconds += std::chrono::duration<double>(floored - painted).count();
        state.SetIterationTime(std::chrono::duration<double>(passed - start).count());
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["pass_ms"] = passSeconds / n * 1e3;
    state.counters["floor_ms"] = floorSeconds / n * 1e3;
    state.counters["ratio"] = passSeconds / floorSeconds;
}
BENCHMARK(BM_WindowPassAgainstFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

// A window pass at the table's capacity with the measurements window closed
// against one with it open, in one run: two windows over tables scattered
// alike, each run by turns for `passes` passes as the run loop runs them (a
// pass, the measurements told of it, the loop's pause and its event
// processing), so that the open one's plots are redrawn as often for its
// passes as in a run, at most ten times a second, and painted while its
// passes handle events. What counts is the CPU time of the whole process,
// the transfer of the repaints to the window system and the toolkit's own
// threads included.
void BM_WindowPassMeasuredAgainstClosed(benchmark::State &state)
{
    auto closedTable = scattered(brownsim::Capacity, brownsim::Fastest());
    auto openTable = scattered(brownsim::Capacity, brownsim::Fastest());
    const auto closed = shownOnRed(*closedTable);
    const auto open = shownOnRed(*openTable);
    open->ToggleMeasurements();
    brownsim::MeasurementsWindow *measurements = open->Measurements();
    measurements->RunStarted(open->PaintBox->width(), open->PaintBox->height());
    RunEventLoopFor(200); // both windows shown and painted
    const int passes = static_cast<int>(state.range(0));
    const auto run = [passes](brownsim::TForm1 &form, brownsim::MeasurementsWindow *measuring) {
        const double start = ProcessCpuSeconds();
        for (int pass = 0; pass < passes; ++pass) {
            form.AnimatePass(brownsim::Capacity);
            if (measuring)
                measuring->PassDone();
            QThread::msleep(5); // the run loop's pause between passes
            QCoreApplication::processEvents();
        }
        return ProcessCpuSeconds() - start;
    };
    double closedSeconds = 0;
    double openSeconds = 0;
    const int refreshes = measurements->Refreshes();
    for (auto _ : state) {
        closedSeconds += run(*closed, nullptr);
        const double o = run(*open, measurements);
        openSeconds += o;
        state.SetIterationTime(o / passes);
    }
    const auto n = static_cast<double>(state.iterations()) * passes;
    state.SetLabel(QGuiApplication::platformName().toStdString());
    state.counters["closed_ms"] = closedSeconds / n * 1e3;
    state.counters["open_ms"] = openSeconds / n * 1e3;
    state.counters["ratio"] = openSeconds / closedSeconds;
    state.counters["passes_per_redraw"] = n / std::max(measurements->Refreshes() - refreshes, 1);
}
BENCHMARK(BM_WindowPassMeasuredAgainstClosed)
    ->Arg(16)
    ->ArgName("passes")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// What the measurements window computes at the end of a pass at the table's
// capacity, alone: the MSD, the moves, and the close pairs that find the
// collisions. Each iteration closes one pass of a table run between them
// (not timed), so that the pairs change as in a run.
void BM_MeasurementsOfAPass(benchmark::State &state)
{
    auto table = scattered(brownsim::Capacity, brownsim::Fastest());
    brownsim::Measurements measurements;
    measurements.Start(*table, W, H);
    for (auto _ : state) {
        state.PauseTiming();
        brownsim::RunPasses(*table, 1, W, H);
        state.ResumeTiming();
        measurements.PassDone(*table);
    }
    state.counters["collisions_per_pass"] = double(measurements.Collisions()) / std::max(1, measurements.Passes());
}
BENCHMARK(BM_MeasurementsOfAPass)->Iterations(300)->Unit(benchmark::kMicrosecond);

// A whole run without a window (brownsim --run 1000 --count 10000 --csv
// FILE, as the command line makes it: scattering, 1000 passes with their
// measurements on a thread of its own, the CSV composed and written whole)
// against the same work done plainly in one run: 1000 passes of the table
// from the same seed, each followed by the measurements of its end. The
// ratio is what the run's own machinery costs on top of the core and the
// measurements; it should stay below 1.1.
void BM_HeadlessRunAgainstCore(benchmark::State &state)
{
    const int passes = static_cast<int>(state.range(0));
    constexpr std::uint32_t Seed = 12345;
    QTemporaryDir folder;
    HeadlessOptions options;
    options.steps = passes;
    options.count = std::to_string(brownsim::Capacity);
    options.csv = folder.filePath(QStringLiteral("run.csv")).toStdString();
    double runSeconds = 0;
    double coreSeconds = 0;
    double measuredSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (brownsim::RunHeadless(options, Seed) != 0) {
            state.SkipWithError("the run failed");
            return;
        }
        const auto ran = std::chrono::steady_clock::now();
        auto table = brownsim::ScatteredTable({.count = brownsim::Capacity, .seed = Seed});
        brownsim::Measurements measurements;
        measurements.Start(*table, W, H);
        double measuring = 0;
        const auto begun = std::chrono::steady_clock::now();
        for (int pass = 0; pass < passes; ++pass) {
            brownsim::RunPasses(*table, 1, W, H);
            const auto moved = std::chrono::steady_clock::now();
            measurements.PassDone(*table);
            measuring += std::chrono::duration<double>(std::chrono::steady_clock::now() - moved).count();
        }
        const auto done = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(measurements.Msd().back());
        const double run = std::chrono::duration<double>(ran - start).count();
        runSeconds += run;
        coreSeconds += std::chrono::duration<double>(done - begun).count();
        measuredSeconds += measuring;
        state.SetIterationTime(run);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["run_s"] = runSeconds / n;
    state.counters["core_and_measurements_s"] = coreSeconds / n;
    state.counters["measurements_s"] = measuredSeconds / n;
    state.counters["ratio"] = runSeconds / coreSeconds;
}
BENCHMARK(BM_HeadlessRunAgainstCore)
    ->Arg(1000)
    ->ArgName("passes")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<brownsim::Application>(argc, argv); }
