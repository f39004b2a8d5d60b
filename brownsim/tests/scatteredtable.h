#pragma once

// The set-up the table's tests, window tests and benchmarks share: a table
// scattered from a fixed seed, or a seed source fixed for a window's starts,
// then run pass after pass as the window's run loop runs it.

#include "brownsim/particletable.h"

#include <cstdint>
#include <memory>

namespace brownsim {

/// The settings and area of a scattered table; the defaults are the window's.
struct Scatter
{
    std::int32_t radius = 5;
    std::int32_t maxSpeed = 5;
    std::int32_t count = 15;
    std::uint32_t seed = 1;
    int width = 840;
    int height = 568;
    NeighbourSearch search = Fastest();
};

/// A new table with s's settings, scattered over s's area from s's seed.
inline std::unique_ptr<ParticleTable> ScatteredTable(const Scatter &s)
{
    auto table = std::make_unique<ParticleTable>();
    table->Search = s.search;
    table->ParticleRadius = s.radius;
    table->MaxSpeed = s.maxSpeed;
    table->ParticleCount = s.count;
    table->ScatterParticles(s.width, s.height, s.seed);
    return table;
}

/// A clock (SetClock()) that gives every start the same seed.
template <std::uint32_t Seed>
std::uint32_t FixedSeed()
{
    return Seed;
}

/// Advances particles 1..ParticleCount in index order, passes times over.
inline void RunPasses(ParticleTable &table, int passes, int width = 840, int height = 568)
{
    for (int pass = 0; pass < passes; ++pass)
        for (int i = 1; i <= table.ParticleCount; ++i)
            table.AdvanceParticle(i, width, height);
}

} // namespace brownsim
