#include "brownsim/measurements.h"

#include "brownsim/tests/scatteredtable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <tuple>
#include <utility>
#include <ostream>
#include <vector>

namespace brownsim {
namespace {

constexpr int W = 840;
constexpr int H = 568;

std::unique_ptr<ParticleTable> tableWith(std::initializer_list<TParticle> particles)
{
    auto table = std::make_unique<ParticleTable>();
    table->ParticleRadius = 5;
    for (const TParticle &p : particles)
        table->Particles(++table->ParticleCount) = p;
    table->Reindex(W, H);
    return table;
}

TParticle at(int x, int y, int stepX, int stepY) { return TParticle{x, y, stepX, stepY, 0.0, 0}; }

// One pass as the window's run loop takes it while measuring.
void measuredPass(ParticleTable &table, Measurements &m)
{
    for (int i = 1; i <= table.ParticleCount; ++i)
        table.AdvanceParticle(i, W, H);
    m.PassDone(table);
}

std::unique_ptr<ParticleTable> measuredRun(const Scatter &s, int passes, Measurements &m)
{
    auto table = ScatteredTable(s);
    m.Start(*table);
    for (int pass = 0; pass < passes; ++pass)
        measuredPass(*table, m);
    return table;
}

TEST(BrownsimMeasurements, TwoFreeParticlesGiveTheirSquaredStepsTimesTSquared)
{
    // Far apart and from the walls: (3, 4) moves 5 px a pass, (-1, 0) moves 1.
    auto table = tableWith({at(100, 100, 3, 4), at(500, 300, -1, 0)});
    Measurements m;
    m.Start(*table);
    EXPECT_EQ(m.Passes(), 0);
    EXPECT_DOUBLE_EQ(m.MeanSquaredStep(), 13);
    measuredPass(*table, m);
    measuredPass(*table, m);
    ASSERT_EQ(m.Passes(), 2);
    EXPECT_EQ(m.Msd(), (std::vector<double>{0, 13, 52})); // (25 + 1) / 2, (100 + 4) / 2
    EXPECT_EQ(m.ExchangesPerPass(), (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(m.CollisionsPerPass(), (std::vector<std::int64_t>{0, 0}));
    EXPECT_DOUBLE_EQ(m.Distance(), 12); // 2 x 5 + 2 x 1
    EXPECT_DOUBLE_EQ(m.MeanFreePath(), 0);
    EXPECT_DOUBLE_EQ(m.CollisionRate(), 0);
}

struct WallCase
{
    const char *name;
    TParticle particle;
    friend void PrintTo(const WallCase &c, std::ostream *os) { *os << c.name; }
};

class BouncesAreNotExchanges : public testing::TestWithParam<WallCase>
{};

// A wall reverses a step; that is not an exchange.
TEST_P(BouncesAreNotExchanges, OnEveryWall)
{
    auto table = tableWith({GetParam().particle});
    const TParticle before = table->Particles(1);
    Measurements m;
    m.Start(*table);
    measuredPass(*table, m);
    measuredPass(*table, m);
    const TParticle &after = table->Particles(1);
    ASSERT_TRUE(after.StepX != before.StepX || after.StepY != before.StepY) << "the case must bounce";
    EXPECT_EQ(m.ExchangesPerPass(), (std::vector<std::int64_t>{0, 0}));
}

INSTANTIATE_TEST_SUITE_P(BrownsimMeasurements, BouncesAreNotExchanges,
                         testing::Values(WallCase{"Right", at(834, 100, 3, 1)}, WallCase{"Left", at(6, 100, -3, 1)},
                                         WallCase{"Bottom", at(100, 561, 1, 4)}, WallCase{"Top", at(100, 6, 1, -4)},
                                         WallCase{"Corner", at(833, 560, 4, 4)}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(BrownsimMeasurements, ACollisionIsSeenAtTheEndsOfPasses)
{
    // 2 climbs 5 px a pass towards 1, which sits still 15 px above it. At the
    // end of pass 1 they are 10 px apart: a collision. In 1's turn of pass 2
    // 1 takes 2's step: it climbs 40 -> 5, moves 0 px in the turn the top
    // wall turns it round, and comes back down to 40 in its turn of pass 16,
    // 10 px above 2 again; in 2's turn of that pass 2 takes the step back and
    // leaves, 15 px below at the end of the pass: an exchange, but a meeting
    // that began and ended within a pass, not a collision. 2 moves 5 px in
    // passes 1, 16 and 17.
    auto table = tableWith({at(100, 40, 0, 0), at(100, 55, 0, -5)});
    Measurements m;
    m.Start(*table);
    for (int pass = 1; pass <= 17; ++pass)
        measuredPass(*table, m);
    std::vector<std::int64_t> exchanges(17, 0);
    exchanges[1] = 1;
    exchanges[15] = 1;
    EXPECT_EQ(m.ExchangesPerPass(), exchanges);
    std::vector<std::int64_t> collisions(17, 0);
    collisions[0] = 1;
    EXPECT_EQ(m.CollisionsPerPass(), collisions);
    EXPECT_EQ(m.Collisions(), 1);
    EXPECT_EQ(table->Particles(1).PosY, 40);
    EXPECT_EQ(table->Particles(2).PosY, 60);
    // 70 px by 1 and 15 by 2, over 1 collision of two particles.
    EXPECT_DOUBLE_EQ(m.Distance(), 85);
    EXPECT_DOUBLE_EQ(m.MeanFreePath(), 85.0 / 2);
    EXPECT_DOUBLE_EQ(m.CollisionRate(), 2.0 / (2 * 17));
}

TEST(BrownsimMeasurements, ACollisionIsAPairThatBecomesCloseAtTheEndOfAPass)
{
    // Radius 5: close means less than 11 px apart, d² < 121. The positions
    // are set by hand between passes; nothing is advanced.
    auto table =
        tableWith({at(100, 100, 0, 0), at(130, 100, 0, 0), at(300, 300, 0, 0), at(311, 300, 0, 0), at(600, 400, 0, 0)});
    Measurements m;
    m.Start(*table);
    const auto pass = [&](std::initializer_list<std::pair<int, std::pair<int, int>>> moves) {
        for (const auto &[i, to] : moves) {
            table->Particles(i).PosX = to.first;
            table->Particles(i).PosY = to.second;
        }
        m.PassDone(*table);
    };
    pass({{2, {110, 100}}});                  // 1, 2 10 px apart: close; 3, 4 at 11 px: not
    pass({{1, {103, 104}}, {4, {309, 306}}}); // 1, 2 stay close (7, 4); 3, 4 at (9, 6): d² 117
    pass({{2, {140, 100}}, {5, {310, 306}}}); // 1, 2 part; 5 meets 4 (1 px) and 3 (10, 6): d² 136, not
    pass({{2, {103, 114}}, {5, {900, 900}}}); // 1, 2 close again at 10 px; 5 far away
    pass({{5, {308, 306}}});                  // 5 is back: close to 4 (1 px) and to 3 (8, 6) at once
    EXPECT_EQ(m.CollisionsPerPass(), (std::vector<std::int64_t>{1, 1, 1, 1, 2}));
    EXPECT_EQ(m.Collisions(), 6);
    EXPECT_DOUBLE_EQ(m.CollisionRate(), 2.0 * 6 / (5 * 5));
}

// The exchanges a pass makes, found by the rule itself over every pair: in
// each turn, the particles closer than 2R + 1 to the mover before it moves.
std::vector<std::int64_t> exchangesByEveryPair(ParticleTable &table, int passes)
{
    std::vector<std::int64_t> perPass;
    const int reach = 2 * table.ParticleRadius + 1;
    for (int pass = 0; pass < passes; ++pass) {
        std::int64_t exchanges = 0;
        for (int i = 1; i <= table.ParticleCount; ++i) {
            const TParticle &p = table.Particles(i);
            for (int j = 1; j <= table.ParticleCount; ++j) {
                const TParticle &q = table.Particles(j);
                const double d = std::hypot(double(p.PosX - q.PosX), double(p.PosY - q.PosY));
                exchanges += j != i && d < reach ? 1 : 0;
            }
            table.AdvanceParticle(i, W, H);
        }
        perPass.push_back(exchanges);
    }
    return perPass;
}

// A search at a radius where it serves.
struct CountedSearch
{
    const char *name;
    NeighbourSearch search;
    std::int32_t radius;
    friend void PrintTo(const CountedSearch &c, std::ostream *os) { *os << c.name; }
};

class ExchangesCounted : public testing::TestWithParam<CountedSearch>
{};

// The count read once per pass is every pair's count, pass by pass, on
// every search the table can use, sparse and crowded.
TEST_P(ExchangesCounted, AreTheExchangesOfEveryPair)
{
    const CountedSearch &c = GetParam();
    if (!Available(c.search))
        GTEST_SKIP() << "this processor cannot run that search";
    for (const int count : {1000, 3000}) {
        const Scatter s{.radius = c.radius, .count = count, .seed = 7, .search = c.search};
        ASSERT_EQ(ScatteredTable(s)->Index().Serving(), c.search) << count << " particles";
        Measurements m;
        measuredRun(s, 12, m);
        const std::vector<std::int64_t> exchanges = exchangesByEveryPair(*ScatteredTable(s), 12);
        EXPECT_EQ(m.ExchangesPerPass(), exchanges) << count << " particles";
        EXPECT_EQ(m.Exchanges(), std::accumulate(exchanges.begin(), exchanges.end(), std::int64_t{0}));
        EXPECT_GT(m.Exchanges(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BrownsimMeasurements, ExchangesCounted,
                         testing::Values(CountedSearch{"Scan", NeighbourSearch::Scan, 5},
                                         CountedSearch{"Lists", NeighbourSearch::Lists, 5},
                                         CountedSearch{"Slots", NeighbourSearch::Slots, 5},
                                         CountedSearch{"Bands", NeighbourSearch::Bands, 5},
                                         CountedSearch{"Sweep", NeighbourSearch::Sweep, 20},
                                         CountedSearch{"Marks", NeighbourSearch::Marks, 20}),
                         [](const auto &row) { return std::string(row.param.name); });

// The collisions of each pass found over every pair: close at its end, not
// at the end of the pass before.
std::vector<std::int64_t> collisionsByEveryPair(ParticleTable &table, int passes)
{
    const int n = table.ParticleCount;
    const std::int64_t limit = ExchangeLimit(table.ParticleRadius);
    const auto closePairs = [&] {
        std::vector<bool> close(static_cast<std::size_t>(n) * n, false);
        for (int i = 1; i <= n; ++i)
            for (int j = i + 1; j <= n; ++j)
                close[static_cast<std::size_t>(i - 1) * n + (j - 1)] =
                    Exchanges(table.Particles(i), table.Particles(j), limit);
        return close;
    };
    std::vector<std::int64_t> perPass;
    std::vector<bool> before = closePairs();
    for (int pass = 0; pass < passes; ++pass) {
        RunPasses(table, 1);
        const std::vector<bool> now = closePairs();
        std::int64_t began = 0;
        for (std::size_t k = 0; k < now.size(); ++k)
            began += now[k] && !before[k] ? 1 : 0;
        perPass.push_back(began);
        before = now;
    }
    return perPass;
}

// Sparse and crowded, small cells and large: the grid finds every pair,
// across the cells' edges and along the walls.
TEST(BrownsimMeasurements, CollisionsAreThoseOfEveryPair)
{
    for (const auto &[radius, count] : {std::pair{1, 3000}, {5, 3000}, {5, 200}, {20, 1000}, {50, 1000}}) {
        const Scatter s{.radius = radius, .count = count, .seed = 13};
        Measurements m;
        measuredRun(s, 10, m);
        const std::vector<std::int64_t> expected = collisionsByEveryPair(*ScatteredTable(s), 10);
        EXPECT_EQ(m.CollisionsPerPass(), expected) << "radius " << radius << ", " << count << " particles";
        EXPECT_GT(m.Collisions(), 0) << "radius " << radius << ", " << count << " particles";
    }
}

TEST(BrownsimMeasurements, ASeriesCountsOnlyItsOwnPasses)
{
    // Passes before Start and after Stop are not the series'.
    const Scatter s{.count = 1000, .seed = 5};
    auto table = ScatteredTable(s);
    RunPasses(*table, 3);
    auto copy = ScatteredTable(s);
    RunPasses(*copy, 3);
    Measurements m;
    m.Start(*table);
    measuredPass(*table, m);
    measuredPass(*table, m);
    m.Stop();
    measuredPass(*table, m);
    EXPECT_EQ(m.ExchangesPerPass(), exchangesByEveryPair(*copy, 2));
}

TEST(BrownsimMeasurements, MsdStartsAtZeroAndMatchesTheTableAfterEachPass)
{
    const Scatter s{.count = 500, .seed = 3};
    Measurements m;
    auto start = ScatteredTable(s);
    auto table = measuredRun(s, 20, m);
    EXPECT_EQ(m.Msd().front(), 0);
    double sum = 0;
    for (int i = 1; i <= s.count; ++i) {
        const double dx = table->Particles(i).PosX - start->Particles(i).PosX;
        const double dy = table->Particles(i).PosY - start->Particles(i).PosY;
        sum += dx * dx + dy * dy;
    }
    EXPECT_DOUBLE_EQ(m.Msd().back(), sum / s.count);
}

TEST(BrownsimMeasurements, TheWallPlateauIsTheMeanOverEveryPairOfPositions)
{
    // Where a particle is and where it started, each uniform over the
    // whole-pixel centres R..W - R by R..H - R: the mean squared distance
    // over every pair of positions, axis by axis.
    for (const auto &[w, h, r] : {std::tuple{12, 10, 5}, {40, 25, 3}, {7, 9, 1}, {30, 30, 0}}) {
        double sum = 0;
        const int nx = w - 2 * r + 1, ny = h - 2 * r + 1;
        for (int a = 0; a < nx; ++a)
            for (int b = 0; b < nx; ++b)
                sum += double(a - b) * (a - b) / (double(nx) * nx);
        for (int a = 0; a < ny; ++a)
            for (int b = 0; b < ny; ++b)
                sum += double(a - b) * (a - b) / (double(ny) * ny);
        EXPECT_NEAR(WallPlateau(w, h, r), sum, 1e-9 * sum) << w << " x " << h << ", radius " << r;
    }
    EXPECT_NEAR(WallPlateau(840, 568, 5), (831.0 * 831 - 1 + 559.0 * 559 - 1) / 6, 1e-6); // 167173.3 px²
    EXPECT_EQ(WallPlateau(10, 10, 5), 0);                                                 // one position: no spread
    EXPECT_EQ(WallPlateau(10, 100, 6), 0);                                                // no room at all
}

TEST(BrownsimMeasurements, ReferenceLinesAreThoseWorkedByHand)
{
    EXPECT_DOUBLE_EQ(BallisticMsd(5.5, 3), 49.5);
    DiffusionFit fit;
    fit.D = 2;
    fit.Intercept = 10;
    EXPECT_DOUBLE_EQ(FittedMsd(fit, 5), 50);
    // D = 2, t = 4: variance 16, so 1000 particles in bins 3 px wide peak at
    // 3000 / sqrt(32 pi) = 299.21, and at d = 4 (one sigma) e^-1/2 of that.
    EXPECT_NEAR(GaussianCount(2, 4, 1000, 3, 0), 299.2067, 1e-4);
    EXPECT_NEAR(GaussianCount(2, 4, 1000, 3, 4), 181.4780, 1e-4);
    EXPECT_NEAR(GaussianCount(2, 4, 1000, 3, -4), 181.4780, 1e-4);
    EXPECT_EQ(GaussianCount(0, 4, 1000, 3, 0), 0);
    EXPECT_EQ(GaussianCount(2, 0, 1000, 3, 0), 0);
}

// An MSD series by hand: msd[t] = f(t) for t = 0..passes.
template <typename F>
std::vector<double> series(int passes, F f)
{
    std::vector<double> msd;
    for (int t = 0; t <= passes; ++t)
        msd.push_back(t == 0 ? 0 : f(t));
    return msd;
}

constexpr double FarPlateau = 1e12; // walls too far to matter

TEST(BrownsimMeasurements, AStraightSeriesIsFittedFromPassTwoToItsEnd)
{
    const DiffusionFit fit = FitDiffusion(series(200, [](int t) { return 8.0 * t; }), FarPlateau, 10000);
    ASSERT_TRUE(fit.Valid);
    EXPECT_EQ(fit.First, 2);
    EXPECT_EQ(fit.Last, 200);
    EXPECT_NEAR(fit.D, 2, 1e-12);
    EXPECT_NEAR(fit.Intercept, 0, 1e-9);
    EXPECT_NEAR(fit.Uncertainty, 2.0 / 100, 1e-12); // both halves agree: the scatter of 10000 particles
    EXPECT_NEAR(FitDiffusion(series(200, [](int t) { return 8.0 * t; }), FarPlateau, 100).Uncertainty, 0.2, 1e-12);
}

// Ballistic, 100 t² / 8, up to pass 8, then 100 t. The slope from half the
// pass is log2(32 / t) for even t below 16 (1.19 at 14) and 1.175 at 15, and
// 1 from 16: the range opens at 16.
double ballisticThenLinear(int t) { return t < 8 ? 100.0 * t * t / 8 : 100.0 * t; }

TEST(BrownsimMeasurements, TheRangeOpensAtTheFirstPassOfSlopeOne)
{
    const DiffusionFit fit = FitDiffusion(series(100, ballisticThenLinear), FarPlateau, 10000);
    ASSERT_TRUE(fit.Valid);
    EXPECT_EQ(fit.First, 16);
    EXPECT_EQ(fit.Last, 100);
    EXPECT_NEAR(fit.D, 25, 1e-9);
    EXPECT_NEAR(LogSlope(series(100, ballisticThenLinear), 15), 1.175, 0.001);
}

TEST(BrownsimMeasurements, TheRangeEndsAtTheLastPassWellBelowThePlateau)
{
    // 100 t reaches PlateauShare x plateau at pass 60 exactly: 60 is in, 61 is not.
    const double plateau = 100.0 * 60 / diffusion::PlateauShare;
    DiffusionFit fit = FitDiffusion(series(100, ballisticThenLinear), plateau, 10000);
    ASSERT_TRUE(fit.Valid);
    EXPECT_EQ(fit.First, 16);
    EXPECT_EQ(fit.Last, 60);
    // A range must span an octave: ending at 32 = 2 x 16 it does, at 31 it does not.
    EXPECT_TRUE(FitDiffusion(series(100, ballisticThenLinear), 100.0 * 32 / diffusion::PlateauShare, 10000).Valid);
    EXPECT_FALSE(FitDiffusion(series(100, ballisticThenLinear), 100.0 * 31.5 / diffusion::PlateauShare, 10000).Valid);
    // And MinimumPasses: 2..11 is ten passes, 2..10 nine.
    const auto linear = series(100, [](int t) { return 100.0 * t; });
    fit = FitDiffusion(linear, 100.0 * 11 / diffusion::PlateauShare, 10000);
    EXPECT_TRUE(fit.Valid && fit.First == 2 && fit.Last == 11);
    EXPECT_FALSE(FitDiffusion(linear, 100.0 * 10.5 / diffusion::PlateauShare, 10000).Valid);
}

TEST(BrownsimMeasurements, TheRangeEndsBeforeTheFirstPassWhoseSlopeFallsBelowTheTolerance)
{
    // 100 t up to pass 40, then flat at 4000. From half the pass the slope is
    // log(4000 / 2000) / log(41 / 20) = 0.966 at 41, log2(4000 / 2100) = 0.930
    // at 42 and log(4000 / 2100) / log(43 / 21) = 0.899 at 43, below 1 - 0.1.
    const auto msd = series(100, [](int t) { return t <= 40 ? 100.0 * t : 4000.0; });
    EXPECT_NEAR(LogSlope(msd, 42), 0.930, 0.001);
    EXPECT_NEAR(LogSlope(msd, 43), 0.899, 0.001);
    const DiffusionFit fit = FitDiffusion(msd, FarPlateau, 10000);
    ASSERT_TRUE(fit.Valid);
    EXPECT_EQ(fit.First, 2);
    EXPECT_EQ(fit.Last, 42);
    // Fewer particles are noisier: 25 tolerate a slope 1 of from 1 - 5 / 5.
    EXPECT_EQ(SlopeToleranceFor(25), 1);
    EXPECT_EQ(SlopeToleranceFor(10000), diffusion::SlopeTolerance);
    EXPECT_EQ(FitDiffusion(msd, FarPlateau, 25).Last, 100);
}

TEST(BrownsimMeasurements, TheUncertaintyIsHalfTheDifferenceOfTheHalves)
{
    // 8 t to pass 50, then 7.2 more a pass: D is 2 in 2..50 and 1.8 in
    // 50..98, where a plateau of 15000 ends the range (750 px² lies between
    // the MSD of 98 and of 99).
    const auto msd = series(120, [](int t) { return t <= 50 ? 8.0 * t : 400 + 7.2 * (t - 50); });
    const DiffusionFit fit = FitDiffusion(msd, 15000, 10000);
    ASSERT_TRUE(fit.Valid);
    EXPECT_EQ(fit.First, 2);
    EXPECT_EQ(fit.Last, 98);
    EXPECT_NEAR(fit.Uncertainty, 0.1, 1e-9);
    EXPECT_GT(fit.D, 1.8);
    EXPECT_LT(fit.D, 2);
}

TEST(BrownsimMeasurements, NoSeriesFitsWithoutAnOctaveOfDiffusion)
{
    EXPECT_FALSE(FitDiffusion({0.0}, FarPlateau, 100).Valid);
    EXPECT_FALSE(FitDiffusion(series(100, [](int t) { return 5.0 * t * t; }), FarPlateau, 10000).Valid); // ballistic
    EXPECT_FALSE(FitDiffusion(series(100, [](int) { return 50.0; }), FarPlateau, 10000).Valid);          // flat
    EXPECT_FALSE(FitDiffusion(series(100, [](int) { return 0.0; }), FarPlateau, 10000).Valid);           // still
    EXPECT_FALSE(FitDiffusion(series(100, [](int t) { return 8.0 * t; }), 0, 10000).Valid);              // no room
}

struct ChosenCase
{
    const char *name;
    int first, last;
    bool valid;
    int fittedLast; // where valid
};

TEST(BrownsimMeasurements, AChosenRangeIsFittedOverExactlyThosePassesAsFarAsRecorded)
{
    // 8 t + 3 to pass 100: D = 2 and b = 3 over any part of it.
    const auto line = series(100, [](int t) { return 8.0 * t + 3; });
    const ChosenCase cases[] = {
        {"within", 10, 50, true, 50},
        {"from the first pass", 1, 40, true, 40},
        {"three passes, the fewest", 98, 100, true, 100},
        {"two passes", 99, 100, false, 0},
        {"beyond the passes recorded: up to the last", 60, 500, true, 100},
        {"to the end", 60, FitChoice::ToTheEnd, true, 100},
        {"not yet reached", 99, 300, false, 0},
        {"wholly beyond", 150, 300, false, 0},
        {"reversed", 50, 10, false, 0},
        {"negative", -5, 50, false, 0},
    };
    for (const ChosenCase &c : cases) {
        const DiffusionFit fit = FitOver(line, c.first, c.last, 10000);
        ASSERT_EQ(fit.Valid, c.valid) << c.name;
        if (!c.valid)
            continue;
        EXPECT_EQ(fit.First, c.first) << c.name;
        EXPECT_EQ(fit.Last, c.fittedLast) << c.name;
        EXPECT_NEAR(fit.D, 2, 1e-9) << c.name;
        EXPECT_NEAR(fit.Intercept, 3, 1e-7) << c.name;
        EXPECT_NEAR(fit.Uncertainty, 0.02, 1e-9) << c.name; // the halves agree: D / sqrt(10000)
    }

    // The slope on log-log axes says what the passes are: 8 t + 3 from 10
    // to 50 is all but linear (log(403 / 83) / log 5 = 0.98 end to end) ...
    DiffusionFit fit = FitOver(line, 10, 50, 10000);
    EXPECT_NEAR(fit.Exponent, 0.98, 0.01);
    EXPECT_TRUE(fit.Diffusive);
    // ... free flight 5 t² is 2, and its line says nothing of diffusion ...
    fit = FitOver(series(100, [](int t) { return 5.0 * t * t; }), 20, 60, 10000);
    ASSERT_TRUE(fit.Valid);
    EXPECT_NEAR(fit.Exponent, 2, 1e-12);
    EXPECT_FALSE(fit.Diffusive);
    EXPECT_NEAR(fit.D, 5.0 * 80 / 4, 1e-9); // the slope of t² over 20..60 is 80 t's mean
    EXPECT_FALSE(GaussianHolds(fit, 40));
    // ... and the walls' plateau is 0; a series still at 0 has no slope.
    fit = FitOver(series(100, [](int) { return 700.0; }), 20, 60, 10000);
    EXPECT_NEAR(fit.Exponent, 0, 1e-12);
    EXPECT_FALSE(fit.Diffusive);
    EXPECT_TRUE(std::isnan(LogLogSlope(series(100, [](int) { return 0.0; }), 2, 60)));
    EXPECT_FALSE(FitOver(series(100, [](int) { return 0.0; }), 2, 60, 10000).Diffusive);
    // Fewer particles are noisier and tolerate more (as FitDiffusion does).
    const auto curved = series(100, [](int t) { return std::pow(double(t), 1.3); });
    EXPECT_FALSE(FitOver(curved, 10, 90, 10000).Diffusive);
    EXPECT_TRUE(FitOver(curved, 10, 90, 100).Diffusive);
}

TEST(BrownsimMeasurements, TheSeriesFitsTheChosenPassesOrTheAutomaticRange)
{
    Measurements m;
    measuredRun({.count = 1000, .seed = 11}, 150, m);
    const DiffusionFit automatic = m.FitDiffusion();
    ASSERT_TRUE(automatic.Valid);
    EXPECT_TRUE(automatic.Diffusive);
    EXPECT_NEAR(automatic.Exponent, 1, SlopeToleranceFor(1000));
    EXPECT_EQ(m.Fit().First, automatic.First);
    EXPECT_EQ(m.Fit().D, automatic.D);

    m.SetFitChoice({.Automatic = false, .First = 5, .Last = 30});
    DiffusionFit chosen = m.Fit();
    ASSERT_TRUE(chosen.Valid);
    EXPECT_EQ(chosen.First, 5);
    EXPECT_EQ(chosen.Last, 30);
    EXPECT_EQ(chosen.D, FitOver(m.Msd(), 5, 30, 1000).D);
    // Kept for the next series, which fits them once it gets there.
    auto table = ScatteredTable({.count = 1000, .seed = 12});
    m.Start(*table);
    EXPECT_FALSE(m.Fit().Valid);
    for (int pass = 0; pass < 40; ++pass)
        measuredPass(*table, m);
    EXPECT_EQ(m.Choice().First, 5);
    EXPECT_EQ(m.Fit().Last, 30);
    m.SetFitChoice({});
    EXPECT_EQ(m.Fit().First, m.FitDiffusion().First);
    EXPECT_EQ(m.Fit().Valid, m.FitDiffusion().Valid);
}

// 200 particles (radius 5, speed 5) fly from wall to wall: the MSD bends from
// ballistic straight into the walls' plateau, and no run length shows a D.
TEST(BrownsimMeasurements, FewParticlesShowNoDiffusiveRange)
{
    for (const std::uint32_t seed : {5u, 6u, 7u}) {
        auto table = std::make_unique<ParticleTable>();
        table->ParticleRadius = 5;
        table->MaxSpeed = 5;
        table->ParticleCount = 200;
        table->ScatterParticles(W, H, seed);
        Measurements m;
        m.Start(*table, W, H);
        for (int pass = 1; pass <= 2000; ++pass) {
            measuredPass(*table, m);
            if (pass % 50 == 0) {
                ASSERT_FALSE(m.FitDiffusion().Valid) << "seed " << seed << ", " << pass << " passes";
            }
        }
        EXPECT_GT(m.LogSlope(32), 1.3) << "seed " << seed;                                // still ballistic-ish ...
        EXPECT_GT(m.Msd()[64], diffusion::PlateauShare * m.Plateau()) << "seed " << seed; // ... past the walls' share
    }
}

TEST(BrownsimMeasurements, AThousandParticlesStartBallisticAndTurnDiffusive)
{
    Measurements m;
    measuredRun({.count = 1000, .seed = 11}, 400, m);
    // Ballistic: MSD about 5.5 t^2 (from <v^2> t^2 at the first pass) up to
    // pass 4, slope near 2 on log-log axes.
    EXPECT_NEAR(m.Msd()[1] / m.MeanSquaredStep(), 1, 0.1); // few have exchanged yet
    for (int t = 2; t <= 4; ++t)
        EXPECT_NEAR(m.Msd()[t] / (t * t), 6, 1.5) << "pass " << t;
    EXPECT_GT(m.LogSlope(2), 1.6);
    EXPECT_GT(m.LogSlope(4), 1.6);
    const DiffusionFit fit = m.FitDiffusion();
    ASSERT_TRUE(fit.Valid);
    EXPECT_GE(fit.First, 20);
    EXPECT_LE(fit.Last, 200); // before the walls' share of the plateau
    EXPECT_LE(m.Msd()[static_cast<std::size_t>(fit.Last)], diffusion::PlateauShare * m.Plateau());
    EXPECT_NEAR(fit.D, 12.5, 3);
    EXPECT_GT(fit.Uncertainty, 0);
    EXPECT_LT(fit.Uncertainty, fit.D / 5);
}

TEST(BrownsimMeasurements, TenThousandParticlesAreDiffusiveFromTheFirstPassesUntilTheWalls)
{
    Measurements m;
    auto table = measuredRun({.count = 10000, .seed = 11}, 1200, m);
    for (int t = 2; t <= 64; t *= 2)
        EXPECT_NEAR(m.LogSlope(t), 1, 0.1) << "pass " << t;
    const DiffusionFit fit = m.FitDiffusion();
    ASSERT_TRUE(fit.Valid);
    EXPECT_LE(fit.First, 4);
    EXPECT_LT(fit.Last, 1100); // closed before the MSD reaches the walls' share
    EXPECT_NEAR(fit.D, 2.1, 0.3);
    EXPECT_GT(fit.Uncertainty, 0.01);
    EXPECT_LT(fit.Uncertainty, 0.3);
    // Once closed the range and D stay as they are however long the run.
    for (int pass = 0; pass < 300; ++pass)
        measuredPass(*table, m);
    const DiffusionFit later = m.FitDiffusion();
    EXPECT_EQ(later.First, fit.First);
    EXPECT_EQ(later.Last, fit.Last);
    EXPECT_EQ(later.D, fit.D);

    // Each turn's mover has about 8 close particles: the 372 whole-pixel
    // offsets closer than 11 px times 10000 particles over the 830 x 558
    // pixels their centres can take.
    EXPECT_NEAR(double(m.ExchangesPerPass().back()) / 10000, 8, 2.5);
    // A pair stays close for about ten turns of exchanges, so there are ten
    // times fewer collisions than exchanges; each particle moves a pixel or two
    // between two (the free path of hard discs 11 px wide at this density,
    // 1 / (sqrt 2 n d), would be 3 px).
    EXPECT_NEAR(double(m.Exchanges()) / double(m.Collisions()), 10, 3);
    EXPECT_GT(m.MeanFreePath(), 1);
    EXPECT_LT(m.MeanFreePath(), 3);
    EXPECT_NEAR(m.CollisionRate(), 1.6, 0.5);
}

TEST(BrownsimMeasurements, FittedDiffusionAgreesForTwoSeedsWithinItsUncertainty)
{
    Measurements first, second;
    measuredRun({.count = 1000, .seed = 21}, 300, first);
    measuredRun({.count = 1000, .seed = 22}, 300, second);
    const DiffusionFit a = first.FitDiffusion();
    const DiffusionFit b = second.FitDiffusion();
    ASSERT_TRUE(a.Valid && b.Valid);
    EXPECT_LT(std::abs(a.D - b.D), 3 * std::hypot(a.Uncertainty, b.Uncertainty));
}

TEST(BrownsimMeasurements, DisplacementHistogramsShareBinsCentredOnZeroAndCountEveryParticle)
{
    auto table = tableWith({at(100, 100, 3, 1), at(300, 100, -3, 0), at(500, 100, 0, 0)});
    Measurements m;
    m.Start(*table);
    measuredPass(*table, m);
    // x displacements 3, -3, 0, y 1, 0, 0; three bins must reach 3: width 3,
    // bins [-4, -1), [-1, 2), [2, 5), for y as for x.
    DisplacementHistograms h = m.Displacements(*table, 3);
    EXPECT_EQ(h.Width, 3);
    EXPECT_EQ(h.Low, -4);
    EXPECT_EQ(h.X, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(h.Y, (std::vector<int>{0, 3, 0}));
    // Five bins reach 3 in width 1 no more ([-2, 3)): width 3 again, [-7, 8).
    h = m.Displacements(*table, 5);
    EXPECT_EQ(h.Width, 3);
    EXPECT_EQ(h.Low, -7);
    EXPECT_EQ(h.Y, (std::vector<int>{0, 0, 3, 0, 0}));
    // Seven bins: width 1, [-3, 4).
    h = m.Displacements(*table, 7);
    EXPECT_EQ(h.Width, 1);
    EXPECT_EQ(h.Low, -3);
    EXPECT_EQ(h.X, (std::vector<int>{1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(h.Y, (std::vector<int>{0, 0, 0, 2, 1, 0, 0}));

    // A run in the wide area: x spreads farther than y, and both share the
    // width that reaches the farther.
    Measurements run;
    auto big = measuredRun({.count = 2000, .seed = 9}, 100, run);
    h = run.Displacements(*big);
    EXPECT_EQ(std::accumulate(h.X.begin(), h.X.end(), 0), 2000);
    EXPECT_EQ(std::accumulate(h.Y.begin(), h.Y.end(), 0), 2000);
    std::int64_t reach = 0;
    auto start = ScatteredTable({.count = 2000, .seed = 9});
    for (int i = 1; i <= 2000; ++i) {
        reach = std::max<std::int64_t>(reach, std::abs(big->Particles(i).PosX - start->Particles(i).PosX));
        reach = std::max<std::int64_t>(reach, std::abs(big->Particles(i).PosY - start->Particles(i).PosY));
    }
    const std::int64_t half = 20; // of the 41 bins
    EXPECT_EQ(h.Low, -(h.Width * half + (h.Width - 1) / 2));
    EXPECT_GE(h.Width * half + (h.Width - 1) / 2, reach);       // the outer bins reach the farthest ...
    EXPECT_LT((h.Width - 2) * half + (h.Width - 3) / 2, reach); // ... and bins 2 px narrower would not
}

TEST(BrownsimMeasurements, UpToFiveTracersEachFollowedFromWhenItIsPicked)
{
    Measurements m;
    auto table = measuredRun({.count = 50, .seed = 2}, 5, m);
    // Particle 1 is traced from the start, in the first place.
    EXPECT_EQ(m.Tracers()[0].Particle, 1);
    ASSERT_EQ(m.Tracers()[0].Path.size(), 6u);
    EXPECT_EQ(m.Tracers()[0].Path.back().X, table->Particles(1).PosX);
    EXPECT_EQ(m.Tracers()[0].Path.back().Y, table->Particles(1).PosY);

    // Four more, each from the pass it is picked at; a sixth is refused.
    const std::pair<int, Measurements::Pick> picks[] = {
        {7, Measurements::Pick::Traced},         {51, Measurements::Pick::NoSuchParticle},
        {0, Measurements::Pick::NoSuchParticle}, {8, Measurements::Pick::Traced},
        {9, Measurements::Pick::Traced},         {10, Measurements::Pick::Traced},
        {11, Measurements::Pick::Full},
    };
    for (const auto &[i, expected] : picks) {
        EXPECT_EQ(m.PickTracer(*table, i), expected) << "particle " << i;
        measuredPass(*table, m);
    }
    const int places[] = {1, 7, 8, 9, 10};
    for (int k = 0; k < MaxTracers; ++k) {
        const Tracer &tracer = m.Tracers()[static_cast<std::size_t>(k)];
        EXPECT_EQ(tracer.Particle, places[k]);
        EXPECT_EQ(m.TracerPlace(places[k]), k);
        // Picked at passes 5, 7, 8, 9: a point there and one after each pass since.
        EXPECT_EQ(tracer.Since + static_cast<int>(tracer.Path.size()) - 1, m.Passes()) << "place " << k;
        EXPECT_EQ(tracer.Path.back().X, table->Particles(places[k]).PosX);
    }
    EXPECT_EQ(m.Tracers()[1].Since, 5);
    EXPECT_EQ(m.Tracers()[2].Since, 8);
    EXPECT_EQ(m.TracerPlace(11), -1);

    // A traced particle picked again is released; its place goes to the next one picked.
    EXPECT_EQ(m.PickTracer(*table, 8), Measurements::Pick::Released);
    EXPECT_EQ(m.Tracers()[2].Particle, 0);
    EXPECT_TRUE(m.Tracers()[2].Path.empty());
    EXPECT_EQ(m.PickTracer(*table, 11), Measurements::Pick::Traced);
    EXPECT_EQ(m.TracerPlace(11), 2);
    EXPECT_EQ(m.Tracers()[2].Since, m.Passes());

    // A new series keeps the tracers within its count, in their places, each
    // path begun anew; with none left, particle 1 is traced.
    table->ParticleCount = 9;
    m.Start(*table);
    EXPECT_EQ(m.Tracers()[0].Particle, 1);
    EXPECT_EQ(m.Tracers()[1].Particle, 7);
    EXPECT_EQ(m.Tracers()[2].Particle, 0); // 11
    EXPECT_EQ(m.Tracers()[3].Particle, 9);
    EXPECT_EQ(m.Tracers()[4].Particle, 0); // 10
    for (const Tracer &tracer : m.Tracers())
        EXPECT_EQ(tracer.Path.size(), tracer.Particle > 0 ? 1u : 0u);
    for (const int i : {1, 7, 9})
        EXPECT_EQ(m.PickTracer(*table, i), Measurements::Pick::Released);
    m.Start(*table);
    EXPECT_EQ(m.Tracers()[0].Particle, 1);
    EXPECT_EQ(m.TracerPlace(7), -1);

    // Stop ends recording.
    m.Stop();
    measuredPass(*table, m);
    EXPECT_EQ(m.Passes(), 0);
    EXPECT_EQ(m.Tracers()[0].Path.size(), 1u);
}

TEST(BrownsimMeasurements, AnEmptyTableMeasuresNothing)
{
    ParticleTable table;
    Measurements m;
    m.Start(table);
    m.PassDone(table);
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.TracerPlace(1), -1);
    EXPECT_EQ(m.PickTracer(table, 1), Measurements::Pick::NoSuchParticle);
    EXPECT_EQ(m.Msd(), (std::vector<double>{0, 0}));
    EXPECT_FALSE(m.FitDiffusion().Valid);
    EXPECT_EQ(m.CollisionsPerPass(), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(m.CollisionRate(), 0);
    EXPECT_TRUE(m.Displacements(table).X.size() > 0);
}

} // namespace
} // namespace brownsim
