#include "watersim/measurements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace watersim {

double KineticEnergy(const ParticleField &field)
{
    double sum = 0;
    for (int i = 1; i <= field.N; ++i) {
        const double vx = field.VX[i];
        const double vy = field.VY[i];
        sum += double(field.M[i]) * (vx * vx + vy * vy);
    }
    return sum / 2;
}

double MeanKineticEnergy(const ParticleField &field) { return field.N > 0 ? KineticEnergy(field) / field.N : 0; }

double SpeedHistogram::Edge(int k) const { return Low * std::pow(10.0, double(k) / PerDecade); }

double SpeedHistogram::Centre(int k) const { return std::sqrt(Edge(k) * Edge(k + 1)); }

int SpeedHistogram::Total() const
{
    int total = AtRest + Unbounded;
    for (int c : Counts)
        total += c;
    return total;
}

SpeedHistogram Speeds(const ParticleField &field)
{
    SpeedHistogram histogram;
    double slowest = HUGE_VAL;
    double fastest = 0;
    const int n = std::clamp(field.N, 0, ParticleField::Capacity);
    std::vector<double> speeds(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const double vx = field.VX[i];
        const double vy = field.VY[i];
        const double speed = std::sqrt(vx * vx + vy * vy); // squares of floats cannot overflow a double
        speeds[static_cast<std::size_t>(i - 1)] = speed;
        if (!std::isfinite(speed))
            continue;
        if (speed > 0)
            slowest = std::min(slowest, speed);
        fastest = std::max(fastest, speed);
    }
    if (fastest == 0) {
        for (double speed : speeds)
            ++(speed == 0 ? histogram.AtRest : histogram.Unbounded);
        return histogram;
    }
    // The decades from the logarithms, which may round a speed just below a
    // power of ten onto it: the slowest then lies in the decade below, and
    // the range ends above the fastest.
    double lowDecade = std::floor(std::log10(slowest));
    if (slowest < std::pow(10.0, lowDecade))
        --lowDecade;
    histogram.Low = std::pow(10.0, lowDecade);
    int decades = static_cast<int>(std::floor(std::log10(fastest)) + 1 - lowDecade);
    while (!(fastest < histogram.Low * std::pow(10.0, decades)))
        ++decades;
    const int bins = decades * SpeedHistogram::PerDecade;
    histogram.Counts.assign(static_cast<std::size_t>(bins), 0);
    std::vector<double> edges(static_cast<std::size_t>(bins) + 1);
    for (int k = 0; k <= bins; ++k)
        edges[static_cast<std::size_t>(k)] = histogram.Edge(k);
    for (double speed : speeds) {
        if (speed == 0 || !std::isfinite(speed)) {
            ++(speed == 0 ? histogram.AtRest : histogram.Unbounded);
            continue;
        }
        // The logarithm finds the bin to within a rounding; the edges, as
        // Edge gives them, decide: a speed on an edge is in the bin above it.
        int k = static_cast<int>(std::floor((std::log10(speed) - lowDecade) * SpeedHistogram::PerDecade));
        k = std::clamp(k, 0, bins - 1);
        while (k > 0 && speed < edges[static_cast<std::size_t>(k)])
            --k;
        while (k + 1 < bins && speed >= edges[static_cast<std::size_t>(k + 1)])
            ++k;
        ++histogram.Counts[static_cast<std::size_t>(k)];
    }
    return histogram;
}

double MaxwellBoltzmannFraction(double low, double high, double meanEnergy, double mass)
{
    if (meanEnergy <= 0 || mass <= 0)
        return 0;
    const double a = meanEnergy / mass;
    return std::exp(-low * low / (2 * a)) - std::exp(-high * high / (2 * a));
}

std::vector<double> MaxwellBoltzmannShares(const SpeedHistogram &histogram, double meanEnergy, double mass)
{
    std::vector<double> shares(histogram.Counts.size());
    for (std::size_t k = 0; k < shares.size(); ++k) {
        const int bin = static_cast<int>(k);
        shares[k] = MaxwellBoltzmannFraction(histogram.Edge(bin), histogram.Edge(bin + 1), meanEnergy, mass);
    }
    return shares;
}

double UniformPairFraction(double r0, double r1, double width, double height)
{
    // Two uniform points of an a x b box differ by a vector v with density
    // (a - |vx|)(b - |vy|) / (ab)². Over the circle |v| = r, for r <= min(a, b),
    // that integrates to r (2πab - 4r(a + b) + 2r²) / (ab)², whose integral
    // from 0 to r is the cumulative fraction below.
    const double a = width;
    const double b = height;
    const auto cumulative = [a, b](double r) {
        const double r2 = r * r;
        return (std::numbers::pi * a * b * r2 - 4.0 / 3.0 * (a + b) * r2 * r + r2 * r2 / 2) / (a * a * b * b);
    };
    return cumulative(r1) - cumulative(r0);
}

