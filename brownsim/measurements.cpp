#include "brownsim/measurements.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace brownsim {

namespace {

// Entries compared with one at a time in the close pairs' search.
constexpr int Block = 4;

// Least-squares slope and intercept of msd over passes first..last (first < last).
struct Line
{
    double slope;
    double intercept;
};
Line fitLine(const std::vector<double> &msd, int first, int last)
{
    double st = 0, sm = 0, stt = 0, stm = 0;
    for (int t = first; t <= last; ++t) {
        const double m = msd[static_cast<std::size_t>(t)];
        st += t;
        sm += m;
        stt += double(t) * t;
        stm += t * m;
    }
    const double n = last - first + 1;
    const double slope = (n * stm - st * sm) / (n * stt - st * st);
    return {slope, (sm - slope * st) / n};
}

// The line over passes first..last (first + 2 <= last, within msd), D's
// uncertainty from its two halves and the series' scatter, and the slope
// on log-log axes.
DiffusionFit fitted(const std::vector<double> &msd, int first, int last, int particles)
{
    DiffusionFit fit;
    const Line line = fitLine(msd, first, last);
    const int mid = (first + last) / 2;
    const double early = fitLine(msd, first, mid).slope / 4;
    const double late = fitLine(msd, mid, last).slope / 4;
    fit.Valid = true;
    fit.First = first;
    fit.Last = last;
    fit.D = line.slope / 4;
    fit.Intercept = line.intercept;
    const double scatter = particles > 0 ? std::abs(fit.D) / std::sqrt(double(particles)) : 0;
    fit.Uncertainty = std::max(std::abs(early - late) / 2, scatter);
    fit.Exponent = LogLogSlope(msd, first, last);
    return fit;
}

} // namespace

double WallPlateau(int width, int height, int radius)
{
    const auto n = static_cast<double>(std::int64_t{width} - 2 * std::int64_t{radius} + 1);
    const auto m = static_cast<double>(std::int64_t{height} - 2 * std::int64_t{radius} + 1);
    if (n < 1 || m < 1)
        return 0;
    return ((n * n - 1) + (m * m - 1)) / 6;
}

double LogSlope(const std::vector<double> &msd, int t)
{
    if (t < 2 || static_cast<std::size_t>(t) >= msd.size())
        return 0;
    const double now = msd[static_cast<std::size_t>(t)];
    const double half = msd[static_cast<std::size_t>(t / 2)];
    if (!(now > 0) || !(half > 0))
        return 0;
    return std::log2(now / half) / std::log2(double(t) / (t / 2));
}

double SlopeToleranceFor(int particles)
{
    if (particles < 1)
        return diffusion::SlopeTolerance;
    return std::max(diffusion::SlopeTolerance, diffusion::SlopeNoise / std::sqrt(double(particles)));
}

DiffusionFit FitDiffusion(const std::vector<double> &msd, double plateau, int particles)
{
    DiffusionFit fit;
    const int passes = static_cast<int>(msd.size()) - 1;
    const double tolerance = SlopeToleranceFor(particles);
    const double ceiling = diffusion::PlateauShare * plateau;
    const auto diffusive = [&](int t) {
        const double m = msd[static_cast<std::size_t>(t)];
        return m > 0 && m <= ceiling && std::abs(LogSlope(msd, t) - 1) <= tolerance;
    };
    for (int first = 2; first <= passes;) {
        if (!diffusive(first)) {
            ++first;
            continue;
        }
        int last = first;
        while (last < passes && diffusive(last + 1))
            ++last;
        if (last - first + 1 >= diffusion::MinimumPasses && last >= diffusion::MinimumRatio * first) {
            fit = fitted(msd, first, last, particles);
            fit.Diffusive = true;
            return fit;
        }
        first = last + 1;
    }
    return fit;
}

double LogLogSlope(const std::vector<double> &msd, int first, int last)
{
    const int passes = static_cast<int>(msd.size()) - 1;
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int t = std::max(first, 1); t <= std::min(last, passes); ++t) {
        const double m = msd[static_cast<std::size_t>(t)];
        if (!(m > 0))
            continue;
        const double x = std::log(double(t));
        const double y = std::log(m);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double spread = n * sxx - sx * sx;
    if (n < 2 || !(spread > 0))
        return std::numeric_limits<double>::quiet_NaN();
    return (n * sxy - sx * sy) / spread;
}

