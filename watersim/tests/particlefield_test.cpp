#include "watersim/particlefield.h"

#include "watersim/stepplan.h"

#include "common/cpufeatures.h"

#include "common/testsupport/core/allocationcounter.h"
#include "common/testsupport/expectations/hashing.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace watersim {
namespace {

constexpr int W = 545;
constexpr int H = 512;

// The step by path; with everyPairExact a fast path redoes every pair in
// extended precision, as it does the rare pair it cannot trust, to show that
// redoing is exact (the seam built into watersim_core_seams alone).
void stepBy(ParticleField &field, StepPath path, int width, int height, bool everyPairExact)
{
    if (everyPairExact && path == StepPath::Portable)
        detail::StepPortable<detail::Redo::EveryPair>(field, width, height);
    else if (everyPairExact && path == StepPath::Avx2) {
        if constexpr (cpufeatures::X86_64) // built for x86-64 alone
            detail::StepAvx2<detail::Redo::EveryPair>(field, width, height);
    } else
        field.StepParticlesBy(path, width, height);
}

// A generator output placed on the 512-pixel square as the seeding does it.
float seeded(unsigned long output) { return static_cast<float>(output * 0x1p-23L); }

std::unique_ptr<ParticleField> fieldOf(std::initializer_list<std::pair<float, float>> positions)
{
    auto field = std::make_unique<ParticleField>();
    for (auto [x, y] : positions) {
        ++field->N;
        field->X[field->N] = x;
        field->Y[field->N] = y;
        field->M[field->N] = 1;
    }
    return field;
}

TEST(UniformSource, FirstDrawsAreTheMersenneTwisterFromSeedZero)
{
    UniformSource source;
    for (std::uint32_t expected : {2357136044u, 2546248239u, 3071714933u, 3626093760u})
        EXPECT_TRUE(source.next() == Extended(expected) / Extended(4294967296.0)) << expected;
}

struct CountCase
{
    std::int32_t count;
    int particles;
    friend void PrintTo(const CountCase &c, std::ostream *os) { *os << "count " << c.count; }
};

class SeedCount : public testing::TestWithParam<CountCase>
{};

TEST_P(SeedCount, OutOfRangeGivesOneParticle)
{
    auto field = std::make_unique<ParticleField>();
    UniformSource source;
    field->SeedParticles(GetParam().count, source);
    EXPECT_EQ(field->N, GetParam().particles);
    for (int i = 1; i <= field->N; ++i) {
        EXPECT_EQ(field->M[i], 1.0f);
        EXPECT_GE(field->X[i], 0.0f);
        EXPECT_LE(field->X[i], 512.0f);
        EXPECT_LE(field->Y[i], 512.0f);
        EXPECT_EQ(field->VX[i], 0.0f);
        EXPECT_EQ(field->AY[i], 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, SeedCount,
                         testing::Values(CountCase{0, 1}, CountCase{-5, 1}, CountCase{1001, 1}, CountCase{INT_MIN, 1},
                                         CountCase{INT_MAX, 1}, CountCase{1, 1}, CountCase{2, 2},
                                         CountCase{1000, 1000}));

TEST(SeedParticles, TwoParticleStartAndTheSequenceContinuesAcrossStarts)
{
    auto field = std::make_unique<ParticleField>();
    UniformSource source;
    field->SeedParticles(2, source);
    EXPECT_EQ(field->X[1], seeded(2357136044u));
    EXPECT_EQ(field->Y[1], seeded(2546248239u));
    EXPECT_EQ(field->X[2], seeded(3071714933u));
    EXPECT_EQ(field->Y[2], seeded(3626093760u));
    EXPECT_NEAR(field->X[1], 280.99252, 1e-4);
    EXPECT_NEAR(field->Y[1], 303.53644, 1e-4);
    EXPECT_NEAR(field->X[2], 366.17694, 1e-4);
    EXPECT_NEAR(field->Y[2], 432.26407, 1e-4);

    field->StepParticles(W, H);
    field->SeedParticles(1, source); // a later start goes on with outputs 5 and 6
    std::mt19937 reference(0u);
    reference.discard(4);
    EXPECT_EQ(field->X[1], seeded(reference()));
    EXPECT_EQ(field->Y[1], seeded(reference()));
    EXPECT_EQ(field->VX[1], 0.0f);
    EXPECT_EQ(field->N, 1);
}

TEST(SeedParticles, DrawJustBelowOneLandsOnTheEdge) { EXPECT_EQ(seeded(0xFFFFFFFFu), 512.0f); }

TEST(StepParticles, DoesNothingBeforeAnySeeding)
{
    auto field = std::make_unique<ParticleField>();
    field->StepParticles(W, H);
    EXPECT_EQ(field->N, 0);
    EXPECT_EQ(field->X[1], 0.0f);
    EXPECT_EQ(field->VX[1], 0.0f);
}

TEST(StepParticles, LoneParticleStaysAtRest)
{
    auto field = fieldOf({{280.99252f, 303.53644f}});
    for (int step = 0; step < 10; ++step)
        field->StepParticles(W, H);
    EXPECT_EQ(field->X[1], 280.99252f);
    EXPECT_EQ(field->Y[1], 303.53644f);
    EXPECT_EQ(field->VX[1], 0.0f);
    EXPECT_EQ(field->AX[1], 0.0f);
}

TEST(StepParticles, LoneParticleBeyondTheLowerWallIsPutOnItAndStays)
{
    auto field = fieldOf({{100.0f, 511.75f}});
    field->StepParticles(W, H);
    EXPECT_EQ(field->Y[1], 511.0f);
    EXPECT_EQ(field->VY[1], 0.0f);
    field->StepParticles(W, H);
    EXPECT_EQ(field->Y[1], 511.0f);
}

TEST(StepParticles, PairOnAHorizontalLineRepelsAndTheSecondFeelsTheFirstsNewPosition)
{
    // Three pixels apart: particle 1 is pushed left by 9 / 3^2 = 1 and moves at
    // once; particle 2 then measures 4 pixels to 1's new place: 9 / 4^2.
    auto field = fieldOf({{100.0f, 200.0f}, {103.0f, 200.0f}});
    field->StepParticles(W, H);
    EXPECT_EQ(field->AX[1], -1.0f);
    EXPECT_EQ(field->VX[1], -1.0f);
    EXPECT_EQ(field->X[1], 99.0f);
    EXPECT_EQ(field->AX[2], 0.5625f);
    EXPECT_EQ(field->VX[2], 0.5625f);
    EXPECT_EQ(field->X[2], 103.5625f);
    EXPECT_EQ(field->AY[1], 0.0f);
    EXPECT_EQ(field->Y[1], 200.0f);
    EXPECT_EQ(field->Y[2], 200.0f);

    // Off the axes the force splits along the unit vector, rounded at each store.
    auto diagonal = fieldOf({{100.0f, 100.0f}, {103.0f, 104.0f}});
    diagonal->StepParticles(W, H);
    const Extended AG = static_cast<float>(Extended(-9) / 25);
    EXPECT_EQ(diagonal->AX[1], static_cast<float>(Extended(0.6f) * AG));
    EXPECT_EQ(diagonal->AY[1], static_cast<float>(Extended(0.8f) * AG));
}

struct RangeCase
{
    const char *name;
    float distance;
    int width;        // the area, wide enough for the pair
    float expectedAX; // of particle 1, on the left, after one step
    friend void PrintTo(const RangeCase &c, std::ostream *os) { *os << c.name; }
};

class ForceRange : public testing::TestWithParam<RangeCase>
{};

TEST_P(ForceRange, RepelsUpToAThousandPixelsAndAttractsBeyond)
{
    const RangeCase &c = GetParam();
    auto field = fieldOf({{100.0f, 200.0f}, {100.0f + c.distance, 200.0f}});
    field->StepParticles(c.width, H);
    EXPECT_EQ(field->AX[1], c.expectedAX);
    EXPECT_EQ(field->AY[1], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Distances, ForceRange,
    testing::Values(RangeCase{"Near", 200.0f, W, static_cast<float>(-9.0L / (200.0L * 200.0L))},
                    RangeCase{"AtTheLimit", 1000.0f, 2000, static_cast<float>(-9.0L / (1000.0L * 1000.0L))},
                    RangeCase{"JustBeyond", 1001.0f, 2000, static_cast<float>(9.0L / (1001.0L * 1001.0L))}),
    [](const testing::TestParamInfo<RangeCase> &row) { return std::string(row.param.name); });

TEST(StepParticles, CoincidentParticlesExertNoForceAndNothingBecomesNaN)
{
    auto field = fieldOf({{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}});
    field->StepParticles(W, H);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(field->AX[i], 0.0f);
        EXPECT_EQ(field->X[i], 1.0f);
        EXPECT_EQ(field->Y[i], 1.0f);
    }

    // A third particle nearby pushes both; they stay finite and on the walls.
    auto crowded = fieldOf({{1.0f, 1.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}});
    for (int step = 0; step < 50; ++step)
        crowded->StepParticles(W, H);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(std::isfinite(crowded->X[i]) && std::isfinite(crowded->VX[i]));
        EXPECT_TRUE(crowded->X[i] >= 1.0f && crowded->X[i] <= 544.0f);
        EXPECT_TRUE(crowded->Y[i] >= 1.0f && crowded->Y[i] <= 511.0f);
    }
}

struct WallCase
{
    const char *name;
    float x, y, vx, vy;
    float endX, endY, endVX, endVY;
    friend void PrintTo(const WallCase &c, std::ostream *os) { *os << c.name; }
};

class Walls : public testing::TestWithParam<WallCase>
{};

TEST_P(Walls, PassingAWallPutsTheParticleOnItAndReversesThatComponent)
{
    const WallCase &c = GetParam();
    auto field = fieldOf({{c.x, c.y}});
    field->VX[1] = c.vx;
    field->VY[1] = c.vy;
    field->StepParticles(W, H);
    EXPECT_EQ(field->X[1], c.endX);
    EXPECT_EQ(field->Y[1], c.endY);
    EXPECT_EQ(field->VX[1], c.endVX);
    EXPECT_EQ(field->VY[1], c.endVY);
}

INSTANTIATE_TEST_SUITE_P(Cases, Walls,
                         testing::Values(WallCase{"Right", 543.0f, 100.0f, 2.5f, 0.0f, 544.0f, 100.0f, -2.5f, 0.0f},
                                         WallCase{"Left", 2.0f, 100.0f, -3.0f, 0.0f, 1.0f, 100.0f, 3.0f, 0.0f},
                                         WallCase{"Bottom", 100.0f, 510.0f, 0.0f, 4.0f, 100.0f, 511.0f, 0.0f, -4.0f},
                                         WallCase{"Top", 100.0f, 1.5f, 0.0f, -0.75f, 100.0f, 1.0f, 0.0f, 0.75f},
                                         WallCase{"Corner", 543.5f, 510.5f, 1.0f, 1.0f, 544.0f, 511.0f, -1.0f, -1.0f},
                                         WallCase{"ExactlyOnTheLineIsNotBounced", 542.0f, 100.0f, 2.0f, 0.0f, 544.0f,
                                                  100.0f, 2.0f, 0.0f}),
                         [](const testing::TestParamInfo<WallCase> &row) { return std::string(row.param.name); });

// Landing exactly on each wall line is no bounce: the velocity keeps its sign.
INSTANTIATE_TEST_SUITE_P(OnTheLine, Walls,
                         testing::Values(WallCase{"Left", 3.0f, 100.0f, -2.0f, 0.0f, 1.0f, 100.0f, -2.0f, 0.0f},
                                         WallCase{"Top", 100.0f, 2.5f, 0.0f, -1.5f, 100.0f, 1.0f, 0.0f, -1.5f},
                                         WallCase{"Bottom", 100.0f, 509.0f, 0.0f, 2.0f, 100.0f, 511.0f, 0.0f, 2.0f},
                                         WallCase{"Corner", 541.5f, 508.5f, 2.5f, 2.5f, 544.0f, 511.0f, 2.5f, 2.5f}),
                         [](const testing::TestParamInfo<WallCase> &row) { return std::string(row.param.name); });

// The force's range, through every path the machine has.
class ForceRangeByPath : public testing::TestWithParam<std::tuple<RangeCase, StepPath>>
{};

TEST_P(ForceRangeByPath, RepelsUpToAThousandPixelsAndAttractsBeyond)
{
    const auto &[c, path] = GetParam();
    if (!Available(path))
        GTEST_SKIP() << "this processor cannot run the path";
    for (bool everyPairExact : {false, true}) {
        auto field = fieldOf({{100.0f, 200.0f}, {100.0f + c.distance, 200.0f}});
        stepBy(*field, path, c.width, H, everyPairExact);
        EXPECT_EQ(field->AX[1], c.expectedAX) << (everyPairExact ? "redoing every pair" : "");
        EXPECT_EQ(field->AY[1], 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ForceRangeByPath,
    testing::Combine(
        testing::Values(RangeCase{"Near", 200.0f, W, static_cast<float>(-9.0L / (200.0L * 200.0L))},
                        RangeCase{"JustInside", 999.0f, 2000, static_cast<float>(-9.0L / (999.0L * 999.0L))},
                        RangeCase{"AtTheLimit", 1000.0f, 2000, static_cast<float>(-9.0L / (1000.0L * 1000.0L))},
                        RangeCase{"JustBeyond", 1001.0f, 2000, static_cast<float>(9.0L / (1001.0L * 1001.0L))},
                        RangeCase{"FarBeyond", 1800.0f, 2000, static_cast<float>(9.0L / (1800.0L * 1800.0L))}),
        testing::Values(StepPath::Literal, StepPath::Avx2, StepPath::Portable)),
    [](const testing::TestParamInfo<std::tuple<RangeCase, StepPath>> &row) {
        const StepPath path = std::get<1>(row.param);
        return std::string(std::get<0>(row.param).name)
               + (path == StepPath::Literal ? "_Literal"
                  : path == StepPath::Avx2  ? "_Avx2"
                                            : "_Portable");
    });

std::unique_ptr<ParticleField> runFromLaunch(int count, int steps)
{
    auto field = std::make_unique<ParticleField>();
    UniformSource source;
    field->SeedParticles(count, source);
    for (int step = 0; step < steps; ++step)
        field->StepParticles(W, H);
    return field;
}

TEST(StepParticles, TwoLaunchesGiveBitIdenticalRuns)
{
    auto first = runFromLaunch(200, 30);
    auto second = runFromLaunch(200, 30);
    for (int i = 1; i <= 200; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(first->X[i]), std::bit_cast<std::uint32_t>(second->X[i]));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(first->VY[i]), std::bit_cast<std::uint32_t>(second->VY[i]));
        ASSERT_TRUE(first->X[i] >= 1.0f && first->X[i] <= 544.0f && first->Y[i] >= 1.0f && first->Y[i] <= 511.0f);
    }
}

// Runs from a fresh generator pinned to hashes of an independent literal
// evaluation of the arithmetic: 64-bit FNV-1a over the little-endian bytes of
// X, Y, VX, VY, AX, AY of particles 1..N, in that order.
struct AnchorCase
{
    int count;
    int steps;
    std::uint64_t hash;
    friend void PrintTo(const AnchorCase &c, std::ostream *os)
    {
        *os << c.count << " particles, " << c.steps << " steps";
    }
};

std::uint64_t fieldHash(const ParticleField &field)
{
    TestHash hash;
    for (int i = 1; i <= field.N; ++i) {
        for (float v : {field.X[i], field.Y[i], field.VX[i], field.VY[i], field.AX[i], field.AY[i]})
            hash.Add(v);
    }
    return hash.Value();
}

class Anchors : public testing::TestWithParam<AnchorCase>
{};

TEST_P(Anchors, RunFromLaunchMatchesTheIndependentEvaluation)
{
    const AnchorCase &c = GetParam();
    auto field = runFromLaunch(c.count, c.steps);
    EXPECT_EQ(fieldHash(*field), c.hash) << std::hex << fieldHash(*field);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Anchors,
    testing::Values(AnchorCase{2, 1, 0xb46e17e2d145ef71u}, AnchorCase{2, 300, 0xd1ba447af459a728u},
                    AnchorCase{137, 40, 0x78cd75138c164419u}, AnchorCase{137, 300, 0x2d19e4e9de5295bfu},
                    AnchorCase{1000, 1, 0x48f58b5c84b5ce0cu}, AnchorCase{1000, 40, 0x471bf727a3b05e73u},
                    AnchorCase{1000, 300, 0x1e460c011f081497u}),
    [](const testing::TestParamInfo<AnchorCase> &row) {
        return std::to_string(row.param.count) + "Particles" + std::to_string(row.param.steps) + "Steps";
    });

TEST(Fastest, IsTheForcedPathWhileOneIsForced)
{
    // Run with PARTICLESIMS_LITERAL=1 (watersim_core_test_literal) and with
    // PARTICLESIMS_PATH=portable (watersim_core_test_forced_portable) as well
    // as without.
    const char *forced = std::getenv("PARTICLESIMS_LITERAL");
    const char *path = std::getenv("PARTICLESIMS_PATH");
    if (path != nullptr && std::string(path) == "portable")
        EXPECT_EQ(Fastest(), StepPath::Portable);
    else if (forced != nullptr && std::string(forced) == "1")
        EXPECT_EQ(Fastest(), StepPath::Literal);
    else if (Available(StepPath::Avx2))
        EXPECT_EQ(Fastest(), StepPath::Avx2);
    else // without AVX2: the x87 literal step, or the portable path beside the software type
        EXPECT_EQ(Fastest(), ExtendedIsX87 ? StepPath::Literal : StepPath::Portable);
}

// Every path the machine can run, and each fast path redoing every pair, must
// give the literal step's bits for every quantity after every step.
struct PathCase
{
    const char *name;
    StepPath path;
    bool everyPairExact;
    int stepsAt1000; // steps of the run with 1000 particles (300 for the others)
    friend void PrintTo(const PathCase &c, std::ostream *os) { *os << c.name; }
};

class Paths : public testing::TestWithParam<PathCase>
{};

void expectSameBits(const ParticleField &fast, const ParticleField &literal, int step)
{
    for (int i = 1; i <= literal.N; ++i) {
        const auto same = [](float a, float b) {
            return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
        };
        ASSERT_TRUE(same(fast.X[i], literal.X[i]) && same(fast.Y[i], literal.Y[i]) && same(fast.VX[i], literal.VX[i])
                    && same(fast.VY[i], literal.VY[i]) && same(fast.AX[i], literal.AX[i])
                    && same(fast.AY[i], literal.AY[i]))
            << "particle " << i << " after step " << step;
    }
}

// Steps fast by path and a copy of it by the literal step, steps times,
// comparing their bits after each step (counted on from `after`); stops at
// the first difference.
void expectLiteralBitsAlong(ParticleField &fast, StepPath path, int steps, int after = 0)
{
    const auto literal = std::make_unique<ParticleField>(fast);
    for (int step = 1; step <= steps; ++step) {
        fast.StepParticlesBy(path, W, H);
        literal->StepParticlesBy(StepPath::Literal, W, H);
        expectSameBits(fast, *literal, after + step);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST_P(Paths, GiveTheLiteralStepsBitsAtEveryStep)
{
    const PathCase &c = GetParam();
    if (!Available(c.path))
        GTEST_SKIP() << "this processor cannot run the path";
    // Several starts of each count: consecutive seedings from one sequence.
    UniformSource fastSource, literalSource;
    for (int count : {2, 7, 137, 1000}) {
        const int starts = count == 1000 ? 1 : 3;
        for (int start = 0; start < starts; ++start) {
            auto fast = std::make_unique<ParticleField>();
            auto literal = std::make_unique<ParticleField>();
            fast->SeedParticles(count, fastSource);
            literal->SeedParticles(count, literalSource);
            const int steps = count == 1000 ? c.stepsAt1000 : 300;
            for (int step = 1; step <= steps; ++step) {
                stepBy(*fast, c.path, W, H, c.everyPairExact);
                literal->StepParticlesBy(StepPath::Literal, W, H);
                expectSameBits(*fast, *literal, step);
                if (testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fast, Paths,
                         // The software extended type costs some 300 ms a step at 1000 particles.
                         testing::Values(PathCase{"Avx2", StepPath::Avx2, false, 300},
                                         PathCase{"Avx2RedoingEveryPair", StepPath::Avx2, true, 20},
                                         PathCase{"Portable", StepPath::Portable, false, 300},
                                         PathCase{"PortableRedoingEveryPair", StepPath::Portable, true, 3},
                                         PathCase{"SoftLiteral", StepPath::SoftLiteral, false, 3}),
                         [](const testing::TestParamInfo<PathCase> &row) { return std::string(row.param.name); });

TEST(Paths, CornerPilesAndCoincidentParticlesGiveTheLiteralBits)
{
    // Particles pushed onto the same corner points, on the walls and at the
    // edges of the fast coordinates' range (0, below 1, and fractions finer
    // than 2^-23).
    for (StepPath path : {StepPath::Avx2, StepPath::Portable, StepPath::SoftLiteral}) {
        if (!Available(path))
            continue;
        auto fast = fieldOf({{1.0f, 1.0f},
                             {1.0f, 1.0f},
                             {2.0f, 1.0f},
                             {544.0f, 511.0f},
                             {544.0f, 511.0f},
                             {0.0f, 0.5f},
                             {0.25f, 300.0f},
                             {1.0f, 1.0f},
                             {543.5f, 510.75f},
                             {0x1.8p-30f, 7.0f},
                             {0.3f, 0.1f}});
        ASSERT_NO_FATAL_FAILURE(expectLiteralBitsAlong(*fast, path, 300));
    }
}

// Pairs whose difference over their distance is exactly halfway between two
// floats: the literal step rounds that tie to even, while the fast path's
// double evaluation lands within its error bound of the tie on either side,
// so only its redo gives the literal bits. Built from the bound: the distance
// a whole number with few significant bits and one end just right of the
// left wall, so that a 25-bit midpoint times the distance is a difference of
// two floats; the other coordinate brings the distance to that number.
struct BoundaryCase
{
    const char *name;
    float x1, y1, x2, y2;
    friend void PrintTo(const BoundaryCase &c, std::ostream *os) { *os << c.name; }
};

class RoundingBoundaries : public testing::TestWithParam<BoundaryCase>
{};

TEST_P(RoundingBoundaries, FastPathRedoesThePairToTheLiteralBits)
{
    const BoundaryCase &c = GetParam();
    // The premise, in extended precision: one quotient is a tie.
    const float D = D2(c.x1, c.y1, c.x2, c.y2);
    const auto isTie = [](long double q) {
        const float nearest = static_cast<float>(q);
        const float other = std::nextafter(nearest, q > nearest ? INFINITY : -INFINITY);
        return q != nearest && (static_cast<long double>(nearest) + other) / 2 == q;
    };
    ASSERT_TRUE(isTie(std::fabs((static_cast<long double>(c.x2) - c.x1) / D))
                || isTie(std::fabs((static_cast<long double>(c.y2) - c.y1) / D)));

    for (StepPath path : {StepPath::Avx2, StepPath::Portable}) {
        if (!Available(path))
            continue;
        SCOPED_TRACE(path == StepPath::Avx2 ? "the AVX2 path" : "the portable path");
        auto fast = fieldOf({{c.x1, c.y1}, {c.x2, c.y2}});
        ASSERT_NO_FATAL_FAILURE(expectLiteralBitsAlong(*fast, path, 3));
    }
}

// Sums a + c g whose term c g is not a float and whose first rounding lands
// exactly on a midpoint between two floats, which the second then rounds to
// even, away from where the other evaluation rounds the sum: on the portable
// path the first rounding is to double (about one sum in 2^29) and the
// extended evaluation sees past the tie; on the AVX2 path it is the extended
// evaluation's own, to 64 bits, against the fused multiply-add's single one.
// Only a redo gives the literal bits. In each field (found by search, its
// positions kept as float bits) the sum's block of pairs also holds the
// particle's pair with itself, whose term is a float: the sum is redone only
// where its exemption is decided by its own term.
struct MidpointCase
{
    const char *name;
    std::uint32_t positions[8]; // x and y of particles 1 to 4, as float bits
    int particle;               // whose row holds the sum
    int term;                   // the J of the term it adds
    bool fused;                 // rounded once by a fused multiply-add, not first to double
    friend void PrintTo(const MidpointCase &c, std::ostream *os) { *os << c.name; }
};

class MidpointSums : public testing::TestWithParam<MidpointCase>
{};

TEST_P(MidpointSums, EveryPathGivesTheLiteralBits)
{
    const MidpointCase &c = GetParam();
    const auto bits = [&](int k) { return std::bit_cast<float>(c.positions[k]); };
    const auto field = fieldOf({{bits(0), bits(1)}, {bits(2), bits(3)}, {bits(4), bits(5)}, {bits(6), bits(7)}});

    // The premise, from the literal step: the particle's row runs against the
    // particles before it where they have moved to and against those after
    // it where they stood.
    auto moved = std::make_unique<ParticleField>(*field);
    moved->StepParticlesBy(StepPath::Literal, W, H);
    const int I = c.particle;
    const auto at = [&](int J) {
        return J < I ? std::pair{moved->X[J], moved->Y[J]} : std::pair{field->X[J], field->Y[J]};
    };
    float sums[2] = {0, 0}; // before the term
    float ca, sa, ag;
    for (int J = 1; J < c.term; ++J) {
        if (J != I && detail::ExactTerms(field->X[I], field->Y[I], at(J).first, at(J).second, ca, sa, ag)) {
            sums[0] = detail::ExactAccumulate(sums[0], ca, ag);
            sums[1] = detail::ExactAccumulate(sums[1], sa, ag);
        }
    }
    ASSERT_TRUE(detail::ExactTerms(field->X[I], field->Y[I], at(c.term).first, at(c.term).second, ca, sa, ag));
    const auto offTheTie = [&](float a, float term) {
        const float literal = detail::ExactAccumulate(a, term, ag);
        if (c.fused)
            return std::fmaf(term, ag, a) != literal;
        const double q = static_cast<double>(a) + static_cast<double>(term) * static_cast<double>(ag);
        return (std::bit_cast<std::uint64_t>(q) & detail::BelowFloat) == detail::Midpoint
               && static_cast<float>(q) != literal;
    };
    ASSERT_TRUE(offTheTie(sums[0], ca) || offTheTie(sums[1], sa));

    for (StepPath path : {StepPath::Avx2, StepPath::Portable, StepPath::SoftLiteral}) {
        if (!Available(path))
            continue;
        SCOPED_TRACE(path == StepPath::Avx2       ? "the AVX2 path"
                     : path == StepPath::Portable ? "the portable path"
                                                  : "the soft literal step");
        auto fast = std::make_unique<ParticleField>(*field);
        ASSERT_NO_FATAL_FAILURE(expectLiteralBitsAlong(*fast, path, 3));
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, MidpointSums,
                         testing::Values(
                             // Particle 4's last sum, its pair with itself the other pair of the
                             // portable path's block.
                             MidpointCase{"DoubleSumBeforeItsPairWithItself",
                                          {0x42e34214u, 0x42971a20u, 0x43208748u, 0x421af4d4u, 0x43dda34du, 0x43b2801du,
                                           0x4309c276u, 0x429b3852u},
                                          4,
                                          3,
                                          false},
                             // Particle 3's last sum, just after its pair with itself in the block.
                             MidpointCase{"DoubleSumAfterItsPairWithItself",
                                          {0x43b6a6c1u, 0x434aaf1au, 0x43b972f8u, 0x43612f78u, 0x43b71dc2u, 0x4368f804u,
                                           0x42ed3dabu, 0x4220b435u},
                                          3,
                                          4,
                                          false},
                             // Particle 1's third x sum, two pairs after its pair with itself in
                             // the AVX2 path's block of four: particle 2 some 0.004 px away, so
                             // that the sum is about 2^19 times its term.
                             MidpointCase{"FusedSumTwoPairsAfterItsPairWithItself",
                                          {0x3fa00000u, 0x3fa00000u, 0x3f9f8cbbu, 0x3f9fad06u, 0x4028c0c0u, 0x405547beu,
                                           0x43c80000u, 0x43960000u},
                                          1,
                                          3,
                                          true}),
                         [](const testing::TestParamInfo<MidpointCase> &row) { return std::string(row.param.name); });

// Particles exactly on a wall line of the 545 x 512 area.
int onAWall(const ParticleField &field)
{
    int count = 0;
    for (int i = 1; i <= field.N; ++i)
        count += field.X[i] == 1 || field.X[i] == 544 || field.Y[i] == 1 || field.Y[i] == 511;
    return count;
}

TEST(Paths, SettledFieldGivesTheLiteralBitsAtEveryStep)
{
    // A few hundred steps in, a third of the particles sit on a wall; two on
    // one wall have terms of +-AG and 0, and their sums land on exact ties.
    const auto settled = runFromLaunch(1000, 250);
    ASSERT_GT(onAWall(*settled), 300);
    for (StepPath path : {StepPath::Avx2, StepPath::Portable}) {
        if (!Available(path))
            continue;
        SCOPED_TRACE(path == StepPath::Avx2 ? "the AVX2 path" : "the portable path");
        auto fast = std::make_unique<ParticleField>(*settled);
        ASSERT_NO_FATAL_FAILURE(expectLiteralBitsAlong(*fast, path, 30, 250));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, RoundingBoundaries,
    testing::Values(BoundaryCase{"CosineAt492", 0x1.05e662p+0f, 0x1.71a896p+0f, 0x1.d6cafap+8f, 0x1.2753fep+7f},
                    BoundaryCase{"CosineAt300", 0x1.0244bap+0f, 0x1.d158f4p+0f, 0x1.26a562p+8f, 0x1.fa36ecp+5f},
                    BoundaryCase{"CosineRoundedDownAt428", 0x1.04010ep+0f, 0x1.6c8732p+0f, 0x1.a5294cp+8f,
                                 0x1.4c2ba8p+6f},
                    BoundaryCase{"CosineAt372", 0x1.045b26p+0f, 0x1.c5ce36p+0f, 0x1.621898p+8f, 0x1.db9b3ap+6f},
                    BoundaryCase{"CosineAt392", 0x1.0475cap+0f, 0x1.178efep+0f, 0x1.585cbp+7f, 0x1.61bfc6p+8f},
                    BoundaryCase{"SineAt372", 0x1.c5ce36p+0f, 0x1.045b26p+0f, 0x1.db9b3ap+6f, 0x1.621898p+8f},
                    BoundaryCase{"SineAt300", 0x1.7eed8p+0f, 0x1.01010ap+0f, 0x1.91a4cp+4f, 0x1.2c12dcp+8f},
                    BoundaryCase{"NegativeCosineAt392", 0x1.585cbp+7f, 0x1.61bfc6p+8f, 0x1.0475cap+0f, 0x1.178efep+0f},
                    BoundaryCase{"NegativeCosineAt300", 0x1.2c12dcp+8f, 0x1.91a4cp+4f, 0x1.01010ap+0f, 0x1.7eed8p+0f},
                    BoundaryCase{"NegativeSineAt372", 0x1.db9b3ap+6f, 0x1.621898p+8f, 0x1.c5ce36p+0f, 0x1.045b26p+0f},
                    BoundaryCase{"NegativeSineAt392", 0x1.61bfc6p+8f, 0x1.585cbp+7f, 0x1.178efep+0f, 0x1.0475cap+0f}),
    [](const testing::TestParamInfo<BoundaryCase> &row) { return std::string(row.param.name); });

// Whole runs from a fresh generator, pinned to hashes computed with the x87
// literal step: 64-bit FNV-1a, as above, over the state after every step. Each
// path is forced in turn, the portable one also redoing every pair in the
// software type, so the same hashes hold wherever the cores are built. The
// runs take in the heating of the first steps and the piles in the corners;
// 1000 particles only two steps, which the software type takes a second for.
struct TrajectoryCase
{
    int count;
    int steps;
    std::uint64_t hash;
};

struct TrajectoryPath
{
    const char *name;
    StepPath path;
    bool everyPairExact;
};

class Trajectories : public testing::TestWithParam<std::tuple<TrajectoryPath, TrajectoryCase>>
{};

TEST_P(Trajectories, HashOfTheWholeRunIsTheX87LiteralOne)
{
    const auto &[p, c] = GetParam();
    if (!Available(p.path))
        GTEST_SKIP() << "this processor cannot run the path";
    auto field = std::make_unique<ParticleField>();
    UniformSource source;
    field->SeedParticles(c.count, source);
    std::uint64_t hash = 1469598103934665603ull;
    for (int step = 0; step < c.steps; ++step) {
        stepBy(*field, p.path, W, H, p.everyPairExact);
        hash = (hash ^ fieldHash(*field)) * 1099511628211ull;
    }
    EXPECT_EQ(hash, c.hash) << std::hex << hash;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Trajectories,
    testing::Combine(testing::Values(TrajectoryPath{"Literal", StepPath::Literal, false},
                                     TrajectoryPath{"Avx2", StepPath::Avx2, false},
                                     TrajectoryPath{"Portable", StepPath::Portable, false},
                                     TrajectoryPath{"PortableRedoingEveryPair", StepPath::Portable, true},
                                     TrajectoryPath{"SoftLiteral", StepPath::SoftLiteral, false}),
                     testing::Values(TrajectoryCase{2, 300, 0xca31ab85b6a4db3eu},
                                     TrajectoryCase{7, 300, 0x5bb6231211c1ecedu},
                                     TrajectoryCase{137, 300, 0x1b67297833cfc389u},
                                     TrajectoryCase{1000, 2, 0xc857732f1796a28bu})),
    [](const testing::TestParamInfo<Trajectories::ParamType> &row) {
        const TrajectoryPath &p = std::get<0>(row.param);
        const TrajectoryCase &c = std::get<1>(row.param);
        return std::string(p.name) + "_" + std::to_string(c.count) + "Particles" + std::to_string(c.steps) + "Steps";
    });

TEST(StepParticles, AllocatesNothing)
{
    auto field = std::make_unique<ParticleField>();
    UniformSource source;
    field->SeedParticles(1000, source);
    const long before = AllocationCount();
    field->StepParticles(W, H);
    EXPECT_EQ(AllocationCount(), before);
}

TEST(D2, EvaluatesInExtendedPrecisionAndRoundsOnce)
{
    EXPECT_EQ(D2(0, 0, 3, 4), 5.0f);
    EXPECT_EQ(D2(3, 4, 0, 0), 5.0f);
    EXPECT_EQ(D2(7, 7, 7, 7), 0.0f);
    // Squares beyond float's range: evaluated in floats they would overflow.
    const float far = D2(0, 0, 3e30f, 4e30f);
    EXPECT_TRUE(std::isfinite(far));
    EXPECT_NEAR(far / 5e30, 1.0, 1e-7);
}

} // namespace
} // namespace watersim
