#include "brownsim/closeindex.h"

#include "brownsim/tests/tabletesting.h"
#include "common/testsupport/expectations/hashing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

namespace brownsim {
namespace {

using namespace testing_support;

// Every search must find exactly the exchanges the plain scan finds, in the
// same order: two tables differing only in the search must stay identical,
// and the index must agree with the records after every pass.
struct Scene
{
    const char *name;
    int width, height, radius, maxSpeed, count, passes;
    friend void PrintTo(const Scene &s, std::ostream *os) { *os << s.name; }
};

class GridAgainstScan : public testing::TestWithParam<std::tuple<Scene, NeighbourSearch>>
{};

TEST_P(GridAgainstScan, SameExchangesInTheSameOrder)
{
    const auto &[s, search] = GetParam();
    if (!Available(search))
        GTEST_SKIP() << "this processor cannot run the " << SearchName(search) << " search";
    for (std::uint32_t seed : {1u, 77u, 4000000000u}) {
        Scatter settings{.radius = s.radius,
                         .maxSpeed = s.maxSpeed,
                         .count = s.count,
                         .seed = seed,
                         .width = s.width,
                         .height = s.height,
                         .search = search};
        auto grid = ScatteredTable(settings);
        settings.search = NeighbourSearch::Scan;
        auto scan = ScatteredTable(settings);
        for (int pass = 0; pass < s.passes; ++pass) {
            RunPasses(*grid, 1, s.width, s.height);
            RunPasses(*scan, 1, s.width, s.height);
            ExpectSameTables(*grid, *scan, s.count);
            ASSERT_EQ(grid->ValidateIndex(), "") << "after pass " << pass + 1;
        }
    }
}

const Scene Scenes[] = {
    {"Defaults", W, H, 5, 5, 15, 200},
    {"Thousand", W, H, 5, 5, 1000, 40},
    {"Fast", W, H, 5, 256, 1000, 40},
    {"SmallRadius", W, H, 1, 9, 2000, 20},
    {"LargeRadius", W, H, 50, 30, 400, 20},
    {"Dense", 460, 310, 5, 5, 3000, 10}, // the full window's density: about 8 close each
    {"Crowded", 40, 30, 5, 4, 600, 10},  // everyone close to many others
    {"Pile", 11, 11, 5, 3, 300, 5},      // everyone close to everyone
    {"Narrow", 5000, 12, 3, 40, 800, 20},
    {"WiderThanSixteenBits", 9000, 40, 5, 9, 800, 20},
    {"Radius9", W, H, 9, 5, 3000, 8},
    {"Radius16", W, H, 16, 5, 3000, 4},
    {"Radius20", W, H, 20, 5, 4000, 3},              // about 100 close each
    {"Radius35", W, H, 35, 5, 3000, 3},              // about 250
    {"Radius50", W, H, 50, 5, 2000, 3},              // about 300, some at the walls
    {"FastAtRadius25", W, H, 25, 256, 1000, 10},     // moves across many cells
    {"CrowdedAtRadius30", 200, 150, 30, 7, 1500, 3}, // most close to most
};

INSTANTIATE_TEST_SUITE_P(Scenes, GridAgainstScan,
                         testing::Combine(testing::ValuesIn(Scenes), testing::ValuesIn(IndexSearches)),
                         [](const testing::TestParamInfo<std::tuple<Scene, NeighbourSearch>> &row) {
                             return std::string(std::get<0>(row.param).name) + SearchName(std::get<1>(row.param));
                         });

TEST(CloseIndex, ValidateFindsAPositionChangedBehindItsBack)
{
    for (NeighbourSearch search : IndexSearches) {
        if (!Available(search) || search == NeighbourSearch::Chosen)
            continue;
        SCOPED_TRACE(SearchName(search));
        auto table = ScatteredTable({.radius = 12, .count = 1000, .seed = 4, .search = search});
        ASSERT_EQ(table->Index().Serving(), search);
        ASSERT_EQ(table->ValidateIndex(), "");
        table->Particles(7).PosX = (table->Particles(7).PosX + W / 2) % W;
        // A band spans the area's width: the particle stays in its band.
        EXPECT_EQ(table->ValidateIndex(), search == NeighbourSearch::Sweep || search == NeighbourSearch::Bands
                                              || search == NeighbourSearch::Marks
                                              ? "particle 7's entry holds another position than its record"
                                              : "particle 7 is "
                                                    + std::string(search == NeighbourSearch::Lists ? "listed" : "filed")
                                                    + " in a cell other than its position's");
        table->Reindex(W, H);
        EXPECT_EQ(table->ValidateIndex(), "");
    }
}

TEST(GridAgainstScan, NestedRunLeavesRecordsBeyondASmallerCount)
{
    // An outer run of 1000 is interrupted after 400 particles by a new run of
    // 300 with another radius; the outer pass then advances records 401..1000
    // as they stand, while neighbours come from the current 300 only.
    for (const auto &[outer, inner] : {std::pair{5, 8}, std::pair{20, 30}})
        for (NeighbourSearch search : IndexSearches) {
            if (!Available(search))
                continue;
            SCOPED_TRACE(SearchName(search));
            SCOPED_TRACE(outer);
            auto grid = std::make_unique<ParticleTable>();
            grid->Search = search;
            auto scan = std::make_unique<ParticleTable>();
            scan->Search = NeighbourSearch::Scan;
            for (ParticleTable *t : {grid.get(), scan.get()}) {
                t->ParticleRadius = outer;
                t->MaxSpeed = 6;
                t->ParticleCount = 1000;
                t->ScatterParticles(W, H, 99);
                for (int i = 1; i <= 400; ++i)
                    t->AdvanceParticle(i, W, H);
                t->ParticleRadius = inner;
                t->ParticleCount = 300;
                t->ScatterParticles(W, H, 5);
                for (int pass = 0; pass < 3; ++pass)
                    for (int i = 1; i <= 300; ++i)
                        t->AdvanceParticle(i, W, H);
                for (int i = 401; i <= 1000; ++i)
                    t->AdvanceParticle(i, W, H);
                for (int pass = 0; pass < 3; ++pass)
                    for (int i = 1; i <= 300; ++i)
                        t->AdvanceParticle(i, W, H);
            }
            ExpectSameTables(*grid, *scan, 1000);

            // A larger count set without scattering takes the leftovers back in.
            grid->ParticleCount = scan->ParticleCount = 1000;
            for (int i = 1; i <= 1000; ++i) {
                grid->AdvanceParticle(i, W, H);
                scan->AdvanceParticle(i, W, H);
            }
            ExpectSameTables(*grid, *scan, 1000);
        }
}

TEST(GridAgainstScan, ARecordBeyondTheCountOutsideTheSlotsStillExchanges)
{
    // Left past the slots' range by a run on a wider area, a record beyond
    // the count is searched for in plain integers: it must still find the
    // particle 9 pixels away at the edge of an area the slots, the bands'
    // array or the sweep's packed positions hold.
    constexpr int Width = detail::SlotRange - 1;
    for (const auto &[search, radius] : {std::pair{NeighbourSearch::Slots, 5}, std::pair{NeighbourSearch::Bands, 5},
                                         std::pair{NeighbourSearch::Marks, 20}, std::pair{NeighbourSearch::Sweep, 20}}) {
        SCOPED_TRACE(SearchName(search));
        auto grid =
            ScatteredTable({.radius = radius, .count = 300, .seed = 5, .width = Width, .height = 40, .search = search});
        grid->Particles(1) = At(Width - 5, 20, 0, 0);
        grid->Particles(301) = At(Width + 4, 20, -3, 1);
        grid->Reindex(Width, 40);
        ASSERT_EQ(grid->Index().Serving() == search, Available(search));
        auto scan = std::make_unique<ParticleTable>(*grid);
        scan->Search = NeighbourSearch::Scan;
        for (ParticleTable *t : {grid.get(), scan.get()})
            t->AdvanceParticle(301, Width, 40);
        EXPECT_EQ(grid->Particles(1).StepX, -3); // the exchange happened
        ExpectSameTables(*grid, *scan, 301);
    }
}

TEST(GridAgainstScan, ACloseSetFoundAheadIsDroppedByAnyChangeBeforeItsTurn)
{
    // Particle 3 sits on particle 2, with a step that takes it well away.
    // After particle 1's turn the grid knows 2's close set; each change below
    // comes before 2's turn and alters that set.
    const struct
    {
        const char *name;
        void (*change)(ParticleTable &);
    } changes[] = {
        {"another particle moves", [](ParticleTable &t) { t.AdvanceParticle(3, W, H); }},
        {"a record is moved and reindexed",
         [](ParticleTable &t) {
             t.Particles(3).PosX += 60;
             t.Reindex(W, H);
         }},
        {"the radius grows", [](ParticleTable &t) { t.ParticleRadius = 40; }},
        {"the count shrinks", [](ParticleTable &t) { t.ParticleCount = 2; }},
        {"a new scatter", [](ParticleTable &t) { t.ScatterParticles(W, H, 3); }},
    };
    // The searches that find the next particle's close set ahead.
    for (const auto &[search, radius] : {std::pair{NeighbourSearch::Slots, 5}, std::pair{NeighbourSearch::Bands, 5},
                                         std::pair{NeighbourSearch::Bands, 20}}) {
        for (const auto &change : changes) {
            SCOPED_TRACE(change.name);
            SCOPED_TRACE(SearchName(search));
            auto grid = ScatteredTable({.radius = radius, .count = 1000, .seed = 21, .search = search});
            grid->Particles(3) = At(grid->Particles(2).PosX, grid->Particles(2).PosY, 60, 0);
            grid->Reindex(W, H);
            auto scan = std::make_unique<ParticleTable>(*grid);
            scan->Search = NeighbourSearch::Scan;
            for (ParticleTable *t : {grid.get(), scan.get()}) {
                t->AdvanceParticle(1, W, H);
                change.change(*t);
                for (int i = 2; i <= t->ParticleCount; ++i)
                    t->AdvanceParticle(i, W, H);
            }
            ExpectSameTables(*grid, *scan, 1000);
        }
    }
}

// Multi-pass runs pinned to hashes of positions and steps that the plain scan
// computed once at these seeds; every search must keep to them.
struct TrajectoryCase
{
    const char *name;
    Scatter scatter;
    int passes;
    std::uint64_t hash;
    friend void PrintTo(const TrajectoryCase &c, std::ostream *os) { *os << c.name; }
};

std::uint64_t tableHash(const ParticleTable &table)
{
    TestHash hash;
    for (int i = 1; i <= table.ParticleCount; ++i) {
        const TParticle &p = table.Particles(i);
        for (std::int32_t v : {p.PosX, p.PosY, p.StepX, p.StepY})
            hash.Add(static_cast<std::uint32_t>(v));
    }
    return hash.Value();
}

class Trajectories : public testing::TestWithParam<std::tuple<TrajectoryCase, NeighbourSearch>>
{};

TEST_P(Trajectories, MatchTheHashesOfThePlainScan)
{
    const auto &[c, search] = GetParam();
    if (!Available(search))
        GTEST_SKIP() << "this processor cannot run the " << SearchName(search) << " search";
    Scatter s = c.scatter;
    s.search = search;
    auto table = ScatteredTable(s);
    RunPasses(*table, c.passes, s.width, s.height);
    EXPECT_EQ(tableHash(*table), c.hash) << std::hex << tableHash(*table);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Trajectories,
    testing::Combine(
        testing::Values(
            TrajectoryCase{"Defaults", Scatter{}, 2000, 0xbdaa7f369692d270ull},
            TrajectoryCase{"Crowded", Scatter{.count = 3000, .seed = 7}, 60, 0x13b68f28da0c1ce1ull},
            TrajectoryCase{"FullTable", Scatter{.count = Capacity, .seed = 20261225u}, 4, 0x8a8a3ca35061fdf8ull},
            TrajectoryCase{
                "FastLargeOnASmallArea",
                Scatter{.radius = 12, .maxSpeed = -40, .count = 400, .seed = 99, .width = 300, .height = 200}, 300,
                0xc935b8223a1f30c3ull}),
        testing::Values(NeighbourSearch::Scan, NeighbourSearch::Lists, NeighbourSearch::Slots, NeighbourSearch::Bands, NeighbourSearch::Sweep, NeighbourSearch::Marks,
                        NeighbourSearch::Chosen)),
    [](const testing::TestParamInfo<std::tuple<TrajectoryCase, NeighbourSearch>> &row) {
        return std::string(std::get<0>(row.param).name) + "_" + SearchName(std::get<1>(row.param));
    });

} // namespace
} // namespace brownsim
