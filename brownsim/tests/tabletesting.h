#pragma once

// What the core's tests share: the window's area, tables of given particles,
// the comparison of two tables and the searches by name.

#include "brownsim/closekernels.h"
#include "brownsim/instructionsets.h"
#include "brownsim/particletable.h"
#include "brownsim/tests/scatteredtable.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace brownsim::testing_support {

inline constexpr int W = 840;
inline constexpr int H = 568;

/// A table of the given particles at radius, indexed for the window's area.
inline std::unique_ptr<ParticleTable> TableWith(int radius, std::initializer_list<TParticle> particles,
                                                NeighbourSearch search = Fastest())
{
    auto table = std::make_unique<ParticleTable>();
    table->Search = search;
    table->ParticleRadius = radius;
    for (const TParticle &p : particles)
        table->Particles(++table->ParticleCount) = p;
    table->Reindex(W, H);
    return table;
}

/// A particle at (x, y) with the step (stepX, stepY).
inline TParticle At(int x, int y, int stepX, int stepY) { return TParticle{x, y, stepX, stepY, 0.0, 0}; }

/// Asserts that records 1..records of a and b have the same positions and steps.
inline void ExpectSameTables(const ParticleTable &a, const ParticleTable &b, int records)
{
    for (int i = 1; i <= records; ++i) {
        const TParticle &p = a.Particles(i);
        const TParticle &q = b.Particles(i);
        ASSERT_TRUE(p.PosX == q.PosX && p.PosY == q.PosY && p.StepX == q.StepX && p.StepY == q.StepY) << "record " << i;
    }
}

inline std::string SearchName(NeighbourSearch search)
{
    switch (search) {
    case NeighbourSearch::Scan: return "Scan";
    case NeighbourSearch::Lists: return "Lists";
    case NeighbourSearch::Slots: return "Slots";
    case NeighbourSearch::Bands: return "Bands";
    case NeighbourSearch::Sweep: return "Sweep";
    case NeighbourSearch::Marks: return "Marks";
    case NeighbourSearch::Chosen: return "Chosen";
    }
    return "Unknown";
}

/// Every search that keeps an index, and the choice among them.
inline const std::vector<NeighbourSearch> IndexSearches = {NeighbourSearch::Lists, NeighbourSearch::Slots,
                                                           NeighbourSearch::Bands, NeighbourSearch::Sweep,
                                                           NeighbourSearch::Marks, NeighbourSearch::Chosen};

/// Whether a structure holds a table on an area at a radius, and so serves
/// one that asks for it, the lists serving otherwise.
struct HoldCase
{
    const char *name;
    int width, height, radius;
    bool holds; // where the processor has AVX2
    friend void PrintTo(const HoldCase &c, std::ostream *os) { *os << c.name; }
};

/// own, then the areas at the edges of the slots' range, which every
/// structure but the lists holds inside and gives way to them beyond.
inline std::vector<HoldCase> WithRangeEdges(std::initializer_list<HoldCase> own)
{
    std::vector<HoldCase> cases(own);
    cases.push_back({"JustNarrowEnough", detail::SlotRange - 1, 40, 5, true});
    cases.push_back({"TooWide", detail::SlotRange, 40, 5, false});
    cases.push_back({"TooTall", 40, detail::SlotRange, 5, false});
    cases.push_back({"RadiusAboveASide", 40, 30, 31, false});
    return cases;
}

/// The row's name, for INSTANTIATE_TEST_SUITE_P.
inline std::string HoldCaseName(const testing::TestParamInfo<HoldCase> &row) { return row.param.name; }

/// Checks hold, a structure's Hold() on c's area and radius, against c
/// (false without AVX2), and that a table of 800 particles asking for
/// search there is served by it exactly where it holds, by the lists
/// elsewhere, with its index valid.
inline void ExpectServedWhereItHolds(const HoldCase &c, bool hold, NeighbourSearch search)
{
    const bool holds = c.holds && HasAvx2();
    EXPECT_EQ(hold, holds);
    auto table = ScatteredTable({.radius = c.radius, .count = 800, .width = c.width, .height = c.height, .search = search});
    EXPECT_EQ(table->Index().Serving(), holds ? search : NeighbourSearch::Lists);
    EXPECT_EQ(table->ValidateIndex(), "");
}

} // namespace brownsim::testing_support