DiffusionFit FitOver(const std::vector<double> &msd, int first, int last, int particles)
{
    const int passes = static_cast<int>(msd.size()) - 1;
    last = std::min(last, passes);
    if (first < 0 || std::int64_t{last} - first + 1 < diffusion::MinimumChosenPasses)
        return {};
    DiffusionFit fit = fitted(msd, first, last, particles);
    fit.Diffusive = std::abs(fit.Exponent - 1) <= SlopeToleranceFor(particles); // false for NaN
    return fit;
}

DiffusionFit Measurements::Fit() const
{
    if (m_choice.Automatic)
        return FitDiffusion();
    return FitOver(m_msd, m_choice.First, m_choice.Last, m_count);
}

double GaussianCount(double D, double t, int count, double binWidth, double d)
{
    const double variance = 2 * D * t;
    if (!(variance > 0))
        return 0;
    return count * binWidth / std::sqrt(2 * std::numbers::pi * variance) * std::exp(-d * d / (2 * variance));
}

double Measurements::CollisionRate() const
{
    const int passes = Passes();
    return m_count > 0 && passes > 0 ? 2 * double(m_collisions) / (double(m_count) * passes) : 0;
}

void Measurements::Start(const ParticleTable &table, int width, int height)
{
    m_recording = true;
    m_count = CountInUse(table.ParticleCount);
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
    m_radius = table.ParticleRadius;
    m_plateau = WallPlateau(m_width, m_height, m_radius);
    const auto entries = static_cast<std::size_t>(m_count) + 1;
    m_x0.assign(entries, 0);
    m_y0.assign(entries, 0);
    m_lastX.assign(entries, 0);
    m_lastY.assign(entries, 0);
    double squaredSteps = 0;
    for (int i = 1; i <= m_count; ++i) {
        const TParticle &p = table.Particles(i);
        m_x0[i] = p.PosX;
        m_y0[i] = p.PosY;
        m_lastX[i] = p.PosX;
        m_lastY[i] = p.PosY;
        squaredSteps += double(p.StepX) * p.StepX + double(p.StepY) * p.StepY;
    }
    m_meanSquaredStep = m_count > 0 ? squaredSteps / m_count : 0;

    m_msd.assign(1, 0.0);
    m_tableExchanges = table.Exchanges();
    m_exchangesPerPass.clear();
    m_exchanges = 0;
    m_collisionsPerPass.clear();
    m_collisions = 0;
    m_distance = 0;

    // Cells as wide as the exchange distance, so that a close pair lies in
    // one cell or two neighbouring ones; wider where the area would need too many.
    const std::int64_t reach = 2 * std::int64_t{std::max(m_radius, 0)} + 1;
    std::int64_t cell = std::min<std::int64_t>(reach, std::max(m_width, m_height));
    const std::int64_t most = std::max<std::int64_t>(4096, 4 * std::int64_t{m_count});
    while ((m_width / cell + 1) * (m_height / cell + 1) > most)
        cell *= 2;
    m_cellWidth = static_cast<int>(cell);
    m_columns = static_cast<int>(m_width / cell + 1);
    m_rows = static_cast<int>(m_height / cell + 1);
    m_cellStart.assign(static_cast<std::size_t>(m_columns) * m_rows + 2, 0);
    m_cellOf.assign(static_cast<std::size_t>(m_count), 0);
    for (auto *v : {&m_x, &m_y, &m_lx, &m_ly})
        v->assign(static_cast<std::size_t>(m_count) + Block, 0);

    bool traced = false;
    for (Tracer &tracer : m_tracers) {
        if (tracer.Particle > m_count)
            tracer.Particle = 0;
        tracer.Path.clear();
        if (tracer.Particle > 0) {
            const TParticle &p = table.Particles(tracer.Particle);
            tracer.Since = 0;
            tracer.Path.push_back({p.PosX, p.PosY});
            traced = true;
        }
    }
    if (!traced && m_count > 0)
        PickTracer(table, 1);
}

