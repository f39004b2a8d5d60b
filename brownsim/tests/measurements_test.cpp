#include "brownsim/measurements.h"

#include "brownsim/tests/scatteredtable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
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
    EXPECT_DOUBLE_EQ(m.Distance(), 12); // 2 x 5 + 2 x 1
    EXPECT_DOUBLE_EQ(m.MeanFreePath(), 0);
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

TEST(BrownsimMeasurements, TheMeanFreePathIsTheDistanceMovedPerParticleInAnExchange)
{
    // 2 climbs 5 px a pass towards 1, which sits still 15 px above it. In
    // 1's turn of pass 2, 10 px apart, 1 takes 2's step: it climbs 40 -> 5,
    // moves 0 px in the turn the top wall turns it round, comes back down to
    // 40 in pass 16, and in 2's turn of that pass, 10 px apart again, gives
    // the step back; 2 moves 5 px in passes 1, 16 and 17.
    auto table = tableWith({at(100, 40, 0, 0), at(100, 55, 0, -5)});
    Measurements m;
    m.Start(*table);
    for (int pass = 1; pass <= 17; ++pass)
        measuredPass(*table, m);
    std::vector<std::int64_t> expected(17, 0);
    expected[1] = 1;
    expected[15] = 1;
    EXPECT_EQ(m.ExchangesPerPass(), expected);
    EXPECT_EQ(m.Exchanges(), 2);
    EXPECT_EQ(table->Particles(1).PosY, 40);
    EXPECT_EQ(table->Particles(2).PosY, 60);
    // 70 px by 1 and 15 by 2, over 2 exchanges of two particles each.
    EXPECT_DOUBLE_EQ(m.Distance(), 85);
    EXPECT_DOUBLE_EQ(m.MeanFreePath(), 85.0 / 4);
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
                                         CountedSearch{"Rows", NeighbourSearch::Rows, 20},
                                         CountedSearch{"Bands", NeighbourSearch::Bands, 5},
                                         CountedSearch{"Sweep", NeighbourSearch::Sweep, 20}),
                         [](const auto &row) { return std::string(row.param.name); });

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
    // Diffusive by pass 50 and for a while after: slope near 1.
    EXPECT_NEAR(m.LogSlope(64), 1, 0.25);
    EXPECT_NEAR(m.LogSlope(128), 1, 0.25);
    const DiffusionFit fit = m.FitDiffusion();
    ASSERT_TRUE(fit.Valid);
    EXPECT_GE(fit.First, 5);
    EXPECT_LE(fit.First, 50);
    EXPECT_GT(fit.Last, 128);
    EXPECT_NEAR(4 * fit.D, 48, 15); // about 48 px² a pass
}

TEST(BrownsimMeasurements, TenThousandParticlesAreDiffusiveFromTheFirstPasses)
{
    Measurements m;
    measuredRun({.count = 10000, .seed = 11}, 64, m);
    for (int t = 2; t <= 64; t *= 2)
        EXPECT_NEAR(m.LogSlope(t), 1, 0.3) << "pass " << t;
    EXPECT_NEAR(m.Msd()[1], 8, 3);
    const DiffusionFit fit = m.FitDiffusion();
    ASSERT_TRUE(fit.Valid);
    EXPECT_LE(fit.First, 4);
    EXPECT_NEAR(fit.D, 2, 0.75);
    // Each turn's mover has about 8 close particles: the 372 whole-pixel
    // offsets closer than 11 px times 10000 particles over the 830 x 558
    // pixels their centres can take.
    EXPECT_NEAR(double(m.ExchangesPerPass().back()) / 10000, 8, 2.5);
    // Moves of a few px a pass, in about 16 exchanges a particle: a fraction of a pixel.
    EXPECT_GT(m.MeanFreePath(), 0);
    EXPECT_LT(m.MeanFreePath(), 1);
}

