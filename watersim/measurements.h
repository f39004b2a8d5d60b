#pragma once

#include "watersim/energy.h"
#include "watersim/particlefield.h"

#include <cstdint>
#include <vector>

namespace watersim {

/// Kinetic energy ½ Σ M (VX² + VY²) over particles 1..N, in px² per step²
/// (the mass of a particle being its size factor M).
double KineticEnergy(const ParticleField &field);

/// KineticEnergy over the N particles, 0 for a field of none.
double MeanKineticEnergy(const ParticleField &field);

/// Where a run stands: which start of the launch it is and how many ticks it
/// has taken since. Every start seeds the field from the program's one
/// sequence, fixed at launch and drawn on from start to start, so the
/// start's number (with the counts of the starts before it) tells where in
/// that sequence the run's field was drawn, and the tick how far it has gone.
struct RunClock
{
    int Start = 0;         ///< 1 for the launch's first start, 0 before any
    std::int64_t Tick = 0; ///< ticks since that start
};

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
    /// Middle of bin k on the logarithmic scale: sqrt(Edge(k) Edge(k + 1)).
    double Centre(int k) const;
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

/// MaxwellBoltzmannFraction of each bin of histogram, for a mean kinetic
/// energy per particle of meanEnergy: the shares a gas in equilibrium at the
/// field's energy would put in the bins the field's speeds are counted in.
std::vector<double> MaxwellBoltzmannShares(const SpeedHistogram &histogram, double meanEnergy, double mass = 1);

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

/// A linear range that shows g(r) readably. Particles piled on one spot (as
/// a heated field piles them on the walls) put their pairs below 1 px, where
/// g can be 10⁴ while the rest stays near 1: the range is set by the bins
/// from 1 px on, and bin 0 is reported apart when it lies above it.
struct PairScale
{
    double Top = 2.1;        ///< the range's top: 5 % above the largest g from 1 px on, at least 2.1
    double Spike = 0;        ///< g of bin 0, r in [0, 1)
    bool SpikeAbove = false; ///< Spike lies above Top, off the range
};

/// The readable range of g's bins.
PairScale ScaleOf(const PairDistribution &g);

/// The wall pressure of a series' last ticks: the momentum the walls took
/// per tick per pixel of wall, averaged over Ticks ticks.
struct WallPressureReading
{
    double Pressure = 0; ///< per tick per px of wall, in mass px per tick² per px
    int Ticks = 0;       ///< ticks averaged: PressureTicks, fewer early in a series, 0 with none yet
};

/// The energy series of a run, one entry per tick from the tick it began
/// at, numbered as the run numbers them (RunClock), with the momentum the
/// walls took in each tick.
class Measurements
{
public:
    /// Ticks the wall pressure is averaged over: five seconds of the run.
    static constexpr int PressureTicks = 50;

    /// Begins a new series with the field as it stands at clock.
    void Start(const ParticleField &field, const RunClock &clock);
    /// Ends the series: later ticks are ignored until the next Start.
    void Stop() { m_recording = false; }
    bool Recording() const { return m_recording; }
    /// Notes the tick clock just taken; one that does not follow the
    /// series' last (another start, or ticks missed) begins a new series.
    void TickDone(const ParticleField &field, const RunClock &clock);

    /// The start of the launch the series belongs to; 0 before any start.
    int StartNumber() const { return m_start; }
    /// The run's tick at the series' first entry.
    std::int64_t FirstTick() const { return m_firstTick; }
    /// The run's tick at the series' last entry.
    std::int64_t LastTick() const { return m_firstTick + static_cast<std::int64_t>(m_energy.size()) - 1; }
    /// Total kinetic energy, entry i after tick FirstTick() + i.
    const std::vector<double> &Energy() const { return m_energy; }
    /// Entry i of Energy() per particle (over Count()); 0 with no particles.
    /// In two dimensions this is kT, the field's temperature in energy units.
    double MeanEnergy(std::size_t i) const;
    /// Potential energy of the force law (PotentialEnergy), entry i after tick FirstTick() + i.
    const std::vector<double> &Potential() const { return m_potential; }
    /// Kinetic plus potential energy, entry i.
    double TotalEnergy(std::size_t i) const { return m_energy[i] + m_potential[i]; }
    /// Momentum the walls took in the tick that ended at entry i
    /// (WallMomentum); 0 at entry 0, which no tick of the series ends.
    const std::vector<double> &WallMomenta() const { return m_wallMomentum; }
    /// The wall momentum of the last PressureTicks ticks of the series (or
    /// of as many as it has) per tick, over wallLength px of wall.
    WallPressureReading WallPressure(double wallLength) const;
    /// Particles in the field (N) when the series began.
    int Count() const { return m_count; }

private:
    bool m_recording = false;
    int m_count = 0;
    int m_start = 0;
    std::int64_t m_firstTick = 0;
    std::vector<double> m_energy{0.0};
    std::vector<double> m_potential{0.0};
    std::vector<double> m_wallMomentum{0.0};
    Velocities m_velocities; // as the last entry's tick left them
};

} // namespace watersim
