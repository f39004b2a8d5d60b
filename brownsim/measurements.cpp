/*
 * Keeps the running statistics of one series and derives the diffusion fit and displacement
 * histograms from them on demand. Start takes the reference positions and the exchange counter's
 * baseline, and each PassDone then compares the table with them and appends one entry per pass.
 * The pass number is not stored: it is the length of m_msd less one, so m_msd has to grow exactly
 * once per pass.
 */
#include "brownsim/measurements.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brownsim {

namespace {

int clampedCount(const ParticleTable &table) { return std::clamp(table.ParticleCount, 0, Capacity); }

} // namespace

void Measurements::Start(const ParticleTable &table)
{
    m_recording = true;
    m_count = clampedCount(table);
    // Particles are numbered from 1, so entry 0 is only padding.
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
    // The baseline keeps exchanges made before this series out of its first pass.
    m_tableExchanges = table.Exchanges();
    m_exchangesPerPass.clear();
    m_exchanges = 0;
    m_distance = 0;

    // SetTracer checks against m_count and reads Passes(), so it has to run after both have been
    // reset.
    const int tracer = m_tracer >= 1 && m_tracer <= m_count ? m_tracer : 1;
    m_tracer = 0;
    m_path.clear();
    if (m_count > 0)
        SetTracer(table, tracer);
}

void Measurements::PassDone(const ParticleTable &table)
{
    if (!m_recording)
        return;
    double sum = 0;
    double moved = 0;
    for (int i = 1; i <= m_count; ++i) {
        const TParticle &p = table.Particles(i);
        // Widened before subtracting, so the difference cannot overflow 32 bits.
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
    if (m_tracer > 0) {
        const TParticle &p = table.Particles(m_tracer);
        m_path.push_back({p.PosX, p.PosY});
    }
}

// Divides by the true ratio of the passes because t / 2 drops the remainder: MSD 4 at pass 2 and
// 25 at pass 5 give log2(6.25) / log2(2.5) = 2, the slope of straight flight. Diffusion gives 1.
double Measurements::LogSlope(int t) const
{
    if (t < 2 || t > Passes())
        return 0;
    const double now = m_msd[static_cast<std::size_t>(t)];
    const double half = m_msd[static_cast<std::size_t>(t / 2)];
    if (now <= 0 || half <= 0)
        return 0;
    return std::log2(now / half) / std::log2(double(t) / (t / 2));
}

DiffusionFit Measurements::FitDiffusion() const
{
    DiffusionFit fit;
    const int passes = Passes();
    int first = 0;
    for (int t = 2; t <= passes && first == 0; ++t) {
        if (m_msd[static_cast<std::size_t>(t)] > 0 && LogSlope(t) < 1.5)
            first = t;
    }
    if (first == 0)
        return fit;
    int last = first;
    while (last < passes && LogSlope(last + 1) >= 0.8)
        ++last;
    // A single pass would make the denominator of the slope below zero.
    if (last - first < 1)
        return fit;

    double st = 0, sm = 0, stt = 0, stm = 0;
    for (int t = first; t <= last; ++t) {
        const double m = m_msd[static_cast<std::size_t>(t)];
        st += t;
        sm += m;
        stt += double(t) * t;
        stm += t * m;
    }
    const double n = last - first + 1;
    const double slope = (n * stm - st * sm) / (n * stt - st * st);
    fit.Valid = true;
    fit.First = first;
    fit.Last = last;
    // In two dimensions the MSD grows by 4D per pass: 4, 6, 8 at passes 2, 3, 4 give slope 2, D =
    // 0.5 and intercept 0.
    fit.D = slope / 4;
    fit.Intercept = (sm - slope * st) / n;
    return fit;
}

DisplacementHistogram Measurements::Displacements(const ParticleTable &table, bool alongX, int bins) const
{
    DisplacementHistogram histogram;
    bins = std::max(bins | 1, 1); // odd, so that one bin is centred on 0
    std::int64_t reach = 0;
    for (int i = 1; i <= m_count; ++i) {
        const TParticle &p = table.Particles(i);
        const std::int64_t d = alongX ? std::int64_t{p.PosX} - m_x0[i] : std::int64_t{p.PosY} - m_y0[i];
        reach = std::max(reach, std::abs(d));
    }
    // Bins of an odd whole width w, each centred on a multiple of w, the
    // outermost reaching +-reach.
    const int half = bins / 2;
    int w = 1;
    // With 41 bins half is 20; a reach of 50 rejects w = 1 (20) and accepts w = 3 (61). Low is
    // then -61 and the middle bin holds -1..1.
    while (std::int64_t{w} * half + (w - 1) / 2 < reach)
        w += 2;
    histogram.Width = w;
    histogram.Low = -(w * half + (w - 1) / 2);
    histogram.Counts.assign(static_cast<std::size_t>(bins), 0);
    for (int i = 1; i <= m_count; ++i) {
        const TParticle &p = table.Particles(i);
        const std::int64_t d = alongX ? std::int64_t{p.PosX} - m_x0[i] : std::int64_t{p.PosY} - m_y0[i];
        const auto k = static_cast<std::size_t>((d - histogram.Low) / w);
        ++histogram.Counts[std::min(k, histogram.Counts.size() - 1)];
    }
    return histogram;
}

void Measurements::SetTracer(const ParticleTable &table, int i)
{
    // An index outside the series leaves the present tracer and its path alone.
    if (i < 1 || i > m_count)
        return;
    m_tracer = i;
    m_tracerSince = Passes();
    m_path.clear();
    const TParticle &p = table.Particles(i);
    m_path.push_back({p.PosX, p.PosY});
}

} // namespace brownsim
