#pragma once

#include "watersim/particlefield.h"

#include <cstdint>
#include <vector>

namespace watersim {

/// Kinetic energy ½ Σ M (VX² + VY²) over particles 1..N, in px² per step²
/// (the mass of a particle being its size factor M).
double KineticEnergy(const ParticleField &field);

/// Speeds |v| in logarithmically spaced bins, PerDecade to a factor of ten,
/// plus the particles at rest and any whose speed overflowed, which no such bin holds.
struct SpeedHistogram
{
    static constexpr int PerDecade = 5;
    int AtRest = 0;          ///< particles with |v| = 0
    int Unbounded = 0;       ///< particles whose speed overflowed the floats (infinite or not a number)
    double Low = 0;          ///< lower edge of bin 0, a power of ten (px per step)
    std::vector<int> Counts; ///< bin k: Edge(k) <= |v| < Edge(k + 1)
    /// Lower edge of bin k.
    double Edge(int k) const;
    /// Particles counted in all.
    int Total() const;
};

/// Histogram of the speeds of particles 1..N of field.
SpeedHistogram Speeds(const ParticleField &field);

/// Fraction of the particles of a two-dimensional Maxwell–Boltzmann gas
/// whose speed lies in [low, high), for a mean kinetic energy per particle of
/// meanEnergy and a mass of mass: with a = meanEnergy / mass (kT / m, since
/// in two dimensions the mean energy is kT), the density is (v / a) exp(-v² / 2a),
/// so the fraction is exp(-low² / 2a) - exp(-high² / 2a).
double MaxwellBoltzmannFraction(double low, double high, double meanEnergy, double mass = 1);

/// The radial distribution function of particles 1..N in bins of 1 px,
/// r in [k, k + 1) for bin k, up to Bins() px: half the smaller side of the area.
struct PairDistribution
{
    std::vector<double> G;           ///< g(r) per bin; 0 where no pair is expected
    std::vector<std::int64_t> Pairs; ///< pairs counted per bin
};

/// Fraction of the pairs of two points drawn uniformly in a width x height
/// box whose distance lies in [r0, r1), 0 <= r0 <= r1 <= min(width, height).
double UniformPairFraction(double r0, double r1, double width, double height);

/// g(r) of the field's positions in a width x height box: the pairs counted
/// at each distance over the pairs that particles placed uniformly at random
/// in the same box would give. The box's edges cut off part of every circle
/// about a particle near them; UniformPairFraction accounts for that exactly
/// rather than assuming the full circumference 2πr.
PairDistribution RadialDistribution(const ParticleField &field, int width, int height);

/// The energy series of a run, one entry per tick since the series began.
class Measurements
{
public:
    /// Begins a new series (tick 0) with the field as it stands.
    void Start(const ParticleField &field);
    /// Ends the series: later ticks are ignored until the next Start.
    void Stop() { m_recording = false; }
    bool Recording() const { return m_recording; }
    /// Notes a tick just taken.
    void TickDone(const ParticleField &field);

    /// Ticks since the series began.
    int Ticks() const { return static_cast<int>(m_energy.size()) - 1; }
    /// Total kinetic energy after tick t, 0 <= t <= Ticks().
    const std::vector<double> &Energy() const { return m_energy; }
    /// Particles in the field (N) when the series began.
    int Count() const { return m_count; }

private:
    bool m_recording = false;
    int m_count = 0;
    std::vector<double> m_energy{0.0};
};

} // namespace watersim
