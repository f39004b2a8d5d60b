#include "watersim/measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>

namespace watersim {
namespace {

constexpr int W = 545;
constexpr int H = 512;

struct Moving
{
    float x, y, vx, vy, m = 1;
};

std::unique_ptr<ParticleField> fieldOf(std::initializer_list<Moving> particles)
{
    auto field = std::make_unique<ParticleField>();
    for (const Moving &p : particles) {
        ++field->N;
        field->X[field->N] = p.x;
        field->Y[field->N] = p.y;
        field->VX[field->N] = p.vx;
        field->VY[field->N] = p.vy;
        field->M[field->N] = p.m;
    }
    return field;
}

// n particles placed uniformly at random over the whole box.
std::unique_ptr<ParticleField> uniformField(int n, unsigned seed)
{
    auto field = std::make_unique<ParticleField>();
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(0, W), y(0, H);
    field->N = n;
    for (int i = 1; i <= n; ++i) {
        field->X[i] = x(random);
        field->Y[i] = y(random);
        field->M[i] = 1;
    }
    return field;
}

TEST(WatersimMeasurements, KineticEnergyIsHalfTheMassTimesTheSquaredSpeeds)
{
    // 1/2 (1 * 25 + 2 * 1) with the second particle twice as heavy.
    EXPECT_DOUBLE_EQ(KineticEnergy(*fieldOf({{10, 10, 3, 4}, {20, 20, 0, -1, 2}})), 13.5);
    ParticleField seeded;
    UniformSource source;
    seeded.SeedParticles(1000, source);
    EXPECT_EQ(KineticEnergy(seeded), 0); // seeded at rest
    EXPECT_EQ(KineticEnergy(ParticleField{}), 0);
    EXPECT_DOUBLE_EQ(MeanKineticEnergy(*fieldOf({{10, 10, 3, 4}, {20, 20, 0, -1, 2}})), 6.75);
    EXPECT_EQ(MeanKineticEnergy(ParticleField{}), 0);
}

TEST(WatersimMeasurements, SpeedsFallIntoFifthsOfADecadeAboveTheSlowestPowerOfTen)
{
    // Speeds 0, 1, 5, 10 and 50: from 1 to 100 in ten bins; log10 5 = 0.70
    // lands in bin 3, 10 exactly on the edge of bin 5, 50 (1.70) in bin 8.
    const SpeedHistogram h =
        Speeds(*fieldOf({{1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 3, 4}, {1, 1, 0, -10}, {1, 1, 30, 40}}));
    EXPECT_EQ(h.AtRest, 1);
    EXPECT_EQ(h.Low, 1);
    EXPECT_EQ(h.Counts, (std::vector<int>{1, 0, 0, 1, 0, 1, 0, 0, 1, 0}));
    EXPECT_DOUBLE_EQ(h.Edge(5), 10);
    EXPECT_EQ(h.Total(), 5);

    const SpeedHistogram rest = Speeds(*fieldOf({{1, 1, 0, 0}, {2, 2, 0, 0}}));
    EXPECT_EQ(rest.AtRest, 2);
    EXPECT_TRUE(rest.Counts.empty());

    const SpeedHistogram overflowed = Speeds(*fieldOf({{1, 1, INFINITY, 0}, {1, 1, NAN, 0}, {1, 1, 0.25f, 0}}));
    EXPECT_EQ(overflowed.Unbounded, 2);
    EXPECT_EQ(overflowed.Low, 0.1);
    EXPECT_EQ(overflowed.Total(), 3);
}

enum class Side {
    At,
    Below
};

// A velocity whose speed |v| = sqrt(VX² + VY²), as the histogram computes it,
// is exactly an edge of a bin, or the largest double below it: the pairs of
// floats were found by search. A field holds the particle with, unless it is
// to be the slowest, one at 1.2 times the power of ten the bins start from,
// and one at 0.9 times the power of ten three decades up.
struct EdgeSpeed
{
    float vx, vy;
    int decade; // the bins start from 10^decade
    int edge;   // the speed is at or just below Edge(edge)
    Side side;
    bool slowest = false;
    friend void PrintTo(const EdgeSpeed &e, std::ostream *os)
    {
        *os << (e.side == Side::At ? "at" : "just below") << " edge " << e.edge << " from 10^" << e.decade
            << (e.slowest ? ", the slowest" : "");
    }
};

class SpeedsOnEdges : public testing::TestWithParam<EdgeSpeed>
{};

// The bins' rule, Edge(k) <= |v| < Edge(k + 1), decides a speed on an edge
// or a rounding below it; its logarithm cannot: that of a speed on an inner
// edge may round below the edge's, and that of one a rounding below an edge
// (or below the power of ten the bins start from) onto it.
TEST_P(SpeedsOnEdges, GoByTheEdgesNotTheLogarithm)
{
    const EdgeSpeed e = GetParam();
    const double low = std::pow(10.0, e.decade);
    const float slow = float(1.2 * low);
    const float fast = float(0.9 * low * 1000);
    auto without = e.slowest ? fieldOf({{1, 1, fast, 0}}) : fieldOf({{1, 1, slow, 0}, {1, 1, fast, 0}});
    auto with = std::make_unique<ParticleField>(*without);
    ++with->N;
    with->X[with->N] = 2;
    with->Y[with->N] = 2;
    with->VX[with->N] = e.vx;
    with->VY[with->N] = e.vy;
    with->M[with->N] = 1;

    const SpeedHistogram h = Speeds(*with);
    ASSERT_EQ(h.Low, low);
    ASSERT_EQ(h.Counts.size(), 15u);
    const double speed = std::sqrt(double(e.vx) * e.vx + double(e.vy) * e.vy);
    ASSERT_EQ(speed, e.side == Side::At ? h.Edge(e.edge) : std::nextafter(h.Edge(e.edge), 0.0))
        << "the velocity is not on the edge here";

    // The bin the speed is counted in: the one it adds to.
    const SpeedHistogram before = Speeds(*without);
    std::vector<int> added = h.Counts;
    if (!e.slowest) {
        ASSERT_EQ(before.Counts.size(), h.Counts.size());
        for (std::size_t k = 0; k < added.size(); ++k)
            added[k] -= before.Counts[k];
    } else {
        --added.back(); // the fast particle's
    }
    std::vector<int> expected(15, 0);
    expected[static_cast<std::size_t>(e.side == Side::At ? e.edge : e.edge - 1)] = 1;
    EXPECT_EQ(added, expected);
}

INSTANTIATE_TEST_SUITE_P(WatersimMeasurements, SpeedsOnEdges,
                         testing::Values(
                             // On an inner edge whose logarithm rounds just below the edge's.
                             EdgeSpeed{0x1.91e66ap+4f, 0x1.31b4ep-4f, 1, 2, Side::At},
                             EdgeSpeed{0x1.f658a4p+7f, 0x1.655f5ep+1f, 2, 2, Side::At},
                             // On inner edges whose logarithms round to the edge's, and on powers of ten.
                             EdgeSpeed{0x1.91e316p+4f, 0x1.b91a0ep-3f, 0, 7, Side::At},
                             EdgeSpeed{0x1.885d5p+14f, 0x1.33a138p+9f, 2, 12, Side::At},
                             EdgeSpeed{0x1.3e7c54p+5f, 0x1.cd7508p-6f, -1, 13, Side::At},
                             EdgeSpeed{10, 0, 0, 5, Side::At}, EdgeSpeed{1000, 0, 1, 10, Side::At},
                             // A rounding below inner edges, whose logarithms round onto the edges'.
                             EdgeSpeed{0x1.44960cp-3f, 0x1.dc71d2p-16f, -2, 6, Side::Below},
                             EdgeSpeed{0x1.91e316p+4f, 0x1.b91a0ep-3f, -1, 12, Side::Below},
                             EdgeSpeed{0x1.91e6dep+4f, 0x1.d5ba2cp-9f, 0, 7, Side::Below},
                             EdgeSpeed{0x1.8a581ap+12f, 0x1.d19228p+4f, 1, 14, Side::Below},
                             EdgeSpeed{0x1.85d43ep+12f, 0x1.dc3ef4p+9f, 2, 9, Side::Below},
                             EdgeSpeed{0x1.f19b34p+11f, 0x1.500a5ap+5f, 3, 3, Side::Below},
                             EdgeSpeed{0x1.ecef78p+15f, 0x1.848c1ap+1f, 3, 9, Side::Below},
                             // The slowest a rounding below a power of ten whose logarithm is that
                             // power's: the bins start a decade lower.
                             EdgeSpeed{0x1.47a756p-7f, 0x1.09ebaep-13f, -3, 5, Side::Below, true},
                             EdgeSpeed{0x1.869ff2p+16f, 0x1.a25478p+6f, 4, 5, Side::Below, true}),
                         [](const auto &row) {
                             const EdgeSpeed &e = row.param;
                             return std::string(e.side == Side::At ? "At" : "Below") + "Edge" + std::to_string(e.edge)
                                    + "From" + (e.decade < 0 ? "Minus" : "") + std::to_string(std::abs(e.decade))
                                    + (e.slowest ? "Slowest" : "");
                         });

TEST(WatersimMeasurements, SpeedCountsOfAHeatedFieldSumToN)
{
    ParticleField field;
    UniformSource source;
    field.SeedParticles(1000, source);
    for (int tick = 0; tick < 40; ++tick)
        field.StepParticles(W, H);
    const SpeedHistogram h = Speeds(field);
    EXPECT_EQ(h.Total(), 1000);
    EXPECT_GT(h.Counts.size(), 5u); // speeds over more than a decade
}

TEST(WatersimMeasurements, MaxwellBoltzmannFractionsOfTheWholeRangeAndOfItsMedian)
{
    EXPECT_NEAR(MaxwellBoltzmannFraction(0, INFINITY, 3.5), 1, 1e-15);
    // With kT / m = 1 the speed distribution's median is sqrt(2 ln 2).
    EXPECT_NEAR(MaxwellBoltzmannFraction(0, std::sqrt(2 * std::log(2.0)), 1), 0.5, 1e-15);
    // Doubling the mass is halving kT / m.
    EXPECT_DOUBLE_EQ(MaxwellBoltzmannFraction(0, 1, 2, 2), MaxwellBoltzmannFraction(0, 1, 1));
    EXPECT_EQ(MaxwellBoltzmannFraction(0, 1, 0), 0); // a field at rest has no such curve
    // With kT / m = 1: 1 - e^-1/2 below 1, e^-1/2 - e^-2 from 1 to 2.
    EXPECT_NEAR(MaxwellBoltzmannFraction(0, 1, 1), 0.3934693402873666, 1e-15);
    EXPECT_NEAR(MaxwellBoltzmannFraction(1, 2, 1), 0.4711953764760207, 1e-15);
}

TEST(WatersimMeasurements, MaxwellBoltzmannSharesOfTheHistogramsBins)
{
    // The decade from 1 px per tick in fifths, edges 10^(k/5), at a mean
    // energy of 4 (kT / m = 4): bin k holds e^(-10^(2k/5) / 8) - e^(-10^(2(k+1)/5) / 8).
    SpeedHistogram h;
    h.Low = 1;
    h.Counts.assign(5, 0);
    const std::vector<double> shares = MaxwellBoltzmannShares(h, 4);
    const std::vector<double> byHand{0.15196750385865376, 0.27609271309010897, 0.31652151530411754, 0.13101590006844896,
                                     0.0068955436100941615};
    ASSERT_EQ(shares.size(), byHand.size());
    for (std::size_t k = 0; k < shares.size(); ++k)
        EXPECT_NEAR(shares[k], byHand[k], 1e-15) << "bin " << k;
    // Twice the mass at twice the energy is the same gas; at rest there is none.
    EXPECT_EQ(MaxwellBoltzmannShares(h, 8, 2), shares);
    EXPECT_EQ(MaxwellBoltzmannShares(h, 0), std::vector<double>(5, 0));
    // Where the window draws each bin's share: the middle on the logarithmic scale.
    EXPECT_DOUBLE_EQ(h.Centre(0), 1.2589254117941673);
    EXPECT_DOUBLE_EQ(h.Centre(4), 10 / 1.2589254117941673);
}

struct PairRange
{
    double r0, r1;
    friend void PrintTo(const PairRange &r, std::ostream *os) { *os << r.r0 << " to " << r.r1 << " px"; }
};

class UniformPairs : public testing::TestWithParam<PairRange>
{};

// Against pairs of points drawn at random in the box: the edge-corrected
// fraction must agree within four standard errors.
TEST_P(UniformPairs, FractionMatchesRandomPairsInTheBox)
{
    const auto [r0, r1] = GetParam();
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> x(0, W), y(0, H);
    constexpr int Pairs = 2'000'000;
    int inRange = 0;
    for (int k = 0; k < Pairs; ++k) {
        const double d = std::hypot(x(random) - x(random), y(random) - y(random));
        inRange += d >= r0 && d < r1 ? 1 : 0;
    }
    const double p = UniformPairFraction(r0, r1, W, H);
    const double sigma = std::sqrt(p * (1 - p) / Pairs);
    EXPECT_NEAR(double(inRange) / Pairs, p, 4 * sigma) << "expected " << p;
    // Without the correction (full circles, 2 pi r dr / area) the outer ranges would fail.
}

INSTANTIATE_TEST_SUITE_P(WatersimMeasurements, UniformPairs,
                         testing::Values(PairRange{0, 10}, PairRange{100, 101}, PairRange{200, 256}, PairRange{0, 256},
                                         PairRange{255, 256}),
                         [](const auto &row) {
                             return "From" + std::to_string(int(row.param.r0)) + "To"
                                    + std::to_string(int(row.param.r1));
                         });

TEST(WatersimMeasurements, EdgeCorrectionMattersFarOut)
{
    // In the outer bins the box holds far fewer pairs than full circles would.
    const double full = 2 * M_PI * 255.5 / (double(W) * H);
    EXPECT_LT(UniformPairFraction(255, 256, W, H), 0.7 * full);
}

TEST(WatersimMeasurements, PairsOfThreeParticlesLandInTheirDistancesBins)
{
    // A 3-4-5 triangle doubled: distances 5, 5 and 10.
    const PairDistribution g =
        RadialDistribution(*fieldOf({{100, 100, 0, 0}, {103, 104, 0, 0}, {106, 108, 0, 0}}), W, H);
    ASSERT_EQ(g.Pairs.size(), 256u);
    EXPECT_EQ(g.Pairs[5], 2);
    EXPECT_EQ(g.Pairs[10], 1);
    EXPECT_EQ(g.Pairs[4] + g.Pairs[6] + g.Pairs[9] + g.Pairs[11], 0);
    EXPECT_DOUBLE_EQ(g.G[5], 2 / (3 * UniformPairFraction(5, 6, W, H)));
    EXPECT_EQ(g.G[7], 0);
    // Pairs beyond half the smaller side are left out.
    const PairDistribution far = RadialDistribution(*fieldOf({{1, 1, 0, 0}, {500, 500, 0, 0}}), W, H);
    for (std::int64_t pairs : far.Pairs)
        EXPECT_EQ(pairs, 0);
}

TEST(WatersimMeasurements, RadialDistributionOfUniformFieldsTendsToOne)
{
    // Ten fields of 1000: about 8700 pairs per 1 px bin at 100 px, a relative
    // error near 1 %; averaged over 20 px windows, well under 1 %.
    std::vector<double> sum(256, 0);
    constexpr int Fields = 10;
    for (unsigned seed = 1; seed <= Fields; ++seed) {
        const PairDistribution g = RadialDistribution(*uniformField(1000, seed), W, H);
        for (int k = 0; k < 256; ++k)
            sum[k] += g.G[k] / Fields;
    }
    for (int start = 16; start + 20 <= 256; start += 20) {
        double mean = 0;
        for (int k = start; k < start + 20; ++k)
            mean += sum[k] / 20;
        EXPECT_NEAR(mean, 1, 0.03) << "r from " << start;
    }
}

TEST(WatersimMeasurements, ParticlesPiledOnOneSpotLeaveTheRangeToTheRest)
{
    // A heated field: 700 particles spread over the box, 300 piled a hundred
    // on each of three corners, where the walls stop them. Their 14850 pairs
    // at r = 0 put g(r < 1 px) above 2000; everywhere else g stays near 1.
    auto spread = uniformField(700, 5);
    const double restTop = ScaleOf(RadialDistribution(*spread, W, H)).Top;
    auto piled = uniformField(1000, 5);
    const std::pair<float, float> corners[] = {{1, 1}, {544, 1}, {1, 511}};
    for (int i = 701; i <= 1000; ++i)
        std::tie(piled->X[i], piled->Y[i]) = corners[(i - 701) / 100];
    const PairDistribution g = RadialDistribution(*piled, W, H);
    ASSERT_GT(g.G[0], 2000);

    const PairScale scale = ScaleOf(g);
    EXPECT_TRUE(scale.SpikeAbove);
    EXPECT_EQ(scale.Spike, g.G[0]);
    for (std::size_t k = 1; k < g.G.size(); ++k)
        EXPECT_LE(g.G[k], scale.Top) << "r from " << k << " px";
    // The top is the curve's, not the pile's: within a small factor of the spread field's.
    EXPECT_LT(scale.Top, 3 * restTop);
    EXPECT_LT(scale.Top, 20);

    // Without the piles nothing lies off the range.
    const PairScale plain = ScaleOf(RadialDistribution(*spread, W, H));
    EXPECT_FALSE(plain.SpikeAbove);
    EXPECT_GE(plain.Top, 2);
}

TEST(WatersimMeasurements, EnergySeriesOfARunHeatsFromRest)
{
    ParticleField field;
    UniformSource source;
    field.SeedParticles(1000, source);
    Measurements m;
    RunClock clock{3, 0};
    m.Start(field, clock);
    EXPECT_EQ(m.Energy(), std::vector<double>{0});
    for (int tick = 1; tick <= 40; ++tick) {
        field.StepParticles(W, H);
        ++clock.Tick;
        m.TickDone(field, clock);
    }
    ASSERT_EQ(m.LastTick(), 40);
    EXPECT_EQ(m.FirstTick(), 0);
    EXPECT_EQ(m.StartNumber(), 3);
    EXPECT_EQ(m.Count(), 1000);
    // The first tick's close pairs give about 7e4, heating to about 4e5 by tick 40.
    EXPECT_GT(m.Energy()[1], 1e4);
    EXPECT_LT(m.Energy()[1], 5e5);
    EXPECT_GT(m.Energy()[40], 1e5);
    EXPECT_LT(m.Energy()[40], 5e6);
    EXPECT_EQ(m.Energy()[40], KineticEnergy(field));
    EXPECT_EQ(m.MeanEnergy(40), KineticEnergy(field) / 1000);
    m.Stop();
    field.StepParticles(W, H);
    m.TickDone(field, {3, 41});
    EXPECT_EQ(m.LastTick(), 40);
}

TEST(WatersimMeasurements, SeriesNumbersTheRunsTicksAndBeginsAnewWhereTheyDoNotFollow)
{
    auto field = fieldOf({{10, 10, 3, 4}, {20, 20, 0, -1, 2}});
    Measurements m;
    EXPECT_EQ(m.StartNumber(), 0); // nothing started yet
    EXPECT_EQ(m.MeanEnergy(0), 0);
    // Begun at tick 15 of the second start, as when the window opens mid-run.
    m.Start(*field, {2, 15});
    m.TickDone(*field, {2, 16});
    m.TickDone(*field, {2, 17});
    EXPECT_EQ(m.FirstTick(), 15);
    EXPECT_EQ(m.LastTick(), 17);
    EXPECT_EQ(m.StartNumber(), 2);
    EXPECT_EQ(m.Energy(), std::vector<double>(3, 13.5));
    EXPECT_EQ(m.MeanEnergy(2), 6.75);
    // Ticks missed: the series cannot go on across them.
    m.TickDone(*field, {2, 20});
    EXPECT_EQ(m.FirstTick(), 20);
    EXPECT_EQ(m.Energy().size(), 1u);
    // Another start, though at the tick that would follow.
    m.TickDone(*field, {3, 21});
    EXPECT_EQ(m.StartNumber(), 3);
    EXPECT_EQ(m.FirstTick(), 21);
    EXPECT_EQ(m.Energy().size(), 1u);
}

} // namespace
} // namespace watersim