TEST(BrownsimMeasurements, FittedDiffusionIsTheSameForTwoSeeds)
{
    Measurements first, second;
    measuredRun({.count = 1000, .seed = 21}, 300, first);
    measuredRun({.count = 1000, .seed = 22}, 300, second);
    const DiffusionFit a = first.FitDiffusion();
    const DiffusionFit b = second.FitDiffusion();
    ASSERT_TRUE(a.Valid && b.Valid);
    EXPECT_NEAR(a.D / b.D, 1, 0.1);
}

TEST(BrownsimMeasurements, FewParticlesStayBallisticUntilTheWalls)
{
    Measurements m;
    measuredRun({.count = 200, .seed = 5}, 40, m);
    EXPECT_GT(m.LogSlope(16), 1.6);
    EXPECT_FALSE(m.FitDiffusion().Valid && m.FitDiffusion().First <= 16);
}

TEST(BrownsimMeasurements, DisplacementHistogramCentresABinOnZeroAndCountsEveryParticle)
{
    auto table = tableWith({at(100, 100, 3, 1), at(300, 100, -3, 0), at(500, 100, 0, 0)});
    Measurements m;
    m.Start(*table);
    measuredPass(*table, m);
    // x displacements 3, -3, 0; three bins must reach 3: width 3, bins [-4, -1), [-1, 2), [2, 5).
    const DisplacementHistogram x = m.Displacements(*table, true, 3);
    EXPECT_EQ(x.Width, 3);
    EXPECT_EQ(x.Low, -4);
    EXPECT_EQ(x.Counts, (std::vector<int>{1, 1, 1}));
    // y displacements 1, 0, 0 in five bins of width 1: [-2, 3).
    const DisplacementHistogram y = m.Displacements(*table, false, 5);
    EXPECT_EQ(y.Low, -2);
    EXPECT_EQ(y.Counts, (std::vector<int>{0, 0, 2, 1, 0}));

    Measurements run;
    auto big = measuredRun({.count = 2000, .seed = 9}, 100, run);
    const DisplacementHistogram h = run.Displacements(*big, true);
    EXPECT_EQ(std::accumulate(h.Counts.begin(), h.Counts.end(), 0), 2000);
}

TEST(BrownsimMeasurements, TracerPathFollowsOneParticleFromWhenItIsPicked)
{
    Measurements m;
    auto table = measuredRun({.count = 50, .seed = 2}, 5, m);
    EXPECT_EQ(m.Tracer(), 1);
    ASSERT_EQ(m.TracerPath().size(), 6u);
    EXPECT_EQ(m.TracerPath().back().X, table->Particles(1).PosX);
    EXPECT_EQ(m.TracerPath().back().Y, table->Particles(1).PosY);

    m.SetTracer(*table, 7);
    measuredPass(*table, m);
    EXPECT_EQ(m.Tracer(), 7);
    EXPECT_EQ(m.TracerSince(), 5);
    ASSERT_EQ(m.TracerPath().size(), 2u);
    EXPECT_EQ(m.TracerPath().back().X, table->Particles(7).PosX);
    m.SetTracer(*table, 51); // beyond the series: ignored
    EXPECT_EQ(m.Tracer(), 7);

    // A new series keeps the tracer, and Stop ends recording.
    m.Start(*table);
    EXPECT_EQ(m.Tracer(), 7);
    EXPECT_EQ(m.TracerPath().size(), 1u);
    m.Stop();
    measuredPass(*table, m);
    EXPECT_EQ(m.Passes(), 0);
}

TEST(BrownsimMeasurements, AnEmptyTableMeasuresNothing)
{
    ParticleTable table;
    Measurements m;
    m.Start(table);
    m.PassDone(table);
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Tracer(), 0);
    EXPECT_EQ(m.Msd(), (std::vector<double>{0, 0}));
    EXPECT_FALSE(m.FitDiffusion().Valid);
    EXPECT_TRUE(m.Displacements(table, true).Counts.size() > 0);
}

} // namespace
} // namespace brownsim
