#pragma once

#include "brownsim/particletable.h"

#include <cstdint>
#include <vector>

namespace brownsim {

/// A straight line MSD = 4 D t + Intercept fitted by least squares to the
/// mean squared displacement over passes First..Last.
struct DiffusionFit
{
    bool Valid = false;
    int First = 0;        ///< first pass of the fitted range
    int Last = 0;         ///< last pass of the fitted range
    double D = 0;         ///< diffusion coefficient, px² per pass
    double Intercept = 0; ///< px²
};

/// Counts of whole-pixel displacements in bins of Width pixels, the first
/// starting at Low: bin k holds Low + k Width <= d < Low + (k + 1) Width.
struct DisplacementHistogram
{
    int Low = 0;
    int Width = 1;
    std::vector<int> Counts;
};

/// A point of the tracer's path: its centre at the end of a pass.
struct PathPoint
{
    std::int32_t X;
    std::int32_t Y;
};

/// What the measurements window shows of a run, read from the table without
/// changing it: the mean squared displacement per pass since the series
/// began, the exchanges and the mean free path, the tracer's path and the
/// displacements now. A series covers particles 1..ParticleCount as they
/// stood when it began; nothing is recorded between Stop and the next Start.
/// All of it is done once per pass.
///
/// Exchanges are the table's own count (ParticleTable::Exchanges()): in each
/// turn, one for every particle close to the mover, read once per pass. Each
/// involves two particles, so in a series of E exchanges particles took part
/// in exchanges 2E times. The mean free path is the distance the series'
/// particles moved, over all of them and all passes, divided by those 2E
/// involvements: the mean distance a particle moves between two of its
/// exchanges. A particle's move in a pass is the straight distance between
/// its centres at the ends of the pass before and this one (a turn at a wall
/// counts as the move it made, clipped).
class Measurements
{
public:
    /// Begins a new series at pass 0 from the table's particles as they stand
    /// at the end of a pass. Keeps the tracer's index when it is within the
    /// new count, else follows particle 1.
    void Start(const ParticleTable &table);
    /// Ends the series: later passes are ignored until the next Start.
    void Stop() { m_recording = false; }
    /// True between Start and Stop.
    bool Recording() const { return m_recording; }

    /// Closes a pass: appends the mean squared displacement, the exchanges
    /// made in it and the tracer's position.
    void PassDone(const ParticleTable &table);

    /// Particles in the series.
    int Count() const { return m_count; }
    /// Passes closed since the series began.
    int Passes() const { return static_cast<int>(m_msd.size()) - 1; }
    /// Mean squared displacement after pass t, 0 <= t <= Passes(), in px²; entry 0 is 0.
    const std::vector<double> &Msd() const { return m_msd; }
    /// Mean of StepX² + StepY² when the series began, px² per pass²: MSD = this t² while no
    /// particle exchanges or bounces.
    double MeanSquaredStep() const { return m_meanSquaredStep; }
    /// Exchanges made in pass t, 1 <= t <= Passes(), at entry t - 1.
    const std::vector<std::int64_t> &ExchangesPerPass() const { return m_exchangesPerPass; }
    /// Exchanges made since the series began.
    std::int64_t Exchanges() const { return m_exchanges; }
    /// Distance in px the series' particles moved in all since it began.
    double Distance() const { return m_distance; }
    /// Mean distance in px a particle moved between two of its exchanges:
    /// Distance() / (2 Exchanges()); 0 before any exchange.
    double MeanFreePath() const { return m_exchanges > 0 ? m_distance / (2 * double(m_exchanges)) : 0; }

    /// D fitted over the passes where the MSD grows diffusively: from the first
    /// pass whose slope on log-log axes (from half that pass) is below 1.5 to
    /// the last before that slope first falls below 0.8. Not Valid before
    /// such a range of at least two passes exists.
    DiffusionFit FitDiffusion() const;
    /// Local slope of the MSD on log-log axes at pass t: log2(MSD(t) / MSD(t / 2)), 2 <= t <= Passes().
    double LogSlope(int t) const;

    /// Histogram of PosX - x(0) (alongX) or PosY - y(0) over the series'
    /// particles now, in bins bins (made odd) of one odd whole width, the middle one centred on 0.
    DisplacementHistogram Displacements(const ParticleTable &table, bool alongX, int bins = 41) const;

    /// The particle whose path is recorded, 1 <= Tracer() <= Count() (0 when the series is empty).
    int Tracer() const { return m_tracer; }
    /// Follows particle i (1 <= i <= Count()) from now on: its path starts at its position now.
    void SetTracer(const ParticleTable &table, int i);
    /// The tracer's centre where it was picked (or the series began) and after every pass since.
    const std::vector<PathPoint> &TracerPath() const { return m_path; }
    /// Pass at which the tracer's path begins.
    int TracerSince() const { return m_tracerSince; }

private:
    bool m_recording = false;
    int m_count = 0;
    std::vector<std::int32_t> m_x0, m_y0;
    std::vector<std::int32_t> m_lastX, m_lastY; // where each was at the end of the last pass

    double m_meanSquaredStep = 0;
    std::vector<double> m_msd{0.0};
    std::uint64_t m_tableExchanges = 0; // the table's count at the end of the last pass
    std::vector<std::int64_t> m_exchangesPerPass;
    std::int64_t m_exchanges = 0;
    double m_distance = 0;

    int m_tracer = 0;
    int m_tracerSince = 0;
    std::vector<PathPoint> m_path;
};

} // namespace brownsim
