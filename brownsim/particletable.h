#pragma once

#include "brownsim/closeindex.h"
#include "brownsim/generator.h"
#include "brownsim/heading.h"
#include "brownsim/particle.h"

#include <array>
#include <cassert>
#include <concepts>
#include <cstdint>
#include <string>

namespace brownsim {

/// The simulation's state: settings, the table of particles and the run flag.
/// The program keeps one (Program()); tests build their own.
class ParticleTable
{
public:
    std::int32_t ParticleRadius = 0; ///< radius of every particle in pixels; the settings allow 1..50
    std::int32_t MaxSpeed = 0;       ///< exclusive upper bound of the speed draw
    std::int32_t ParticleCount = 0;  ///< particles in use, at most Capacity; <= 0 is none
    bool Running = false;            ///< the run loop goes on while set
    Generator Random;
    NeighbourSearch Search = Fastest(); ///< how AdvanceParticle finds close particles; any available one

    /// Record i, 1 <= i <= Capacity.
    TParticle &Particles(int i)
    {
        assert(i >= 1 && i <= Capacity);
        return m_particles[i - 1];
    }
    const TParticle &Particles(int i) const
    {
        assert(i >= 1 && i <= Capacity);
        return m_particles[i - 1];
    }

    /// Seeds the generator with seed and places particles 1..ParticleCount in
    /// an area of width x height pixels (both at least 1), calling placed(i)
    /// after each.
    template <std::invocable<int> Placed = void (*)(int)>
    void ScatterParticles(
        int width, int height, std::uint32_t seed, Placed &&placed = [](int) {})
    {
        Random.Seed(seed);
        for (int i = 1; i <= count(); ++i) {
            scatterOne(i, width, height);
            placed(i);
        }
        Reindex(width, height);
    }

    /// Exchanges particle i's step with each close particle in index order,
    /// moves it and bounces it off the walls of a width x height area.
    /// 1 <= i <= Capacity (records beyond ParticleCount move but are no one's neighbour).
    void AdvanceParticle(int i, int width, int height);

    /// Rebuilds the close-particle index; needed only after positions, the
    /// count or the radius were changed other than by scattering and advancing.
    void Reindex(int width, int height);

    /// Exchanges made since the table was made: each turn adds one for every
    /// particle close to the mover, with which it swaps steps (equal steps
    /// included). Wraps around modulo 2^64; read differences.
    std::uint64_t Exchanges() const { return m_exchanges; }

    /// The close-particle index, for tests and measurements.
    const CloseIndex &Index() const { return m_index; }
    /// The index's check of itself against the records (CloseIndex::Validate()).
    std::string ValidateIndex() const { return m_index.Validate(m_particles.data()); }

private:
    int count() const { return CountInUse(ParticleCount); }
    void scatterOne(int i, int width, int height);

    // Each record on a boundary of its size, so that none straddles a cache line.
    alignas(sizeof(TParticle)) std::array<TParticle, Capacity> m_particles{};
    CloseIndex m_index;
    std::uint64_t m_exchanges = 0;
};

/// The program's one table.
ParticleTable &Program();

} // namespace brownsim