PairDistribution RadialDistribution(const ParticleField &field, int width, int height)
{
    PairDistribution result;
    const int bins = std::max(std::min(width, height) / 2, 0);
    result.G.assign(static_cast<std::size_t>(bins), 0);
    result.Pairs.assign(static_cast<std::size_t>(bins), 0);
    const int n = std::clamp(field.N, 0, ParticleField::Capacity);
    if (bins == 0 || n < 2)
        return result;

    // The particles in order of x, so that each one's pairs end where x has
    // grown by the last bin's reach: on a 545 px wide box that leaves out a
    // quarter of the pairs or more. A position that is not a number is in no pair.
    const float reach = float(bins);
    const float reach2 = reach * reach;
    std::array<std::pair<float, float>, ParticleField::Capacity> sorted{};
    int m = 0;
    for (int i = 1; i <= n; ++i) {
        if (std::isfinite(field.X[i]) && std::isfinite(field.Y[i]))
            sorted[static_cast<std::size_t>(m++)] = {field.X[i], field.Y[i]};
    }
    std::sort(sorted.begin(), sorted.begin() + m);
    std::array<float, ParticleField::Capacity> xs{}, ys{};
    for (int k = 0; k < m; ++k) {
        xs[static_cast<std::size_t>(k)] = sorted[static_cast<std::size_t>(k)].first;
        ys[static_cast<std::size_t>(k)] = sorted[static_cast<std::size_t>(k)].second;
    }

    // Each row of pairs (i, i + 1..end) is binned in two loops the compiler
    // can vectorise: squared distances to bin indices, the pairs beyond the
    // last bin going to one spare bin, then the counting. Single precision
    // misplaces a distance only within a rounding of a bin's edge.
    std::array<std::int32_t, ParticleField::Capacity> bin{};
    // Four interleaved tallies, so that runs of pairs in one bin do not wait on each other's stores.
    constexpr int Tallies = 4;
    std::vector<std::int32_t> counts(static_cast<std::size_t>(Tallies) * (static_cast<std::size_t>(bins) + 1), 0);
    const auto tally = [&counts, bins](int t) { return counts.data() + static_cast<std::ptrdiff_t>(t) * (bins + 1); };
    int end = 0;
    for (int i = 0; i + 1 < m; ++i) {
        const float xi = xs[static_cast<std::size_t>(i)];
        const float yi = ys[static_cast<std::size_t>(i)];
        end = std::max(end, i + 1);
        while (end < m && xs[static_cast<std::size_t>(end)] - xi < reach)
            ++end;
        const float *xo = xs.data() + i + 1;
        const float *yo = ys.data() + i + 1;
        const int others = end - i - 1;
        for (int k = 0; k < others; ++k) {
            const float dx = xo[k] - xi;
            const float dy = yo[k] - yi;
            const float d2 = dx * dx + dy * dy;
            const float kept = d2 < reach2 ? d2 : reach2;
            bin[static_cast<std::size_t>(k)] = std::min(static_cast<std::int32_t>(std::sqrt(kept)), bins);
        }
        std::int32_t *t0 = tally(0), *t1 = tally(1), *t2 = tally(2), *t3 = tally(3);
        int k = 0;
        for (; k + Tallies <= others; k += Tallies) {
            ++t0[bin[static_cast<std::size_t>(k)]];
            ++t1[bin[static_cast<std::size_t>(k + 1)]];
            ++t2[bin[static_cast<std::size_t>(k + 2)]];
            ++t3[bin[static_cast<std::size_t>(k + 3)]];
        }
        for (; k < others; ++k)
            ++t0[bin[static_cast<std::size_t>(k)]];
    }
    for (int k = 0; k < bins; ++k)
        for (int t = 0; t < Tallies; ++t)
            result.Pairs[static_cast<std::size_t>(k)] += tally(t)[k];
    const double pairs = double(n) * (n - 1) / 2;
    for (int k = 0; k < bins; ++k) {
        const double expected = pairs * UniformPairFraction(k, k + 1, width, height);
        if (expected > 0)
            result.G[static_cast<std::size_t>(k)] = double(result.Pairs[static_cast<std::size_t>(k)]) / expected;
    }
    return result;
}

PairScale ScaleOf(const PairDistribution &g)
{
    PairScale scale;
    double top = 2;
    for (std::size_t k = 1; k < g.G.size(); ++k)
        top = std::max(top, g.G[k]);
    scale.Top = top * 1.05;
    if (!g.G.empty()) {
        scale.Spike = g.G.front();
        scale.SpikeAbove = scale.Spike > scale.Top;
    }
    return scale;
}

void Measurements::Start(const ParticleField &field, const RunClock &clock)
{
    m_recording = true;
    m_count = std::clamp(field.N, 0, ParticleField::Capacity);
    m_start = clock.Start;
    m_firstTick = clock.Tick;
    m_energy.assign(1, KineticEnergy(field));
    m_potential.assign(1, PotentialEnergy(field));
    m_wallMomentum.assign(1, 0.0);
    m_velocities = VelocitiesOf(field);
}

void Measurements::TickDone(const ParticleField &field, const RunClock &clock)
{
    if (!m_recording)
        return;
    if (clock.Start != m_start || clock.Tick != LastTick() + 1) {
        Start(field, clock);
        return;
    }
    m_energy.push_back(KineticEnergy(field));
    m_potential.push_back(PotentialEnergy(field));
    m_wallMomentum.push_back(WallMomentum(m_velocities, field));
    m_velocities = VelocitiesOf(field);
}

WallPressureReading Measurements::WallPressure(double wallLength) const
{
    WallPressureReading reading;
    const std::size_t ticks = std::min(m_wallMomentum.size() - 1, std::size_t{PressureTicks});
    if (ticks == 0 || !(wallLength > 0))
        return reading;
    double sum = 0;
    for (std::size_t k = m_wallMomentum.size() - ticks; k < m_wallMomentum.size(); ++k)
        sum += m_wallMomentum[k];
    reading.Ticks = static_cast<int>(ticks);
    reading.Pressure = sum / double(ticks) / wallLength;
    return reading;
}

double Measurements::MeanEnergy(std::size_t i) const { return m_count > 0 ? m_energy[i] / m_count : 0; }

} // namespace watersim
