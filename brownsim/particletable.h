#pragma once

#include "brownsim/closeindex.h"
#include "brownsim/particle.h"

#include <array>
#include <cassert>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace brownsim {

/// The 32-bit linear congruential generator the scattering draws from.
class Generator
{
public:
    /// Restarts the sequence from state.
    void Seed(std::uint32_t state) { m_state = state; }
    std::uint32_t State() const { return m_state; }
    /// A whole number in [0, n), 0 when n = 0; always advances the state.
    std::uint32_t Draw(std::uint32_t n)
    {
        m_state = m_state * 134775813u + 1u;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) * m_state) >> 32);
    }
    /// A whole number in [min(a, b), max(a, b)); exactly a when a = b.
    std::int32_t Range(std::int32_t a, std::int32_t b)
    {
        const std::int64_t low = a < b ? a : b;
        const std::int64_t span = a < b ? std::int64_t{b} - a : std::int64_t{a} - b;
        return static_cast<std::int32_t>(low + Draw(static_cast<std::uint32_t>(span)));
    }

    /// The low 32 bits of the high-resolution clock.
    static std::uint32_t ClockSeed();

private:
    std::uint32_t m_state = 0;
};

/// Steps for a heading of degrees (0 straight down, 90 to the right, below
/// 360) at speed: sin and cos times speed in extended precision, rounded to
/// nearest, ties to even. Also gives the heading in radians.
struct Heading
{
    double Angle;
    std::int32_t StepX;
    std::int32_t StepY;
};
Heading HeadingFor(std::uint32_t degrees, std::uint8_t speed);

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
    /// Where each start's generator state comes from: the clock, unless a test sets it.
    std::uint32_t (*SeedSource)() = &Generator::ClockSeed;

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
    /// As above, seeded from SeedSource: the clock, unless a test set it.
    template <std::invocable<int> Placed>
    void ScatterParticles(int width, int height, Placed &&placed)
    {
        ScatterParticles(width, height, SeedSource(), std::forward<Placed>(placed));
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

    std::array<TParticle, Capacity> m_particles{};
    CloseIndex m_index;
    std::uint64_t m_exchanges = 0;
};

/// The program's one table.
ParticleTable &Program();

} // namespace brownsim
