#include "brownsim/measurements.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brownsim {

namespace {

int clampedCount(const ParticleTable &table) { return std::clamp(table.ParticleCount, 0, Capacity); }

} // namespace

void Measurements::Start(const ParticleTable &table, int width, int height)
{
    m_recording = true;
    m_count = clampedCount(table);
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
    const std::int32_t reach = 2 * table.ParticleRadius + 1;
    m_reach2 = reach * reach;
    // Cells as wide as the exchange distance: every particle close enough to
    // exchange lies in the 3 x 3 cells around. Positions outside the area go
    // to its edge cells, which keeps that true.
    m_cellSize = std::max(reach, 1);
    m_columns = m_width / m_cellSize + 1;
    m_rows = m_height / m_cellSize + 1;
    m_cellHead.assign(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows), 0);

    const auto entries = static_cast<std::size_t>(m_count) + 1;
    m_x0.assign(entries, 0);
    m_y0.assign(entries, 0);
    m_tracked.assign(entries, Tracked{});
    m_pathSinceExchange.assign(entries, 0);
    m_exchangedBefore.assign(entries, 0);
    double squaredSteps = 0;
    for (int i = 1; i <= m_count; ++i) {
        const TParticle &p = table.Particles(i);
        m_x0[i] = p.PosX;
        m_y0[i] = p.PosY;
        m_tracked[i].x = p.PosX;
        m_tracked[i].y = p.PosY;
        link(i, cellOf(p.PosX, p.PosY));
        squaredSteps += double(p.StepX) * p.StepX + double(p.StepY) * p.StepY;
    }
    m_meanSquaredStep = m_count > 0 ? squaredSteps / m_count : 0;

    m_msd.assign(1, 0.0);
    m_exchanges.clear();
    m_passExchanges = 0;
    m_freePathSum = 0;
    m_freePaths = 0;

    const int tracer = m_tracer >= 1 && m_tracer <= m_count ? m_tracer : 1;
    m_tracer = 0;
    m_path.clear();
    if (m_count > 0)
        SetTracer(table, tracer);
}

int Measurements::cellOf(std::int32_t x, std::int32_t y) const
{
    const int column = std::clamp(x, 0, m_width) / m_cellSize;
    const int row = std::clamp(y, 0, m_height) / m_cellSize;
    return row * m_columns + column;
}

void Measurements::link(int i, int cell)
{
    Tracked &t = m_tracked[i];
    t.cell = cell;
    t.prev = 0;
    t.next = m_cellHead[cell];
    if (t.next != 0)
        m_tracked[t.next].prev = i;
    m_cellHead[cell] = i;
}

void Measurements::unlink(int i)
{
    const Tracked &t = m_tracked[i];
    if (t.prev != 0)
        m_tracked[t.prev].next = t.next;
    else
        m_cellHead[t.cell] = t.next;
    if (t.next != 0)
        m_tracked[t.next].prev = t.prev;
}

void Measurements::endFreePath(int i)
{
    // The stretch before a particle's first exchange began at the series'
    // start, not at an exchange, so it is not a free path.
    if (m_exchangedBefore[i]) {
        m_freePathSum += m_pathSinceExchange[i];
        ++m_freePaths;
    }
    m_exchangedBefore[i] = 1;
    m_pathSinceExchange[i] = 0;
}

void Measurements::TurnTaken(const ParticleTable &table, int i)
{
    if (!m_recording || i < 1 || i > m_count)
        return;
    // The exchanges of this turn were decided on i's position before it moved
    // and the others' positions now, which are the ones noted here.
    Tracked &self = m_tracked[i];
    const std::int32_t x = self.x;
    const std::int32_t y = self.y;
    const int column = self.cell % m_columns;
    const int row = self.cell / m_columns;
    int exchanges = 0;
    for (int r = std::max(row - 1, 0); r <= std::min(row + 1, m_rows - 1); ++r) {
        for (int c = std::max(column - 1, 0); c <= std::min(column + 1, m_columns - 1); ++c) {
            for (int j = m_cellHead[r * m_columns + c]; j != 0; j = m_tracked[j].next) {
                const std::int64_t dx = m_tracked[j].x - x;
                const std::int64_t dy = m_tracked[j].y - y;
                if (j != i && dx * dx + dy * dy < m_reach2) {
                    ++exchanges;
                    endFreePath(j);
                }
            }
        }
    }
    if (exchanges > 0) {
        endFreePath(i);
        m_passExchanges += exchanges;
    }

    const TParticle &p = table.Particles(i);
    const double dx = double(p.PosX) - x;
    const double dy = double(p.PosY) - y;
    m_pathSinceExchange[i] += std::sqrt(dx * dx + dy * dy);
    self.x = p.PosX;
    self.y = p.PosY;
    const int cell = cellOf(p.PosX, p.PosY);
    if (cell != self.cell) {
        unlink(i);
        link(i, cell);
    }
}

void Measurements::PassDone(const ParticleTable &table)
{
    if (!m_recording)
        return;
    double sum = 0;
    for (int i = 1; i <= m_count; ++i) {
        const TParticle &p = table.Particles(i);
        const double dx = double(p.PosX) - m_x0[i];
        const double dy = double(p.PosY) - m_y0[i];
        sum += dx * dx + dy * dy;
    }
    m_msd.push_back(m_count > 0 ? sum / m_count : 0);
    m_exchanges.push_back(m_passExchanges);
    m_passExchanges = 0;
    if (m_tracer > 0) {
        const TParticle &p = table.Particles(m_tracer);
        m_path.push_back({p.PosX, p.PosY});
    }
}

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
    if (i < 1 || i > m_count)
        return;
    m_tracer = i;
    m_tracerSince = Passes();
    m_path.clear();
    const TParticle &p = table.Particles(i);
    m_path.push_back({p.PosX, p.PosY});
}

} // namespace brownsim