std::int64_t Measurements::countCollisions(const ParticleTable &table)
{
    if (m_count < 2 || m_radius < 0)
        return 0;
    // Counting sort of the particles by cell, in rows. Centres outside the
    // area go to its edge cells: the clamping keeps a close pair's cells
    // neighbours. The cell is found by a multiplication, whose rounding moves
    // a boundary by a fraction of a pixel at most, which leaves every cell
    // wider than 2R px, the most by which a close pair's centres differ.
    std::fill(m_cellStart.begin(), m_cellStart.end(), 0);
    const double inverse = 1.0 / m_cellWidth;
    const auto lastColumn = static_cast<double>(m_columns - 1);
    const auto lastRow = static_cast<double>(m_rows - 1);
    for (int i = 1; i <= m_count; ++i) {
        const TParticle &p = table.Particles(i);
        const auto cx = static_cast<int>(std::clamp(p.PosX * inverse, 0.0, lastColumn));
        const auto cy = static_cast<int>(std::clamp(p.PosY * inverse, 0.0, lastRow));
        const int c = cy * m_columns + cx;
        m_cellOf[static_cast<std::size_t>(i - 1)] = c;
        ++m_cellStart[static_cast<std::size_t>(c) + 1];
    }
    for (std::size_t c = 1; c < m_cellStart.size(); ++c)
        m_cellStart[c] += m_cellStart[c - 1];
    // Coordinates are held in floats, within +-2^23 px (no area the table
    // runs in reaches that far), so that each and each difference of two is
    // exact. Up to radius 2047, where the limit is below 2^24, a squared
    // distance below the limit is then exact too, and one that is not cannot
    // round below it: the comparison is the integers'.
    const auto held = [](std::int32_t v) { return static_cast<float>(std::clamp(v, -(1 << 23), 1 << 23)); };
    for (int i = 1; i <= m_count; ++i) {
        const TParticle &p = table.Particles(i);
        const auto c = static_cast<std::size_t>(m_cellOf[static_cast<std::size_t>(i - 1)]);
        // Filled from the cell's end downwards, which leaves m_cellStart[c + 1]
        // at cell c's first entry.
        const auto at = static_cast<std::size_t>(--m_cellStart[c + 1]);
        m_x[at] = held(p.PosX);
        m_y[at] = held(p.PosY);
        m_lx[at] = held(m_lastX[i]);
        m_ly[at] = held(m_lastY[i]);
    }
    const int *first = m_cellStart.data() + 1; // cell c's entries: first[c]..first[c + 1] - 1
    const float *x = m_x.data(), *y = m_y.data(), *lx = m_lx.data(), *ly = m_ly.data();
    const auto limit = static_cast<float>(ExchangeLimit(m_radius));

    // Encounters of entry a with entries from..to - 1: close now and not at
    // the end of the pass before. Block at a time, the ones from to on
    // masked (the arrays hold Block more entries than particles).
    const auto encounters = [=](int a, int from, int to) {
        std::int32_t n = 0;
        const float ax = x[a], ay = y[a], alx = lx[a], aly = ly[a];
        for (int b0 = from; b0 < to; b0 += Block) {
            for (int k = 0; k < Block; ++k) {
                const int b = b0 + k;
                const float dx = ax - x[b], dy = ay - y[b];
                const float ex = alx - lx[b], ey = aly - ly[b];
                n += static_cast<std::int32_t>((dx * dx + dy * dy < limit) & (ex * ex + ey * ey >= limit) & (b < to));
            }
        }
        return n;
    };
    // Each pair once: an entry with the later ones of its cell and those of
    // the cell to its right (one run in the rows' order), and with those of
    // the three cells below, left, straight and right (another).
    std::int64_t found = 0;
    for (int cy = 0; cy < m_rows; ++cy) {
        for (int cx = 0; cx < m_columns; ++cx) {
            const int c = cy * m_columns + cx;
            const int sameEnd = first[c + (cx + 1 < m_columns ? 2 : 1)];
            const int below = c + m_columns;
            const int belowFrom = cy + 1 < m_rows ? first[below - (cx > 0 ? 1 : 0)] : 0;
            const int belowTo = cy + 1 < m_rows ? first[below + (cx + 1 < m_columns ? 2 : 1)] : 0;
            for (int a = first[c]; a < first[c + 1]; ++a)
                found += encounters(a, a + 1, sameEnd) + encounters(a, belowFrom, belowTo);
        }
    }
    return found;
}

