#pragma once

// What the core's tests share: the window's area, tables of given particles,
// the comparison of two tables and the searches by name.

#include "brownsim/particletable.h"
#include "brownsim/tests/scatteredtable.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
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
    case NeighbourSearch::Rows: return "Rows";
    case NeighbourSearch::Bands: return "Bands";
    case NeighbourSearch::Sweep: return "Sweep";
    case NeighbourSearch::Marks: return "Marks";
    case NeighbourSearch::Chosen: return "Chosen";
    }
    return "Unknown";
}

/// Every search that keeps an index, and the choice among them.
inline const std::vector<NeighbourSearch> IndexSearches = {NeighbourSearch::Lists, NeighbourSearch::Slots,
                                                           NeighbourSearch::Rows,  NeighbourSearch::Bands,
                                                           NeighbourSearch::Sweep, NeighbourSearch::Marks, NeighbourSearch::Chosen};

} // namespace brownsim::testing_support
