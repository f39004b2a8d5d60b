#pragma once

#include "brownsim/particletable.h"

#include <array>
#include <cstdint>
#include <vector>

namespace brownsim {

/// Where the mean squared displacement of particles confined to an area
/// levels off: each centre takes the whole-pixel positions R..width - R (n =
/// width - 2R + 1 of them) and R..height - R (m), and once a particle has
/// forgotten where it started its position and its start are independent and
/// uniform, so E[(x - x0)²] is twice the variance of a uniform whole number
/// among n, (n² - 1) / 6, and the plateau is ((n² - 1) + (m² - 1)) / 6 px²
/// (L² / 6 + L / 3 per axis for L = n - 1, the continuous box's L² / 6 and a
/// correction for the whole pixels). 0 for an area with no room.
double WallPlateau(int width, int height, int radius);

/// Local slope of an MSD series on log-log axes at pass t, from half that
/// pass: log(msd[t] / msd[t / 2]) / log(t / (t / 2)), 2 <= t < msd.size();
/// 0 where either value is not above 0 or t is out of range.
double LogSlope(const std::vector<double> &msd, int t);

/// A straight line MSD = 4 D t + Intercept fitted by least squares to the
/// mean squared displacement over passes First..Last, with the uncertainty
/// of D.
struct DiffusionFit
{
    bool Valid = false;
    int First = 0;          ///< first pass of the fitted range
    int Last = 0;           ///< last pass of the fitted range
    double D = 0;           ///< diffusion coefficient, px² per pass
    double Uncertainty = 0; ///< of D, px² per pass
    double Intercept = 0;   ///< px²
    /// Whether the range is diffusive: always where FitDiffusion() found it;
    /// a chosen range (FitOver()) where Exponent lies within
    /// SlopeToleranceFor() the particles of 1.
    bool Diffusive = false;
    double Exponent = 0; ///< LogLogSlope() over the range
};

/// What makes a range of passes diffusive (see FitDiffusion).
namespace diffusion {
/// The slope on log-log axes may stray from 1 by this much at least.
inline constexpr double SlopeTolerance = 0.1;
/// ... or by this over the square root of the particles, about three times
/// the scatter of LogSlope() over independent walkers, if that is more.
inline constexpr double SlopeNoise = 5;
/// The range ends below this share of the wall plateau: there the walls
/// lower the MSD of a walker by some 10 % (about 1.06 sigma / L an axis for
/// sigma² = 2 D t, per axis of length L) and its slope by about 5 %.
inline constexpr double PlateauShare = 0.05;
/// A range spans at least this many passes ...
inline constexpr int MinimumPasses = 10;
/// ... and at least an octave: Last >= 2 First.
inline constexpr int MinimumRatio = 2;
/// A range the learner chooses spans at least this many passes, so that
/// each of its halves holds two.
inline constexpr int MinimumChosenPasses = 3;
} // namespace diffusion

/// How far LogSlope() of particles many walkers may stray from 1 and still
/// count as linear: the larger of SlopeTolerance and SlopeNoise / sqrt(particles).
double SlopeToleranceFor(int particles);

/// D of an MSD series (msd[t] after pass t, msd[0] = 0) of particles walkers
/// in an area whose plateau is plateau (WallPlateau()). A pass t >= 2 is
/// diffusive when |LogSlope(msd, t) - 1| <= SlopeToleranceFor(particles)
/// and msd[t] <= PlateauShare plateau. The fitted range is the first run of
/// consecutive diffusive passes First..Last that spans MinimumPasses passes
/// and Last >= MinimumRatio First; the line is fitted by least squares over
/// it, and the uncertainty of D is half the difference between the Ds of the
/// range's two halves (First..Mid and Mid..Last, Mid = (First + Last) / 2),
/// or D / sqrt(particles) (the scatter of a mean of that many squared
/// displacements) if that is more. Not Valid where no such run exists.
DiffusionFit FitDiffusion(const std::vector<double> &msd, double plateau, int particles);

/// The least-squares slope of log msd[t] against log t over the passes t of
/// first..last (within the series) with t >= 1 and msd[t] > 0: the exponent
/// a of MSD ~ t^a there, 1 for diffusion, 2 for free flight, 0 on the walls'
/// plateau. NaN where fewer than two such passes are left.
double LogLogSlope(const std::vector<double> &msd, int first, int last);

/// The line 4 D t + Intercept fitted by least squares over exactly the passes
/// first..last of msd (msd[t] after pass t), the part beyond the passes
/// recorded left out, D's uncertainty by FitDiffusion's rule, its Exponent
/// and whether it is Diffusive. Valid where 0 <= first and what is left
/// spans at least MinimumChosenPasses passes.
DiffusionFit FitOver(const std::vector<double> &msd, int first, int last, int particles);

/// The passes the line is fitted over: the automatic diffusive range of
/// FitDiffusion(), or First..Last as chosen, Last perhaps beyond the passes
/// recorded so far (ToTheEnd: up to the last one, however many there are).
struct FitChoice
{
    static constexpr int ToTheEnd = 2147483647;
    bool Automatic = true;
    int First = 0;
    int Last = ToTheEnd;
    bool operator==(const FitChoice &) const = default;
};

/// The ballistic MSD ⟨v²⟩ t² of walkers whose mean squared step is meanSquaredStep.
inline double BallisticMsd(double meanSquaredStep, double t) { return meanSquaredStep * t * t; }
/// The fitted line at pass t: 4 D t + Intercept.
inline double FittedMsd(const DiffusionFit &fit, double t) { return 4 * fit.D * t + fit.Intercept; }
/// Particles in a bin of binWidth px around displacement d along one axis
/// expected of count walkers with diffusion coefficient D after t passes:
/// count binWidth times the Gaussian density of variance 2 D t at d; 0
/// unless D t > 0.
double GaussianCount(double D, double t, int count, double binWidth, double d);
/// Whether the Gaussian of variance 2 D t describes the displacements at
/// pass t: only while t lies in the fitted diffusive range (beyond it the
/// walls bound the displacements or the motion is not yet diffusive).
/// A chosen range that is not diffusive describes nothing of the kind.
inline bool GaussianHolds(const DiffusionFit &fit, int t)
{
    return fit.Valid && fit.Diffusive && t >= fit.First && t <= fit.Last;
}

/// Counts of whole-pixel displacements in x and y in the same bins of Width
/// pixels, the first starting at Low: bin k holds Low + k Width <= d < Low +
/// (k + 1) Width.
struct DisplacementHistograms
{
    std::int64_t Low = 0;
    std::int64_t Width = 1;
    std::vector<int> X;
    std::vector<int> Y;
};

/// A point of the tracer's path: its centre at the end of a pass.
struct PathPoint
{
    std::int32_t X;
    std::int32_t Y;
};

/// A particle whose path is recorded.
struct Tracer
{
    int Particle = 0;            ///< 1..Count(); 0 where the place is free
    int Since = 0;               ///< the pass its path begins at
    std::vector<PathPoint> Path; ///< its centre when picked (or when the series began) and after every pass since
};

/// The most particles traced at once.
inline constexpr int MaxTracers = 5;

/// What the measurements window shows of a run, read from the table without
/// changing it: the mean squared displacement per pass since the series
/// began, the exchanges, the collisions and the mean free path, the tracer's
/// path and the displacements now. A series covers particles
/// 1..ParticleCount as they stood when it began; nothing is recorded between
/// Stop and the next Start. All of it is done once per pass.
///
/// Exchanges are the table's own count (ParticleTable::Exchanges()): in each
/// turn, one for every particle close to the mover, read once per pass; two
/// particles that stay close exchange in every turn of either.
///
/// A collision is an encounter: two particles closer than the exchange
/// distance 2R + 1 (Exchanges() in particle.h) at the end of a pass that were
/// not that close at the end of the pass before (or when the series began).
/// It lasts as long as they stay close at the ends of passes, however often
/// they exchange meanwhile; a pair that comes close and parts again within
/// one pass is not seen. Each involves two particles, so the collision rate
/// is 2 C / (particles x passes) for C collisions, and the mean free path is
/// the distance the series' particles moved, over all of them and all
/// passes, divided by those 2 C involvements. A particle's move in a pass is
/// the straight distance between its centres at the ends of the pass before
/// and this one (a turn at a wall counts as the move it made, clipped).
class Measurements
{
public:
    /// Begins a new series at pass 0 from the table's particles as they stand
    /// at the end of a pass, in an area of width x height pixels. Keeps the
    /// tracers (in their places) whose indices are within the new count,
    /// their paths begun anew; where none is left, traces particle 1.
    void Start(const ParticleTable &table, int width = 840, int height = 568);
    /// Ends the series: later passes are ignored until the next Start.
    void Stop() { m_recording = false; }
    /// True between Start and Stop.
    bool Recording() const { return m_recording; }