void Measurements::PassDone(const ParticleTable &table)
{
    if (!m_recording)
        return;
    // Before the last positions move on: the collisions compare with them.
    const std::int64_t collisions = countCollisions(table);
    m_collisionsPerPass.push_back(collisions);
    m_collisions += collisions;

    double sum = 0;
    double moved = 0;
    for (int i = 1; i <= m_count; ++i) {
        const TParticle &p = table.Particles(i);
        const double mx = double(p.PosX) - m_lastX[i];
        const double my = double(p.PosY) - m_lastY[i];
        moved += std::sqrt(mx * mx + my * my);
        m_lastX[i] = p.PosX;
        m_lastY[i] = p.PosY;
        const double fx = double(p.PosX) - m_x0[i];
        const double fy = double(p.PosY) - m_y0[i];
        sum += fx * fx + fy * fy;
    }
    m_msd.push_back(m_count > 0 ? sum / m_count : 0);
    m_distance += moved;
    // Unsigned, so that the difference is right across the counter's wrap.
    const auto exchanges = static_cast<std::int64_t>(table.Exchanges() - m_tableExchanges);
    m_tableExchanges = table.Exchanges();
    m_exchangesPerPass.push_back(exchanges);
    m_exchanges += exchanges;
    for (Tracer &tracer : m_tracers) {
        if (tracer.Particle > 0) {
            const TParticle &p = table.Particles(tracer.Particle);
            tracer.Path.push_back({p.PosX, p.PosY});
        }
    }
}

DisplacementHistograms Measurements::Displacements(const ParticleTable &table, int bins) const
{
    DisplacementHistograms histograms;
    bins = std::max(bins | 1, 1); // odd, so that one bin is centred on 0
    std::int64_t reach = 0;
    for (int i = 1; i <= m_count; ++i) {
        const TParticle &p = table.Particles(i);
        reach = std::max({reach, std::abs(std::int64_t{p.PosX} - m_x0[i]), std::abs(std::int64_t{p.PosY} - m_y0[i])});
    }
    // Bins of an odd whole width w, each centred on a multiple of w, the
    // outermost reaching +-reach.
    const std::int64_t half = bins / 2;
    // The least odd w with w half + (w - 1) / 2 >= reach, that is w (2 half + 1) >= 2 reach + 1.
    std::int64_t w = (2 * reach + 1 + 2 * half) / (2 * half + 1);
    if (w % 2 == 0)
        ++w;
    histograms.Width = w;
    histograms.Low = -(w * half + (w - 1) / 2);
    histograms.X.assign(static_cast<std::size_t>(bins), 0);
    histograms.Y.assign(static_cast<std::size_t>(bins), 0);
    const auto binOf = [&](std::int64_t d) {
        return std::min(static_cast<std::size_t>((d - histograms.Low) / w), static_cast<std::size_t>(bins) - 1);
    };
    for (int i = 1; i <= m_count; ++i) {
        const TParticle &p = table.Particles(i);
        ++histograms.X[binOf(std::int64_t{p.PosX} - m_x0[i])];
        ++histograms.Y[binOf(std::int64_t{p.PosY} - m_y0[i])];
    }
    return histograms;
}

int Measurements::TracerPlace(int i) const
{
    for (int k = 0; k < MaxTracers; ++k)
        if (i > 0 && m_tracers[static_cast<std::size_t>(k)].Particle == i)
            return k;
    return -1;
}

Measurements::Pick Measurements::PickTracer(const ParticleTable &table, int i)
{
    if (i < 1 || i > m_count)
        return Pick::NoSuchParticle;
    if (const int place = TracerPlace(i); place >= 0) {
        m_tracers[static_cast<std::size_t>(place)] = Tracer{};
        return Pick::Released;
    }
    for (Tracer &tracer : m_tracers) {
        if (tracer.Particle == 0) {
            const TParticle &p = table.Particles(i);
            tracer.Particle = i;
            tracer.Since = Passes();
            tracer.Path.assign(1, {p.PosX, p.PosY});
            return Pick::Traced;
        }
    }
    return Pick::Full;
}

} // namespace brownsim
