// The close-particle index's searches against the plain scan, over the grid
// of radii and counts users go to, and a pass against the exchanges alone.
// Each cell times one pass of every table in turn per iteration (each
// search's forced, the serving one's among them, and the plain scan's), over tables that stay
// identical, so that every ratio compares passes on the same machine at the
// same moment. Run pinned to one core; PARTICLESIMS_PATH=brownsim:avx2 measures the
// searches of a processor with AVX2 alone.
#include "brownsim/tests/scatteredtable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace brownsim {
namespace {

constexpr int W = 840;
constexpr int H = 568;

const char *searchName(NeighbourSearch search)
{
    switch (search) {
    case NeighbourSearch::Scan: return "scan";
    case NeighbourSearch::Lists: return "lists";
    case NeighbourSearch::Slots: return "slots";
    case NeighbourSearch::Bands: return "bands";
    case NeighbourSearch::Sweep: return "sweep";
    case NeighbourSearch::Marks: return "marks";
    case NeighbourSearch::Chosen: return "chosen";
    }
    return "unknown";
}

double secondsOfAPass(ParticleTable &table)
{
    const auto start = std::chrono::steady_clock::now();
    RunPasses(table, 1, W, H);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every search forced, beside the one a new table takes.
const NeighbourSearch Forced[] = {NeighbourSearch::Lists, NeighbourSearch::Slots, NeighbourSearch::Bands,
                                  NeighbourSearch::Sweep, NeighbourSearch::Marks};

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each ratio is the median over the iterations of a pass against the scan's
// pass of the same iteration, so that a pass slowed by the machine's other
// work weighs no more than one. The tables take their turns in an order
// rotated at each iteration, and each timed pass follows an untimed one of
// the same table: a run passes one table pass after pass, while here a pass
// would otherwise start on caches full of another table's records, which
// costs a search by as much more as its structure is larger (up to 15 %).
void BM_SearchGrid(benchmark::State &state)
{
    const auto radius = static_cast<std::int32_t>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const auto table = [&](NeighbourSearch search) {
        return ScatteredTable({.radius = radius, .count = count, .seed = 12345, .search = search});
    };
    // The search a new table is served by is timed as that search forced:
    // two tables of the same search, made apart, have measured up to 1.9
    // times apart for as long as both lived, by where their memory fell.
    const NeighbourSearch serving = table(Fastest())->Index().Serving();
    // Each forced search's table, then the scan's.
    std::vector<std::unique_ptr<ParticleTable>> tables;
    std::vector<NeighbourSearch> asked;
    for (NeighbourSearch search : Forced)
        if (Available(search)) {
            tables.push_back(table(search));
            asked.push_back(search);
        }
    tables.push_back(table(NeighbourSearch::Scan));
    const std::size_t n = tables.size();
    const std::size_t forcedCount = asked.size();
    const auto forced = [&](std::size_t k) -> const ParticleTable & { return *tables[k]; };
    std::size_t served = 0;
    while (served < forcedCount && forced(served).Index().Serving() != serving)
        ++served;
    if (served == forcedCount) {
        state.SkipWithError("the search serving a new table is none of those forced");
        return;
    }
    std::vector<std::vector<double>> forcedRatios(forcedCount);
    std::vector<double> seconds(n);
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t t = (first + k) % n;
            RunPasses(*tables[t], 1, W, H);
            seconds[t] = secondsOfAPass(*tables[t]);
        }
        first = (first + 1) % n;
        const double scanSeconds = seconds.back();
        for (std::size_t k = 0; k < forcedCount; ++k)
            forcedRatios[k].push_back(seconds[k] / scanSeconds);
        state.SetIterationTime(seconds[served]);
    }
    std::size_t best = 0;
    for (std::size_t k = 0; k < forcedCount; ++k) {
        const double ratio = median(forcedRatios[k]);
        if (ratio < median(forcedRatios[best]))
            best = k;
        // A search that cannot hold the area is served by the lists.
        if (forced(k).Index().Serving() == asked[k])
            state.counters[std::string("r_") + searchName(asked[k])] = ratio;
    }
    const double ratio = median(forcedRatios[served]);
    state.SetLabel(std::string(searchName(serving)) + " serves; best forced "
                   + searchName(forced(best).Index().Serving()));
    state.counters["ratio"] = ratio;
    state.counters["best_ratio"] = median(forcedRatios[best]);
    state.counters["to_best"] = ratio / median(forcedRatios[best]);
}