    /// Closes a pass: appends the mean squared displacement, the exchanges
    /// and collisions made in it and each tracer's position.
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
    /// The plateau of the series' area (WallPlateau()).
    double Plateau() const { return m_plateau; }
    /// Exchanges made in pass t, 1 <= t <= Passes(), at entry t - 1.
    const std::vector<std::int64_t> &ExchangesPerPass() const { return m_exchangesPerPass; }
    /// Exchanges made since the series began.
    std::int64_t Exchanges() const { return m_exchanges; }
    /// Collisions (encounters begun) in pass t, 1 <= t <= Passes(), at entry t - 1.
    const std::vector<std::int64_t> &CollisionsPerPass() const { return m_collisionsPerPass; }
    /// Collisions since the series began.
    std::int64_t Collisions() const { return m_collisions; }
    /// Collisions a particle takes part in per pass, on average over the series: 2 C / (particles x passes).
    double CollisionRate() const;
    /// Distance in px the series' particles moved in all since it began.
    double Distance() const { return m_distance; }
    /// Mean distance in px a particle moved between two of its collisions:
    /// Distance() / (2 Collisions()); 0 before any collision.
    double MeanFreePath() const { return m_collisions > 0 ? m_distance / (2 * double(m_collisions)) : 0; }

    /// D of the series so far (FitDiffusion() of Msd() with the area's plateau).
    DiffusionFit FitDiffusion() const { return brownsim::FitDiffusion(m_msd, m_plateau, m_count); }
    /// Chooses the passes fitted by Fit(); kept from series to series.
    void SetFitChoice(const FitChoice &choice) { m_choice = choice; }
    /// The passes Fit() fits over.
    const FitChoice &Choice() const { return m_choice; }
    /// The fit shown: FitDiffusion() where the choice is automatic, otherwise
    /// FitOver() the chosen passes.
    DiffusionFit Fit() const;
    /// LogSlope() of Msd() at pass t.
    double LogSlope(int t) const { return brownsim::LogSlope(m_msd, t); }