// Passes the step along the close set in index order, as a turn does.
template <class Index>
void passAlong(std::int32_t &x, std::int32_t &y, const Index *close, std::size_t n, TParticle *records)
{
    for (std::size_t k = 0; k < n; ++k) {
        TParticle &q = records[close[k] - 1];
        const std::int32_t sx = q.StepX;
        const std::int32_t sy = q.StepY;
        q.StepX = x;
        q.StepY = y;
        x = sx;
        y = sy;
    }
}

// A pass of the serving search against the exchanges of that pass alone:
// the close sets recorded once, then replayed in index order over a copy of
// the records, with no search and no moves. Reported per close pair.
void BM_PassAgainstExchanges(benchmark::State &state)
{
    const auto radius = static_cast<std::int32_t>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    auto table = ScatteredTable({.radius = radius, .count = count, .seed = 12345});
    RunPasses(*table, 1, W, H);
    // The close sets of the next pass, from a copy run alongside an index of its own.
    auto copy = std::make_unique<ParticleTable>(*table);
    auto index = std::make_unique<CloseIndex>();
    std::vector<std::int32_t> close;
    std::vector<std::size_t> start{0};
    index->Build(&copy->Particles(1), count, W, H, radius, NeighbourSearch::Lists);
    for (int i = 1; i <= count; ++i) {
        const CloseSet set = index->CloseTo(i, &copy->Particles(1));
        close.insert(close.end(), set.wide.begin(), set.wide.end());
        close.insert(close.end(), set.narrow.begin(), set.narrow.end());
        start.push_back(close.size());
        copy->AdvanceParticle(i, W, H);
        index->Moved(i, &copy->Particles(1));
    }
    auto replay = std::make_unique<ParticleTable>(*table);
    double passSeconds = 0;
    double exchangeSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto pass = std::make_unique<ParticleTable>(*table);
        state.ResumeTiming();
        const double s = secondsOfAPass(*pass);
        passSeconds += s;
        const auto begin = std::chrono::steady_clock::now();
        TParticle *records = &replay->Particles(1);
        for (int i = 1; i <= count; ++i) {
            TParticle &p = records[i - 1];
            std::int32_t x = p.StepX;
            std::int32_t y = p.StepY;
            passAlong(x, y, close.data() + start[static_cast<std::size_t>(i - 1)],
                      start[static_cast<std::size_t>(i)] - start[static_cast<std::size_t>(i - 1)], records);
            p.StepX = x;
            p.StepY = y;
        }
        benchmark::DoNotOptimize(records);
        benchmark::ClobberMemory();
        exchangeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(s);
    }
    const double pairs = static_cast<double>(close.size()) * static_cast<double>(state.iterations());
    state.SetLabel(searchName(table->Index().Serving()));
    state.counters["close_pairs"] = static_cast<double>(close.size());
    state.counters["pass_ns_per_pair"] = passSeconds / pairs * 1e9;
    state.counters["exchange_ns_per_pair"] = exchangeSeconds / pairs * 1e9;
    state.counters["to_floor"] = passSeconds / exchangeSeconds;
}

const bool registered = [] {
    for (const int count : {500, 1000, 2000, 5000, 10000})
        for (const int radius : {1, 3, 5, 9, 12, 16, 20, 25, 35, 50})
            benchmark::RegisterBenchmark("BM_SearchGrid", BM_SearchGrid)
                ->Args({radius, count})
                ->ArgNames({"radius", "particles"})
                ->UseManualTime()
                ->Iterations(count >= 5000   ? 9
                             : count >= 2000 ? 15
                                             : 31)
                ->Unit(benchmark::kMillisecond);
    for (const int count : {2000, 10000})
        for (const int radius : {20, 35, 50})
            benchmark::RegisterBenchmark("BM_PassAgainstExchanges", BM_PassAgainstExchanges)
                ->Args({radius, count})
                ->ArgNames({"radius", "particles"})
                ->UseManualTime()
                ->Iterations(10)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
} // namespace brownsim