    /// Histograms of PosX - x(0) and PosY - y(0) over the series' particles
    /// now, in bins bins (made odd) of one odd whole width shared by both, the
    /// middle one centred on 0, the outer ones reaching the largest displacement.
    DisplacementHistograms Displacements(const ParticleTable &table, int bins = 41) const;

    /// The tracers in their places 0..MaxTracers - 1 (a place is a colour on
    /// the map and columns of the CSV); a free place's Particle is 0.
    const std::array<Tracer, MaxTracers> &Tracers() const { return m_tracers; }
    /// The place of particle i among the tracers; -1 where it is none.
    int TracerPlace(int i) const;
    /// What PickTracer() did.
    enum class Pick {
        Traced,        ///< now a tracer, its path starting where it is
        Released,      ///< it was a tracer and is no longer
        Full,          ///< MaxTracers are traced already: nothing changed
        NoSuchParticle ///< i is not within 1..Count(): nothing changed
    };
    /// Particle i picked: released where it is a tracer, else traced from
    /// now on in the first free place.
    Pick PickTracer(const ParticleTable &table, int i);

private:
    std::int64_t countCollisions(const ParticleTable &table);

    bool m_recording = false;
    int m_count = 0;
    int m_width = 840;
    int m_height = 568;
    std::int32_t m_radius = 0;
    double m_plateau = 0;
    std::vector<std::int32_t> m_x0, m_y0;
    std::vector<std::int32_t> m_lastX, m_lastY; // where each was at the end of the last pass

    double m_meanSquaredStep = 0;
    std::vector<double> m_msd{0.0};
    std::uint64_t m_tableExchanges = 0; // the table's count at the end of the last pass
    std::vector<std::int64_t> m_exchangesPerPass;
    std::int64_t m_exchanges = 0;
    std::vector<std::int64_t> m_collisionsPerPass;
    std::int64_t m_collisions = 0;
    double m_distance = 0;

    // The grid the close pairs are found in at the end of a pass: cells at
    // least as wide as the exchange distance, and the particles' positions
    // now and at the end of the pass before sorted by cell.
    int m_cellWidth = 1;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<int> m_cellStart;
    std::vector<int> m_cellOf;
    std::vector<float> m_x, m_y, m_lx, m_ly;

    FitChoice m_choice;

    std::array<Tracer, MaxTracers> m_tracers;
};

} // namespace brownsim
