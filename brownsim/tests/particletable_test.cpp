/*
 * Checks the particle simulation from its number generator up to whole multi-pass runs. The first
 * tests pin the drawn numbers, the rounding of headings to whole-pixel steps and the placing of
 * particles; the next ones take single turns of AdvanceParticle through exchanges and wall
 * bounces. The rest treat the plain scan as the reference: a second table with the same records
 * but another neighbour search is advanced in step with it and must stay identical, because a
 * search may change how close particles are found but not which ones or in what order. Records are
 * numbered from 1, and tests that write records directly call Reindex before taking turns.
 */
#include "brownsim/particletable.h"

#include "brownsim/heading.h"
#include "brownsim/tests/scatteredtable.h"
#include "common/extended.h"
#include "common/testsupport/core/allocationcounter.h"
#include "common/testsupport/expectations/hashing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace brownsim {
namespace {

// At radius R the wall lines lie at R and W - R across, and at R and H - R down. With radius 5
// that is 5 and 835, and 5 and 563, the numbers the wall cases below expect.
constexpr int W = 840;
constexpr int H = 568;

// Builds a table from hand-written records instead of a scatter, so that a test controls each
// position and step. The radius must be set before Reindex, since the cells depend on it.
std::unique_ptr<ParticleTable> tableWith(int radius, std::initializer_list<TParticle> particles)
{
    auto table = std::make_unique<ParticleTable>();
    table->ParticleRadius = radius;
    // The count is raised before it is used as an index because records start at 1: the first
    // particle given becomes particle 1, and tests refer to it by that number.
    for (const TParticle &p : particles)
        table->Particles(++table->ParticleCount) = p;
    // The records were written behind the index's back, so it has to be rebuilt before the first
    // turn.
    table->Reindex(W, H);
    return table;
}

// The last two fields stay zero. That does no harm in turns, because a particle moves by its StepX
// and StepY alone; the tests below see such particles move.
TParticle at(int x, int y, int stepX, int stepY) { return TParticle{x, y, stepX, stepY, 0.0, 0}; }

// Pins exact values, as scattered positions and the trajectory hashes further down all follow from
// this sequence. A changed multiplier, increment or scaling shows here first.
TEST(Generator, DrawsTheLinearCongruentialSequence)
{
    Generator random;
    random.Seed(0);
    EXPECT_EQ(random.Draw(100), 0u);
    EXPECT_EQ(random.Draw(100), 3u);
    EXPECT_EQ(random.Draw(100), 86u);
    EXPECT_EQ(random.Draw(360), 72u);
    // If a zero bound returned early without stepping the state, the next draw and the final state
    // would both come out different.
    EXPECT_EQ(random.Draw(0), 0u); // still advances
    EXPECT_EQ(random.Draw(7), 4u);
    EXPECT_EQ(random.State(), 2884733762u);
}

TEST(Generator, RangeIsHalfOpenInEitherOrderAndSafeAtTheExtremes)
{
    // Both argument orders cover the same values: Range(5, 9) and Range(9, 5) each give 5 to 8, so
    // the larger bound is the excluded one whichever side it is on. Equal bounds give that bound.
    Generator random;
    random.Seed(12345);
    for (int k = 0; k < 2000; ++k) {
        const std::int32_t up = random.Range(5, 9);
        EXPECT_TRUE(up >= 5 && up <= 8) << up;
        const std::int32_t down = random.Range(9, 5);
        EXPECT_TRUE(down >= 5 && down <= 8) << down;
        EXPECT_EQ(random.Range(7, 7), 7);
        // The span from INT_MIN to INT_MAX is 2^32 - 1, which does not fit a signed 32-bit
        // integer, so this call shows whether the width is worked out without overflow.
        const std::int32_t wide = random.Range(INT_MIN, INT_MAX);
        EXPECT_LT(wide, INT_MAX);
        // Reversed bounds at the extreme: the values run from INT_MIN up to 0, with 1 excluded.
        const std::int32_t negative = random.Range(1, INT_MIN);
        EXPECT_TRUE(negative >= INT_MIN && negative <= 0);
    }
}

// One heading with the whole-pixel steps expected from it. StepX comes from the sine and StepY
// from the cosine, so 0 degrees points down the screen, where y grows.
struct HeadingCase
{
    std::uint32_t degrees;
    std::uint8_t speed;
    std::int32_t stepX, stepY;
    // GoogleTest finds this function by argument-dependent lookup and uses it in failure messages;
    // without it the case would be shown as raw bytes.
    friend void PrintTo(const HeadingCase &c, std::ostream *os)
    {
        *os << c.degrees << " degrees at speed " << int{c.speed};
    }
};

class Headings : public testing::TestWithParam<HeadingCase>
{};

TEST_P(Headings, StepsAreSinAndCosTimesSpeedRounded)
{
    const HeadingCase &c = GetParam();
    const Heading heading = HeadingFor(c.degrees, c.speed);
    EXPECT_EQ(heading.StepX, c.stepX);
    EXPECT_EQ(heading.StepY, c.stepY);
    // The angle is a double in radians. Near two pi neighbouring doubles are about 8.9e-16 apart,
    // so this tolerance allows a difference of one unit in the last place and no more.
    EXPECT_NEAR(heading.Angle, c.degrees * M_PI / 180, 1e-15);
}

// Most cases sit where rounding could go either way. At 359 degrees and speed 255, the sine gives
// about -4.45 and so -4, while the cosine gives about 254.96 and so 255. At 135 degrees and speed
// 4, both products are about 2.83 in size and round to 3 and -3.
INSTANTIATE_TEST_SUITE_P(Angles, Headings,
                         testing::Values(HeadingCase{0, 3, 0, 3},    // straight down the screen
                                         HeadingCase{90, 3, 3, 0},   // to the right
                                         HeadingCase{180, 1, 0, -1}, // sin(pi) is just above 0
                                         HeadingCase{270, 2, -2, 0},
                                         HeadingCase{30, 1, 0, 1}, // sin just under 0.5 rounds down
                                         HeadingCase{30, 3, 1, 3}, // 1.4999... rounds down too
                                         HeadingCase{45, 1, 1, 1}, HeadingCase{135, 4, 3, -3},
                                         HeadingCase{60, 5, 4, 3}, // cos just above 0.5: 2.5000...1 rounds up
                                         HeadingCase{359, 255, -4, 255}, HeadingCase{200, 0, 0, 0}));

// Equality without a tolerance: the conversion from degrees must not lose the last bit at 180.
TEST(Heading, HalfTurnIsPiExactly) { EXPECT_EQ(HeadingFor(180, 1).Angle, M_PI); }

// The table that stands in for the C library's extended sin and cos where
// long double is not the x87 format, checked where it is.
TEST(HeadingTable, HoldsTheCLibrarysExtendedSinAndCos)
{
    if (!LongDoubleIsX87)
        GTEST_SKIP() << "long double is not the x87 format here";
    for (std::uint32_t degrees = 0; degrees < 360; ++degrees) {
        const HeadingBits live = LibraryHeadingBits(degrees);
        const HeadingBits &tabled = HeadingTable[degrees];
        // Compared as bit patterns, so that a difference in the last bit or in the sign of a zero
        // counts as a mismatch. The sine and cosine below are compared by significand and by sign
        // and exponent for the same reason.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(tabled.Angle), std::bit_cast<std::uint64_t>(live.Angle)) << degrees;
        EXPECT_TRUE(tabled.SinSignificand == live.SinSignificand && tabled.SinSignExponent == live.SinSignExponent
                    && tabled.CosSignificand == live.CosSignificand && tabled.CosSignExponent == live.CosSignExponent)
            << degrees << " degrees";
    }
}

// The table's bits matching is not enough by itself: the steps also depend on multiplying and
// rounding. This runs both routes over the full 360 by 256 grid of headings and speeds, 92160
// pairs.
TEST(HeadingTable, GivesTheLibrarysStepsAtEverySpeed)
{
    if (!LongDoubleIsX87)
        GTEST_SKIP() << "long double is not the x87 format here";
    for (std::uint32_t degrees = 0; degrees < 360; ++degrees) {
        // The counter is an int because an 8-bit one could never exceed 255, and the loop would
        // not end.
        for (int speed = 0; speed <= 255; ++speed) {
            const Heading live = LibraryHeadingFor(degrees, static_cast<std::uint8_t>(speed));
            const Heading tabled = TabledHeadingFor(degrees, static_cast<std::uint8_t>(speed));
            ASSERT_TRUE(live.StepX == tabled.StepX && live.StepY == tabled.StepY)
                << degrees << " degrees at speed " << speed << ": " << tabled.StepX << ", " << tabled.StepY
                << " instead of " << live.StepX << ", " << live.StepY;
        }
    }
}

// Fills the table to Capacity so that the extremes of each range are actually reached; the exact
// minima and maxima then pin both ends of the ranges and not just that values fall inside them.
TEST(ScatterParticles, StaysInsideTheWallsAndDrawsSpeedsBelowTheMaximum)
{
    auto table = std::make_unique<ParticleTable>();
    table->ParticleRadius = 5;
    table->MaxSpeed = 5;
    // ScatterParticles reads the count to know how many to place, so it is set beforehand, along
    // with the radius and the maximum speed.
    table->ParticleCount = Capacity;
    int placed = 0;
    // The callback receives the number of the particle just placed. Comparing it with a running
    // counter proves the calls come once each, in order from 1.
    table->ScatterParticles(W, H, 42, [&](int i) { EXPECT_EQ(i, ++placed); });
    EXPECT_EQ(placed, Capacity);
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN, minSpeed = 255, maxSpeed = 0;
    for (int i = 1; i <= Capacity; ++i) {
        const TParticle &p = table->Particles(i);
        minX = std::min(minX, p.PosX);
        maxX = std::max(maxX, p.PosX);
        minY = std::min(minY, p.PosY);
        maxY = std::max(maxY, p.PosY);
        minSpeed = std::min(minSpeed, int{p.Speed});
        maxSpeed = std::max(maxSpeed, int{p.Speed});
        // Each step is the speed times a sine or cosine, rounded, so neither can exceed the speed
        // in size, and their sum cannot exceed twice the speed.
        EXPECT_LE(std::abs(p.StepX) + std::abs(p.StepY), 2 * p.Speed);
    }
    // Across, positions are 5 plus a draw below 830, so 5 to 834; down, 5 plus a draw below 558,
    // so 5 to 562. The upper ends stop one pixel short of the wall lines at 835 and 563. Speeds
    // are 1 plus a draw below 4, so MaxSpeed itself, 5, is not reached.
    EXPECT_EQ(minX, 5);
    EXPECT_EQ(maxX, 834);
    EXPECT_EQ(minY, 5);
    EXPECT_EQ(maxY, 562);
    EXPECT_EQ(minSpeed, 1);
    EXPECT_EQ(maxSpeed, 4);
}

TEST(ScatterParticles, DrawsInTheDocumentedOrder)
{
    // Position x, position y, heading, speed: check the first particle by hand.
    auto table = ScatteredTable({.count = 1, .seed = 0});
    // A second generator with the same seed replays the four draws. They must stay in separate
    // statements, because the order of the calls is the very thing being checked.
    Generator random;
    random.Seed(0);
    const std::int32_t x = 5 + static_cast<std::int32_t>(random.Draw(830));
    const std::int32_t y = 5 + static_cast<std::int32_t>(random.Draw(558));
    const std::uint32_t degrees = random.Draw(360);
    const auto speed = static_cast<std::uint8_t>(1 + random.Draw(4));
    const TParticle &p = table->Particles(1);
    EXPECT_EQ(p.PosX, x);
    EXPECT_EQ(p.PosY, y);
    EXPECT_EQ(p.Speed, speed);
    EXPECT_EQ(p.StepX, HeadingFor(degrees, speed).StepX);
    EXPECT_EQ(p.StepY, HeadingFor(degrees, speed).StepY);
    // Equal states show that one particle takes exactly four draws. An extra draw, even an unused
    // one, would shift the records of later particles.
    EXPECT_EQ(table->Random.State(), random.State());
}

TEST(ScatterParticles, AWholeNumberLiteralIsTheSeed)
{
    auto table = std::make_unique<ParticleTable>();
    table->ParticleRadius = 5;
    table->MaxSpeed = 5;
    table->ParticleCount = 20;
    int placed = 0;
    // Passes a plain int where the generator takes an unsigned seed. The call must compile without
    // ambiguity, with or without the callback, and mean the same as the explicit unsigned value
    // below.
    table->ScatterParticles(W, H, 4242, [&](int) { ++placed; });
    EXPECT_EQ(placed, 20);
    const auto expected = ScatteredTable({.count = 20, .seed = std::uint32_t{4242}});
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(table->Particles(i).PosX, expected->Particles(i).PosX);
        EXPECT_EQ(table->Particles(i).StepY, expected->Particles(i).StepY);
    }
    // Scattering again over a filled table, now without a callback, must reseed and use up the
    // same draws as a fresh run, so the state ends where the other table's does.
    table->ScatterParticles(W, H, 4242);
    EXPECT_EQ(table->Random.State(), expected->Random.State());
}

// The speeds behave as if drawn by Range(1, maxSpeed) and then cut to 8 bits. A maximum of 0 gives
// the range from 0 up to but not including 1, so only 0; a maximum of -1 gives -1 and 0, kept as
// 255 and 0.
struct SpeedCase
{
    std::int32_t maxSpeed;
    int lowest, highest; // of the speeds drawn, as kept in 8 bits
    friend void PrintTo(const SpeedCase &c, std::ostream *os) { *os << "MaxSpeed " << c.maxSpeed; }
};

class OddSpeeds : public testing::TestWithParam<SpeedCase>
{};

TEST_P(OddSpeeds, AreNotErrors)
{
    // The count of 3000 is large enough, at this seed, for both ends of an 8-bit range to turn up
    // in the widest cases.
    auto table = ScatteredTable({.maxSpeed = GetParam().maxSpeed, .count = 3000, .seed = 7});
    int lowest = 255, highest = 0;
    for (int i = 1; i <= table->ParticleCount; ++i) {
        lowest = std::min(lowest, int{table->Particles(i).Speed});
        highest = std::max(highest, int{table->Particles(i).Speed});
    }
    EXPECT_EQ(lowest, GetParam().lowest);
    EXPECT_EQ(highest, GetParam().highest);
    // Speeds outside the usual settings must also survive a pass of exchanges and moves; nothing
    // is compared here beyond the pass completing.
    RunPasses(*table, 1);
}

// A maximum of 256 is the largest that needs no cutting: draws run from 1 to 255. With INT_MIN and
// INT_MAX the low 8 bits of the draws take in the whole range from 0 to 255.
INSTANTIATE_TEST_SUITE_P(Speeds, OddSpeeds,
                         testing::Values(SpeedCase{2, 1, 1}, SpeedCase{1, 1, 1}, SpeedCase{0, 0, 0},
                                         SpeedCase{-1, 0, 255}, SpeedCase{256, 1, 255}, SpeedCase{INT_MIN, 0, 255},
                                         SpeedCase{INT_MAX, 0, 255}));

// With a maximum of 0, each particle has steps of zero. Exchanges between close ones then swap
// zeros for zeros, so a position can be compared after ten passes.
TEST(ScatterParticles, SpeedZeroNeverMoves)
{
    auto table = ScatteredTable({.maxSpeed = 0, .count = 50, .seed = 3});
    const TParticle before = table->Particles(17);
    RunPasses(*table, 10);
    EXPECT_EQ(table->Particles(17).PosX, before.PosX);
    EXPECT_EQ(table->Particles(17).PosY, before.PosY);
}

TEST(ScatterParticles, NoCountPlacesNothing)
{
    // A count of zero or below counts as an empty table. INT_MIN is included because negating or
    // subtracting from it would overflow.
    for (std::int32_t count : {0, -1, INT_MIN}) {
        auto table = std::make_unique<ParticleTable>();
        table->ParticleRadius = 5;
        table->ParticleCount = count;
        int placed = 0;
        table->ScatterParticles(W, H, 1, [&](int) { ++placed; });
        EXPECT_EQ(placed, 0);
    }
}

// Places the second particle at an offset from the first. The pair exchanges when the squared
// distance is below (2R + 1) squared: at radius 5 that is 121, so 10 pixels (100) exchange and 11
// pixels (121) do not.
struct DistanceCase
{
    int radius;
    int dx, dy;
    bool exchanges;
    friend void PrintTo(const DistanceCase &c, std::ostream *os)
    {
        *os << "R " << c.radius << " apart (" << c.dx << ", " << c.dy << ")";
    }
};

class Exchange : public testing::TestWithParam<DistanceCase>
{};

TEST_P(Exchange, HappensCloserThanTwiceTheRadiusPlusOne)
{
    const DistanceCase &c = GetParam();
    auto table = tableWith(c.radius, {at(200, 200, 1, 2), at(200 + c.dx, 200 + c.dy, -3, 4)});
    // Only particle 1 takes a turn. Particle 2 can therefore change its step through the exchange
    // but does not move.
    table->AdvanceParticle(1, W, H);
    const TParticle &p = table->Particles(1);
    const TParticle &q = table->Particles(2);
    if (c.exchanges) {
        EXPECT_EQ(p.StepX, -3);
        EXPECT_EQ(p.StepY, 4);
        EXPECT_EQ(q.StepX, 1);
        EXPECT_EQ(q.StepY, 2);
        // The exchange comes before the move within the same turn: particle 1 goes from 200 to 197
        // by the step it has just received, not to 201 by its own.
        EXPECT_EQ(p.PosX, 197);
    } else {
        EXPECT_EQ(p.StepX, 1);
        EXPECT_EQ(q.StepX, -3);
        EXPECT_EQ(p.PosX, 201);
    }
}

// The diagonal cases show that the distance is measured as a circle and not as a square: (8, 8) is
// within 10 pixels on each axis but its square, 128, is over the limit. At radius 1 the limit is
// 9, so (2, 2) with 8 exchanges and (3, 0) with 9 does not.
INSTANTIATE_TEST_SUITE_P(Distances, Exchange,
                         testing::Values(DistanceCase{5, 10, 0, true}, DistanceCase{5, 11, 0, false},
                                         DistanceCase{5, 0, -10, true}, DistanceCase{5, -11, 0, false},
                                         DistanceCase{5, 6, 9, true},  // d^2 = 117
                                         DistanceCase{5, 8, 8, false}, // d^2 = 128
                                         DistanceCase{5, 0, 0, true}, DistanceCase{1, 2, 2, true},
                                         DistanceCase{1, 3, 0, false}, DistanceCase{50, 100, 0, true},
                                         DistanceCase{50, 101, 0, false}));

TEST(AdvanceParticle, ThreeMutuallyCloseParticlesPassTheStepAlongInIndexOrder)
{
    auto table = tableWith(5, {at(300, 300, 1, 0), at(303, 300, 2, 0), at(300, 303, 3, 0)});
    // Particle 1 first swaps with 2, holding 2 and leaving 1 there, then swaps with 3, holding 3
    // and leaving 2 there. Visiting them in another order would leave other steps, which is why
    // each search must report close particles by rising index.
    table->AdvanceParticle(1, W, H);
    EXPECT_EQ(table->Particles(1).StepX, 3);
    EXPECT_EQ(table->Particles(2).StepX, 1);
    EXPECT_EQ(table->Particles(3).StepX, 2);
    EXPECT_EQ(table->Particles(1).PosX, 303);
}

TEST(AdvanceParticle, PairCloseInBothTurnsMovesByTheLaterStepAndKeepsItsOwn)
{
    auto table = tableWith(5, {at(300, 300, 1, 0), at(305, 300, 0, 2)});
    // In turn 1 the steps swap and particle 1 moves by (0, 2) to (300, 302). The two are then 5
    // across and 2 down apart, still close, so turn 2 swaps the steps back and particle 2 also
    // moves by (0, 2). Both have moved alike, yet each ends with the step it began with.
    table->AdvanceParticle(1, W, H);
    table->AdvanceParticle(2, W, H);
    EXPECT_EQ(table->Particles(1).PosX, 300);
    EXPECT_EQ(table->Particles(1).PosY, 302);
    EXPECT_EQ(table->Particles(2).PosX, 305);
    EXPECT_EQ(table->Particles(2).PosY, 302);
    EXPECT_EQ(table->Particles(1).StepX, 1);
    EXPECT_EQ(table->Particles(2).StepY, 2);
}

// A start, and where one turn must leave the particle. The name becomes part of the test's name,
// so it may hold only letters and digits and must be unique within its instantiation.
struct WallCase
{
    const char *name;
    TParticle start;
    int endX, endY, endStepX, endStepY;
    friend void PrintTo(const WallCase &c, std::ostream *os) { *os << c.name; }
};

class Walls : public testing::TestWithParam<WallCase>
{};

// A move that would cross a wall line is cut short at the line, and the step on that axis changes
// sign. The axes are handled independently, so a corner reverses both.
TEST_P(Walls, PassingAWallPutsTheParticleOnItAndReversesThatStep)
{
    const WallCase &c = GetParam();
    auto table = tableWith(5, {c.start});
    table->AdvanceParticle(1, W, H);
    const TParticle &p = table->Particles(1);
    EXPECT_EQ(p.PosX, c.endX);
    EXPECT_EQ(p.PosY, c.endY);
    EXPECT_EQ(p.StepX, c.endStepX);
    EXPECT_EQ(p.StepY, c.endStepY);
}

// In the Right case 834 + 3 = 837 passes 835, so the particle is put at 835 and its step becomes
// -3. In the Top case 5 - 1 = 4 passes 5, so only StepY turns, while x still advances from 100 to
// 101.
INSTANTIATE_TEST_SUITE_P(Cases, Walls,
                         testing::Values(WallCase{"Right", at(834, 100, 3, 0), 835, 100, -3, 0},
                                         WallCase{"Left", at(6, 100, -3, 0), 5, 100, 3, 0},
                                         WallCase{"Bottom", at(100, 561, 0, 4), 100, 563, 0, -4},
                                         WallCase{"Top", at(100, 5, 1, -1), 101, 5, 1, 1},
                                         WallCase{"ExactlyOnTheLineIsNotBounced", at(832, 100, 3, 0), 835, 100, 3, 0},
                                         WallCase{"FastCorner", at(830, 560, 255, 255), 835, 563, -255, -255}),
                         [](const testing::TestParamInfo<WallCase> &row) { return std::string(row.param.name); });

// Landing exactly on each wall line is no bounce: the step keeps its sign.
INSTANTIATE_TEST_SUITE_P(OnTheLine, Walls,
                         testing::Values(WallCase{"Left", at(8, 100, -3, 0), 5, 100, -3, 0},
                                         WallCase{"Top", at(100, 7, 0, -2), 100, 5, 0, -2},
                                         WallCase{"Bottom", at(100, 560, 0, 3), 100, 563, 0, 3},
                                         WallCase{"Corner", at(831, 559, 4, 4), 835, 563, 4, 4}),
                         [](const testing::TestParamInfo<WallCase> &row) { return std::string(row.param.name); });

// The first turn stops at 835 with the step turned to -3, and the second goes to 832. A particle
// lying on the line must not be bounced a second time, or it would stick to the wall.
TEST(AdvanceParticle, BounceFromTheRightWallComesBackNextPass)
{
    auto table = tableWith(5, {at(834, 100, 3, 0)});
    table->AdvanceParticle(1, W, H);
    table->AdvanceParticle(1, W, H);
    EXPECT_EQ(table->Particles(1).PosX, 832);
}

TEST(Fastest, IsThePlainScanWhileTheLiteralPathsAreForced)
{
    // Run with PARTICLESIMS_LITERAL=1 as well as without (brownsim_core_test_literal).
    const char *forced = std::getenv("PARTICLESIMS_LITERAL");
    // The null test must come first, since a string cannot be built from a null pointer. Just the
    // value "1" counts as forcing the scan; another value is treated like an unset variable.
    if (forced != nullptr && std::string(forced) == "1")
        EXPECT_EQ(Fastest(), NeighbourSearch::Scan);
    else
        EXPECT_EQ(Fastest(), Available(NeighbourSearch::Sweep)   ? NeighbourSearch::Sweep
                             : Available(NeighbourSearch::Bands) ? NeighbourSearch::Bands
                                                                 : NeighbourSearch::Lists);
    // A new table starts with the fastest search, so tests that need a particular one, the scan
    // above all, have to set Search themselves.
    EXPECT_EQ(std::make_unique<ParticleTable>()->Search, Fastest());
}

// Every search must find exactly the exchanges the plain scan finds, in the
// same order: two tables differing only in the search must stay identical,
// and the index must agree with the records after every pass.
struct Scene
{
    const char *name;
    int width, height, radius, maxSpeed, count, passes;
    friend void PrintTo(const Scene &s, std::ostream *os) { *os << s.name; }
};

// Compares the positions and steps of the first records. The number is passed in instead of taken
// from ParticleCount because some tests also compare records beyond the current count. The
// assertion ends this helper alone: a caller carries on after a mismatch.
void expectSameTables(const ParticleTable &a, const ParticleTable &b, int records)
{
    for (int i = 1; i <= records; ++i) {
        const TParticle &p = a.Particles(i);
        const TParticle &q = b.Particles(i);
        ASSERT_TRUE(p.PosX == q.PosX && p.PosY == q.PosY && p.StepX == q.StepX && p.StepY == q.StepY) << "record " << i;
    }
}

// The result is used both in messages and inside generated test names, so each string must be
// usable as part of an identifier.
std::string searchName(NeighbourSearch search)
{
    switch (search) {
    case NeighbourSearch::Scan: return "Scan";
    case NeighbourSearch::Lists: return "Lists";
    case NeighbourSearch::Slots: return "Slots";
    case NeighbourSearch::Rows: return "Rows";
    case NeighbourSearch::Bands: return "Bands";
    case NeighbourSearch::Sweep: return "Sweep";
    }
    return "Unknown";
}

// Every search that keeps an index.
const std::vector<NeighbourSearch> IndexSearches = {NeighbourSearch::Lists, NeighbourSearch::Slots,
                                                    NeighbourSearch::Rows, NeighbourSearch::Bands,
                                                    NeighbourSearch::Sweep};

// Pairs a scene with a search. The scan is left out of the searches, as it is the side they are
// compared with.
class GridAgainstScan : public testing::TestWithParam<std::tuple<Scene, NeighbourSearch>>
{};

TEST_P(GridAgainstScan, SameExchangesInTheSameOrder)
{
    const auto &[s, search] = GetParam();
    if (!Available(search))
        GTEST_SKIP() << "this processor cannot run the " << searchName(search) << " search";
    // The last seed is above INT_MAX, so a seed passing through a signed type on the way would be
    // noticed.
    for (std::uint32_t seed : {1u, 77u, 4000000000u}) {
        Scatter settings{.radius = s.radius,
                         .maxSpeed = s.maxSpeed,
                         .count = s.count,
                         .seed = seed,
                         .width = s.width,
                         .height = s.height,
                         .search = search};
        // Both tables are scattered from the same settings apart from the search, so they start
        // with the same records and any later difference comes from the search.
        auto grid = ScatteredTable(settings);
        settings.search = NeighbourSearch::Scan;
        auto scan = ScatteredTable(settings);
        for (int pass = 0; pass < s.passes; ++pass) {
            RunPasses(*grid, 1, s.width, s.height);
            RunPasses(*scan, 1, s.width, s.height);
            // Checked after each pass and not just at the end, so that a failure names the first
            // pass that went wrong. ValidateIndex returns an empty string when the index agrees
            // with the records, and a description of the first disagreement otherwise.
            expectSameTables(*grid, *scan, s.count);
            ASSERT_EQ(grid->ValidateIndex(), "") << "after pass " << pass + 1;
        }
    }
}

// The columns after the name are width, height, radius, maximum speed, count and passes. In the
// Pile scene the room for placing is 11 - 2 * 5 = 1 pixel each way, so the particles all start on
// the point (5, 5). Two scenes use the radius thresholds themselves, so they follow the constants
// if those are tuned.
const Scene Scenes[] = {
    {"Defaults", W, H, 5, 5, 15, 200},
    {"Thousand", W, H, 5, 5, 1000, 40},
    {"Fast", W, H, 5, 256, 1000, 40},
    {"SmallRadius", W, H, 1, 9, 2000, 20},
    {"LargeRadius", W, H, 50, 30, 400, 20},
    {"Dense", 460, 310, 5, 5, 3000, 10}, // the full window's density: about 8 close each
    {"Crowded", 40, 30, 5, 4, 600, 10},  // everyone close to many others
    {"Pile", 11, 11, 5, 3, 300, 5},      // everyone close to everyone
    {"Narrow", 5000, 12, 3, 40, 800, 20},
    {"WiderThanSixteenBits", 9000, 40, 5, 9, 800, 20},
    {"RowsFromTheirRadius", W, H, RowsFromRadius, 5, 3000, 8},
    {"BandsToTheirRadius", W, H, BandsUpToRadius, 5, 3000, 4},
    {"Radius20", W, H, 20, 5, 4000, 3},              // about 100 close each
    {"Radius35", W, H, 35, 5, 3000, 3},              // about 250
    {"Radius50", W, H, 50, 5, 2000, 3},              // about 300, some at the walls
    {"FastAtRadius25", W, H, 25, 256, 1000, 10},     // moves across many cells
    {"CrowdedAtRadius30", 200, 150, 30, 7, 1500, 3}, // most close to most
};

// Combines 17 scenes with 5 searches into 85 tests.
INSTANTIATE_TEST_SUITE_P(Scenes, GridAgainstScan,
                         testing::Combine(testing::ValuesIn(Scenes), testing::ValuesIn(IndexSearches)),
                         [](const testing::TestParamInfo<std::tuple<Scene, NeighbourSearch>> &row) {
                             // Joins the two names, as in PileBands, so that a single combination
                             // can be picked with a test filter.
                             return std::string(std::get<0>(row.param).name) + searchName(std::get<1>(row.param));
                         });

TEST(CloseIndex, ValidateFindsAPositionChangedBehindItsBack)
{
    for (NeighbourSearch search : IndexSearches) {
        if (!Available(search))
            continue;
        SCOPED_TRACE(searchName(search));
        // Asking for a search does not guarantee getting it: the table may fall back to another
        // that suits the radius better. These radii are ones at which each search serves itself,
        // and the assertion after the scatter confirms it.
        const std::int32_t radius = search == NeighbourSearch::Rows ? 12 : search == NeighbourSearch::Sweep ? 20 : 5;
        auto table = ScatteredTable({.radius = radius, .count = 1000, .seed = 4, .search = search});
        ASSERT_EQ(table->Index().Serving(), search);
        ASSERT_EQ(table->ValidateIndex(), "");
        // Shifts the particle by half the width, 420 pixels, wrapping at the edge. That is far
        // more than a cell at these radii, so its cell changes, and the position stays inside the
        // area.
        table->Particles(7).PosX = (table->Particles(7).PosX + W / 2) % W;
        // A band spans the area's width: the particle stays in its band.
        EXPECT_EQ(table->ValidateIndex(), search == NeighbourSearch::Sweep || search == NeighbourSearch::Bands
                                              ? "particle 7's entry holds another position than its record"
                                              : "particle 7 is "
                                                    + std::string(search == NeighbourSearch::Lists ? "listed" : "filed")
                                                    + " in a cell other than its position's");
        // Reindex rebuilds from the records, so the altered position is simply taken as the new
        // truth.
        table->Reindex(W, H);
        EXPECT_EQ(table->ValidateIndex(), "");
    }
}

TEST(CloseIndex, RunScansReportTheCloseEntriesOfTheirRunAlone)
{
    // Every entry here is close to the moving position but one in three,
    // so any entry read outside the run, or skipped inside it, shows.
    if (!Available(NeighbourSearch::Bands))
        GTEST_SKIP() << "this processor cannot run the Bands search";
    // The arrays run on past the entries by RunPadding, and the padding is filled by the same
    // pattern as the rest. Close entries therefore lie beyond the end too, and a scan reporting
    // what it read past its run would be caught.
    constexpr int Entries = 64;
    constexpr std::int32_t X = 300;
    constexpr std::int32_t Y = 200;
    alignas(64) std::array<std::uint32_t, Entries + detail::RunPadding> positions{};
    alignas(64) std::array<std::int32_t, Entries + detail::RunPadding> index{};
    for (int k = 0; k < Entries + detail::RunPadding; ++k) {
        // Close entries are at most 4 across and 6 down from the moving position, a square of 52,
        // well under the 121 of radius 5. Where k % 3 is 2 the offset is 40 across, 1600 squared,
        // and far outside.
        positions[static_cast<std::size_t>(k)] = detail::Packed(X + (k % 3 == 2 ? 40 : k % 5), Y - k % 7);
        index[static_cast<std::size_t>(k)] = 1000 + k;
    }
    const auto limit = static_cast<std::int32_t>(ExchangeLimit(5));
    // The runs cover an empty one, a single entry, one short of 16, 16 from an odd start, 16 from
    // an aligned start, and longer ones. For 1..17 the entries 2, 5, 8, 11 and 14 are far, which
    // leaves 11 to be found, from 1001 to 1016.
    for (const auto &[begin, end] : {std::pair{0, 0}, std::pair{3, 4}, std::pair{0, 15}, std::pair{1, 17},
                                     std::pair{16, 32}, std::pair{5, 38}, std::pair{0, Entries}}) {
        SCOPED_TRACE(std::to_string(begin) + ".." + std::to_string(end));
        std::vector<std::int32_t> expected;
        for (int k = begin; k < end; ++k)
            if (k % 3 != 2)
                expected.push_back(1000 + k);
        std::vector<std::int32_t> found(Entries + detail::RunPadding);
        const int avx2 = detail::ScanRunAvx2(positions.data(), index.data(), begin, end, detail::Packed(X, Y), limit,
                                             -1, found.data(), 0);
        // The scan returns how many it found. Only that many elements are compared; what the
        // buffer holds after them is not looked at.
        EXPECT_EQ(std::vector(found.begin(), found.begin() + avx2), expected);
        // The AVX2 scan has been checked by now, so without AVX-512 the loop goes on to the next
        // run instead of skipping the test.
        if (!detail::SweepKernelAvailable())
            continue;
        const int avx512 = detail::ScanRunAvx512(positions.data(), index.data(), begin, end, detail::Packed(X, Y),
                                                 limit, found.data(), 0);
        EXPECT_EQ(std::vector(found.begin(), found.begin() + avx512), expected);
    }
}

TEST(CloseIndex, SweepReportsTheCloseEntriesInOrderAtEveryLimit)
{
    // Positions scattered about the moving one to a little past the
    // exchange distance, so that distances fall on both sides of each
    // limit, with empty entries and the moving position itself among them;
    // limits from the least to the largest allowed, 16-bit squares and
    // sums beyond 16 bits among them.
    if (!Available(NeighbourSearch::Sweep))
        GTEST_SKIP() << "this processor cannot run the Sweep search";
    constexpr int Entries = 3 * detail::SweepWidth;
    constexpr std::int32_t X = 4000;
    constexpr std::int32_t Y = 4100;
    // A limit of 1 admits nothing but the identical position, whose squared distance is 0. The
    // values 0xFFFF and 0x10000 lie on either side of the largest 16-bit number, where a kernel
    // working in 16-bit lanes has to change its method or saturate.
    for (const std::int32_t limit : {std::int32_t{1}, std::int32_t{ExchangeLimit(5)}, std::int32_t{ExchangeLimit(50)},
                                     std::int32_t{0xFFFF}, std::int32_t{0x10000}, std::int32_t{ExchangeLimit(300)},
                                     static_cast<std::int32_t>(ExchangeLimit(detail::SlotRange - 1))}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        // Offsets reach a little past the square root of the limit so that both outcomes occur.
        // The cap of 4000 keeps X - spread and Y - spread from going negative, as packed
        // coordinates are unsigned 16-bit halves.
        const int spread = std::min(static_cast<int>(std::sqrt(static_cast<double>(limit))) + 2, 4000);
        Generator random;
        // Seeding from the limit gives each case its own positions while keeping them the same
        // from run to run.
        random.Seed(static_cast<std::uint32_t>(limit));
        alignas(64) std::array<std::uint32_t, Entries> positions{};
        std::vector<std::uint16_t> expected;
        for (int k = 0; k < Entries; ++k) {
            const std::uint32_t at = k % 11 == 10  ? detail::EmptySlot
                                     : k % 13 == 0 ? detail::Packed(X, Y)
                                                   : detail::Packed(X + random.Range(-spread, spread + 1),
                                                                    Y + random.Range(-spread, spread + 1));
            positions[static_cast<std::size_t>(k)] = at;
            // The expected answer is worked out from the packed value, with x in the low 16 bits
            // and y in the high 16. It thus does not matter which of the two Range calls above was
            // evaluated first, and empty entries go through the same test as the others.
            if (Exchanges(X, Y, at & 0xFFFFu, at >> 16, limit))
                expected.push_back(static_cast<std::uint16_t>(k + 1));
        }
        std::vector<std::uint16_t> found(Entries + detail::SweepWidth);
        const int count = detail::SweepAvx512(positions.data(), Entries, detail::Packed(X, Y), limit, found.data());
        EXPECT_EQ(std::vector(found.begin(), found.begin() + count), expected);
    }
}

TEST(GridAgainstScan, NestedRunLeavesRecordsBeyondASmallerCount)
{
    // An outer run of 1000 is interrupted after 400 particles by a new run of
    // 300 with another radius; the outer pass then advances records 401..1000
    // as they stand, while neighbours come from the current 300 only. At
    // radii 5 and 8 the bands serve, at 20 and 30 the sweep (without
    // AVX-512, the rows).
    for (const auto &[outer, inner] : {std::pair{5, 8}, std::pair{20, 30}}) {
        SCOPED_TRACE(outer);
        auto grid = std::make_unique<ParticleTable>();
        auto scan = std::make_unique<ParticleTable>();
        scan->Search = NeighbourSearch::Scan;
        // Both tables go through exactly the same script, one after the other; the comparison
        // comes when both are done. The grid keeps the default search, which is the fastest one
        // for this processor.
        for (ParticleTable *t : {grid.get(), scan.get()}) {
            t->ParticleRadius = outer;
            t->MaxSpeed = 6;
            t->ParticleCount = 1000;
            t->ScatterParticles(W, H, 99);
            for (int i = 1; i <= 400; ++i)
                t->AdvanceParticle(i, W, H);
            // The nested run changes the radius and count in place, and they stay changed when the
            // outer pass resumes at 401. Those turns therefore use the inner radius.
            t->ParticleRadius = inner;
            t->ParticleCount = 300;
            t->ScatterParticles(W, H, 5);
            for (int pass = 0; pass < 3; ++pass)
                for (int i = 1; i <= 300; ++i)
                    t->AdvanceParticle(i, W, H);
            for (int i = 401; i <= 1000; ++i)
                t->AdvanceParticle(i, W, H);
            // Three further passes show that turns taken by records beyond the count have left the
            // index right for the 300 it covers.
            for (int pass = 0; pass < 3; ++pass)
                for (int i = 1; i <= 300; ++i)
                    t->AdvanceParticle(i, W, H);
        }
        expectSameTables(*grid, *scan, 1000);

        // A larger count set without scattering takes the leftovers back in.
        grid->ParticleCount = scan->ParticleCount = 1000;
        // No Reindex comes between the new count and these turns, so the table has to notice the
        // change by itself and bring records 301 to 1000 back into its index.
        for (int i = 1; i <= 1000; ++i) {
            grid->AdvanceParticle(i, W, H);
            scan->AdvanceParticle(i, W, H);
        }
        expectSameTables(*grid, *scan, 1000);
    }
}

TEST(GridAgainstScan, ARecordBeyondTheCountOutsideTheSlotsStillExchanges)
{
    // Left past the slots' range by a run on a wider area, a record beyond
    // the count is searched for in plain integers: it must still find the
    // particle 9 pixels away at the edge of an area the slots, the bands'
    // array or the sweep's packed positions hold.
    constexpr int Width = detail::SlotRange - 1;
    for (const auto &[search, radius] : {std::pair{NeighbourSearch::Slots, 5}, std::pair{NeighbourSearch::Bands, 5},
                                         std::pair{NeighbourSearch::Sweep, 20}}) {
        SCOPED_TRACE(searchName(search));
        auto grid =
            ScatteredTable({.radius = radius, .count = 300, .seed = 5, .width = Width, .height = 40, .search = search});
        // Particle 1 is put 9 pixels from record 301, and 81 is below the limit of 121 at radius
        // 5. Being the lowest number, it is the first to exchange with 301, so it receives the
        // step of -3 whatever other particles are near.
        grid->Particles(1) = at(Width - 5, 20, 0, 0);
        grid->Particles(301) = at(Width + 4, 20, -3, 1);
        grid->Reindex(Width, 40);
        // Written as an equality so that it holds on each processor: the requested search serves
        // exactly when it is available, and a fallback is expected otherwise.
        ASSERT_EQ(grid->Index().Serving() == search, Available(search));
        auto scan = std::make_unique<ParticleTable>(*grid);
        scan->Search = NeighbourSearch::Scan;
        for (ParticleTable *t : {grid.get(), scan.get()})
            t->AdvanceParticle(301, Width, 40);
        EXPECT_EQ(grid->Particles(1).StepX, -3); // the exchange happened
        expectSameTables(*grid, *scan, 301);
    }
}

// An area and radius, with whether the slots are expected to serve there. The limits shown by the
// cases are a lowest radius, sides below SlotRange, and a radius no larger than a side.
struct ServeCase
{
    const char *name;
    int width, height, radius;
    bool slots; // where the processor has AVX2
    friend void PrintTo(const ServeCase &c, std::ostream *os) { *os << c.name; }
};

class SlotRule : public testing::TestWithParam<ServeCase>
{};

// Checks the rule twice: through the predicate SlotsServe, and through what a real table ends up
// using. The two could drift apart if the table decided on its own.
TEST_P(SlotRule, DecidesWhatServesATableAskingForSlots)
{
    const ServeCase &c = GetParam();
    const bool slots = c.slots && Available(NeighbourSearch::Slots);
    EXPECT_EQ(SlotsServe(c.width, c.height, c.radius), slots);
    auto table = ScatteredTable(
        {.radius = c.radius, .count = 800, .width = c.width, .height = c.height, .search = NeighbourSearch::Slots});
    EXPECT_EQ(table->Index().Serving(), slots ? NeighbourSearch::Slots : NeighbourSearch::Lists);
}

INSTANTIATE_TEST_SUITE_P(Areas, SlotRule,
                         testing::Values(ServeCase{"WindowRadius1", W, H, 1, false},
                                         ServeCase{"WindowRadius3", W, H, 3, false},
                                         ServeCase{"WindowRadius4", W, H, 4, true},
                                         ServeCase{"WindowRadius50", W, H, 50, true},
                                         ServeCase{"JustNarrowEnough", detail::SlotRange - 1, 40, 5, true},
                                         ServeCase{"TooWide", detail::SlotRange, 40, 5, false},
                                         ServeCase{"TooTall", 40, detail::SlotRange, 5, false},
                                         ServeCase{"RadiusAboveASide", 40, 30, 31, false}),
                         [](const testing::TestParamInfo<ServeCase> &row) { return std::string(row.param.name); });

// Here a request can end in three ways, so the case names the search expected instead of a yes or
// no.
struct RowsCase
{
    const char *name;
    int width, height, radius;
    NeighbourSearch serving; // where the processor has AVX2
    friend void PrintTo(const RowsCase &c, std::ostream *os) { *os << c.name; }
};

class RowsRule : public testing::TestWithParam<RowsCase>
{};

TEST_P(RowsRule, DecidesWhatServesATableAskingForRows)
{
    const RowsCase &c = GetParam();
    // Without AVX2 none of the vector searches can run, and the lists take over whatever the case
    // says.
    const NeighbourSearch serving = Available(NeighbourSearch::Rows) ? c.serving : NeighbourSearch::Lists;
    EXPECT_EQ(RowsServe(c.width, c.height, c.radius), serving == NeighbourSearch::Rows);
    auto table = ScatteredTable(
        {.radius = c.radius, .count = 800, .width = c.width, .height = c.height, .search = NeighbourSearch::Rows});
    EXPECT_EQ(table->Index().Serving(), serving);
    EXPECT_EQ(table->ValidateIndex(), "");
}

// Just below RowsFromRadius the request falls to the slots, but at radius 3 even those do not
// serve and the lists do. Areas too wide, or with a radius above a side, also go to the lists.
INSTANTIATE_TEST_SUITE_P(
    Areas, RowsRule,
    testing::Values(RowsCase{"WindowRadius3", W, H, 3, NeighbourSearch::Lists},
                    RowsCase{"WindowBelowTheRowsRadius", W, H, RowsFromRadius - 1, NeighbourSearch::Slots},
                    RowsCase{"WindowAtTheRowsRadius", W, H, RowsFromRadius, NeighbourSearch::Rows},
                    RowsCase{"WindowRadius50", W, H, 50, NeighbourSearch::Rows},
                    RowsCase{"JustNarrowEnough", detail::SlotRange - 1, 40, 20, NeighbourSearch::Rows},
                    RowsCase{"TooWide", detail::SlotRange, 40, 20, NeighbourSearch::Lists},
                    RowsCase{"RadiusAboveASide", 40, 30, 31, NeighbourSearch::Lists}),
    [](const testing::TestParamInfo<RowsCase> &row) { return std::string(row.param.name); });

// Adds the particle count, because the choice between the sweep and the bands depends on how many
// particles there are as well as on the radius.
struct SweepCase
{
    const char *name;
    int width, height, radius, count;
    NeighbourSearch serving; // where the processor has AVX-512
    friend void PrintTo(const SweepCase &c, std::ostream *os) { *os << c.name; }
};

class SweepRule : public testing::TestWithParam<SweepCase>
{};

TEST_P(SweepRule, DecidesWhatServesATableAskingForTheSweep)
{
    const SweepCase &c = GetParam();
    // The case holds for AVX-512 and is adjusted downwards for lesser processors. Without the
    // sweep, cases naming it or the bands are decided anew, bands first, then rows, then slots;
    // bands are included because their largest radius differs between AVX2 and AVX-512. The
    // predicates used are pinned by their own tests.
    NeighbourSearch serving = c.serving;
    if (!Available(NeighbourSearch::Sweep) && (serving == NeighbourSearch::Sweep || serving == NeighbourSearch::Bands))
        serving = BandsServe(c.width, c.height, c.radius, c.count) ? NeighbourSearch::Bands
                  : RowsServe(c.width, c.height, c.radius)         ? NeighbourSearch::Rows
                                                                   : NeighbourSearch::Slots;
    // Must come after the adjustment above, since it overrides its result: with no AVX2 only the
    // lists remain.
    if (!Available(NeighbourSearch::Rows))
        serving = NeighbourSearch::Lists;
    EXPECT_EQ(SweepServes(c.width, c.height, c.radius, c.count), serving == NeighbourSearch::Sweep);
    auto table = ScatteredTable(
        {.radius = c.radius, .count = c.count, .width = c.width, .height = c.height, .search = NeighbourSearch::Sweep});
    EXPECT_EQ(table->Index().Serving(), serving);
    EXPECT_EQ(table->ValidateIndex(), "");
}

// The largest count at which the sweep already serves from RowsFromRadius, and the next one up,
// for which it serves only from SweepFromRadius.
constexpr int FewForTheSweep = SweepFromRowsRadiusUpTo;
constexpr int ManyForTheSweep = SweepFromRowsRadiusUpTo + 1;

// The pairs of cases differ by one in radius or in count around each threshold, so an off-by-one
// in a comparison fails exactly one side. FullTableRadius5 goes to the slots because a crowded
// table within their range of radii is kept for them.
INSTANTIATE_TEST_SUITE_P(
    Areas, SweepRule,
    testing::Values(
        SweepCase{"WindowRadius3", W, H, 3, 800, NeighbourSearch::Bands},
        SweepCase{"WindowRadius5", W, H, 5, 800, NeighbourSearch::Bands},
        SweepCase{"FullTableRadius5", W, H, 5, Capacity, NeighbourSearch::Slots},
        SweepCase{"FewBelowTheRowsRadius", W, H, RowsFromRadius - 1, FewForTheSweep, NeighbourSearch::Bands},
        SweepCase{"FewAtTheRowsRadius", W, H, RowsFromRadius, FewForTheSweep, NeighbourSearch::Sweep},
        SweepCase{"ManyAtTheRowsRadius", W, H, RowsFromRadius, ManyForTheSweep, NeighbourSearch::Bands},
        SweepCase{"ManyBelowTheSweepRadius", W, H, SweepFromRadius - 1, ManyForTheSweep, NeighbourSearch::Bands},
        SweepCase{"ManyAtTheSweepRadius", W, H, SweepFromRadius, ManyForTheSweep, NeighbourSearch::Sweep},
        SweepCase{"FullTableRadius50", W, H, 50, Capacity, NeighbourSearch::Sweep},
        SweepCase{"JustNarrowEnough", detail::SlotRange - 1, 40, 20, 800, NeighbourSearch::Sweep},
        SweepCase{"TooWide", detail::SlotRange, 40, 20, 800, NeighbourSearch::Lists},
        SweepCase{"RadiusAboveASide", 40, 30, 31, 800, NeighbourSearch::Lists}),
    [](const testing::TestParamInfo<SweepCase> &row) { return std::string(row.param.name); });

// Carries two expectations, as the bands give way to the rows at a smaller radius when just AVX2
// is present.
struct BandsCase
{
    const char *name;
    int width, height, radius, count;
    NeighbourSearch serving;     // where the processor has AVX-512
    NeighbourSearch servingAvx2; // where it has AVX2 only
    friend void PrintTo(const BandsCase &c, std::ostream *os) { *os << c.name; }
};

class BandsRule : public testing::TestWithParam<BandsCase>
{};

TEST_P(BandsRule, DecidesWhatServesATableAskingForBands)
{
    const BandsCase &c = GetParam();
    // A processor with the sweep has AVX-512 and uses the first column, one with the bands alone
    // uses the second, and one with neither is served by the lists.
    const NeighbourSearch serving = Available(NeighbourSearch::Sweep)   ? c.serving
                                    : Available(NeighbourSearch::Bands) ? c.servingAvx2
                                                                        : NeighbourSearch::Lists;
    EXPECT_EQ(BandsServe(c.width, c.height, c.radius, c.count), serving == NeighbourSearch::Bands);
    auto table = ScatteredTable(
        {.radius = c.radius, .count = c.count, .width = c.width, .height = c.height, .search = NeighbourSearch::Bands});
    EXPECT_EQ(table->Index().Serving(), serving);
    EXPECT_EQ(table->ValidateIndex(), "");
}

// Shortens the table below, where this value fills most of two columns.
constexpr auto BandsServing = NeighbourSearch::Bands;

// The slots keep a request for bands when the radius lies from SlotsKeepFromRadius to
// SlotsKeepUpToRadius, both included, and the count is above SlotsKeepAbove. At exactly that count
// the bands serve. Past their own largest radius the bands hand over to the rows.
INSTANTIATE_TEST_SUITE_P(
    Areas, BandsRule,
    testing::Values(
        BandsCase{"WindowRadius0", W, H, 0, 800, BandsServing, BandsServing},
        BandsCase{"FullTableRadius1", W, H, 1, Capacity, BandsServing, BandsServing},
        BandsCase{"FullTableBelowTheSlotsBest", W, H, SlotsKeepFromRadius - 1, Capacity, BandsServing, BandsServing},
        BandsCase{"SlotsBestFromItsRadius", W, H, SlotsKeepFromRadius, SlotsKeepAbove + 1, NeighbourSearch::Slots,
                  NeighbourSearch::Slots},
        BandsCase{"SlotsBestToItsRadius", W, H, SlotsKeepUpToRadius, SlotsKeepAbove + 1, NeighbourSearch::Slots,
                  NeighbourSearch::Slots},
        BandsCase{"SlotsBestNotAtItsCount", W, H, SlotsKeepFromRadius, SlotsKeepAbove, BandsServing, BandsServing},
        BandsCase{"FullTableAboveTheSlotsBest", W, H, SlotsKeepUpToRadius + 1, Capacity, BandsServing, BandsServing},
        BandsCase{"AtTheirRadiusWithAvx2", W, H, BandsUpToRadiusAvx2, 800, BandsServing, BandsServing},
        BandsCase{"AboveTheirRadiusWithAvx2", W, H, BandsUpToRadiusAvx2 + 1, 800, BandsServing, NeighbourSearch::Rows},
        BandsCase{"AtTheirRadius", W, H, BandsUpToRadius, 800, BandsServing, NeighbourSearch::Rows},
        BandsCase{"AboveTheirRadius", W, H, BandsUpToRadius + 1, 800, NeighbourSearch::Rows, NeighbourSearch::Rows},
        BandsCase{"JustNarrowEnough", detail::SlotRange - 1, 40, 5, 800, BandsServing, BandsServing},
        BandsCase{"TooWide", detail::SlotRange, 40, 5, 800, NeighbourSearch::Lists, NeighbourSearch::Lists},
        BandsCase{"RadiusAboveASide", 40, 30, 31, 800, NeighbourSearch::Lists, NeighbourSearch::Lists}),
    [](const testing::TestParamInfo<BandsCase> &row) { return std::string(row.param.name); });

TEST(GridAgainstScan, ACloseSetFoundAheadIsDroppedByAnyChangeBeforeItsTurn)
{
    // Particle 3 sits on particle 2, with a step that takes it well away.
    // After particle 1's turn the grid knows 2's close set; each change below
    // comes before 2's turn and alters that set.
    const struct
    {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing: W and H are
        // constants at namespace scope.
        void (*change)(ParticleTable &);
    } changes[] = {
        {"another particle moves", [](ParticleTable &t) { t.AdvanceParticle(3, W, H); }},
        {"a record is moved and reindexed",
         [](ParticleTable &t) {
             t.Particles(3).PosX += 60;
             // Changing a record directly is allowed only together with Reindex. The radius and
             // count changes below have no such call, so the table must detect those itself.
             t.Reindex(W, H);
         }},
        {"the radius grows", [](ParticleTable &t) { t.ParticleRadius = 40; }},
        {"the count shrinks", [](ParticleTable &t) { t.ParticleCount = 2; }},
        {"a new scatter", [](ParticleTable &t) { t.ScatterParticles(W, H, 3); }},
    };
    // The searches that find the next particle's close set ahead.
    for (const auto &[search, radius] : {std::pair{NeighbourSearch::Slots, 5}, std::pair{NeighbourSearch::Bands, 5},
                                         std::pair{NeighbourSearch::Rows, 20}}) {
        for (const auto &change : changes) {
            SCOPED_TRACE(change.name);
            SCOPED_TRACE(searchName(search));
            auto grid = ScatteredTable({.radius = radius, .count = 1000, .seed = 21, .search = search});
            // Placing 3 exactly on 2 guarantees that 2's close set is not empty, so a stale set
            // used after the change would lead to a wrong exchange.
            grid->Particles(3) = at(grid->Particles(2).PosX, grid->Particles(2).PosY, 60, 0);
            grid->Reindex(W, H);
            // The copy is taken before the first turn, so both tables start from the same records
            // and differ only in the search.
            auto scan = std::make_unique<ParticleTable>(*grid);
            scan->Search = NeighbourSearch::Scan;
            for (ParticleTable *t : {grid.get(), scan.get()}) {
                t->AdvanceParticle(1, W, H);
                // Made after turn 1, when the next set may already have been found, and before
                // turn 2, which would use it. The loop then reads the count afresh, so after the
                // shrink it covers particle 2 alone.
                change.change(*t);
                for (int i = 2; i <= t->ParticleCount; ++i)
                    t->AdvanceParticle(i, W, H);
            }
            expectSameTables(*grid, *scan, 1000);
        }
    }
}

// Cells of the window's area, 2R + 1 pixels wide, holding more particles than
// a cell has slots.
int crowdedCellsOf(const ParticleTable &t)
{
    const int size = 2 * t.ParticleRadius + 1;
    std::map<std::pair<int, int>, int> cells;
    for (int i = 1; i <= t.ParticleCount; ++i)
        ++cells[{std::min(t.Particles(i).PosX, W - 1) / size, std::min(t.Particles(i).PosY, H - 1) / size}];
    return static_cast<int>(
        std::ranges::count_if(cells, [](const auto &cell) { return cell.second > detail::CellSlots; }));
}

// Holds a grid served by the slots and a scan to compare it with. A test fills the grid's records,
// calls startScan once, and then runs passes on both through expectPassesAlike.
class Overflow : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so the bodies need no check of
        // their own.
        if (!Available(NeighbourSearch::Slots))
            GTEST_SKIP() << "this processor has no AVX2: the lists always serve";
        grid->ParticleRadius = 5;
        grid->Search = NeighbourSearch::Slots;
    }
    // Copies the grid's table into the scan's once it is set up.
    void startScan()
    {
        // Must precede the copy, because the test has just written records directly and the copy
        // should start from an index that matches them.
        grid->Reindex(W, H);
        *scan = *grid;
        scan->Search = NeighbourSearch::Scan;
    }
    void expectPassesAlike(int passes)
    {
        for (int pass = 0; pass < passes; ++pass) {
            RunPasses(*grid, 1);
            RunPasses(*scan, 1);
            expectSameTables(*grid, *scan, grid->ParticleCount);
            // A crowded cell must be dealt with by the slots themselves: falling back to the lists
            // would still give the right exchanges but would miss what is being tested.
            EXPECT_EQ(grid->Index().Serving(), NeighbourSearch::Slots);
            EXPECT_EQ(grid->Index().CrowdedCells(), crowdedCellsOf(*grid)) << "after pass " << pass + 1;
            EXPECT_EQ(grid->ValidateIndex(), "") << "after pass " << pass + 1;
        }
    }
    std::unique_ptr<ParticleTable> grid = std::make_unique<ParticleTable>();
    std::unique_ptr<ParticleTable> scan = std::make_unique<ParticleTable>();
};

TEST_F(Overflow, FillsAsACellCrowdsAndDrainsAsItSpreads)
{
    // Two more particles than a cell has slots, in a column 12 pixels apart
    // (no two close), each stepping onto the same point in one pass. They
    // bounce off the top wall together, then spread out down the area.
    for (int k = 1; k <= detail::CellSlots + 2; ++k)
        grid->Particles(++grid->ParticleCount) = at(60, 60 + 12 * k, 0, -12 * k);
    startScan();
    // The starting points lie 12 apart and cells are 11 tall, so no two particles share a cell
    // yet.
    ASSERT_EQ(grid->Index().CrowdedCells(), 0);
    expectPassesAlike(1);
    EXPECT_EQ(grid->Particles(grid->ParticleCount).PosY, 60);
    EXPECT_EQ(grid->Index().CrowdedCells(), 1);
    expectPassesAlike(20);
    // A tally that only ever grew would pass the check after the first pass; this one shows that
    // it also falls again as the cell empties.
    EXPECT_EQ(grid->Index().CrowdedCells(), 0);
}

TEST_F(Overflow, WaitingParticlesTakeTheSlotsOfThoseLeaving)
{
    // Two more than a cell holds, on one point; the first two leave in the
    // first pass (each takes the step of the last close one: particle 10's,
    // then the one particle 9's has been passed down to), the rest stay.
    for (int k = 1; k <= detail::CellSlots + 2; ++k)
        grid->Particles(++grid->ParticleCount) = at(60, 60, 0, 0);
    // Only the last two particles have a step. Since a turn passes steps along by index, these are
    // the ones that reach particles 1 and 2.
    grid->Particles(grid->ParticleCount).StepY = 30;
    grid->Particles(grid->ParticleCount - 1).StepY = -30;
    startScan();
    ASSERT_EQ(grid->Index().CrowdedCells(), 1);
    expectPassesAlike(1);
    // Turn 1 ends with the swap with the last particle, so particle 1 takes 30 and moves from 60
    // to 90, while the last one is left with -30. In turn 2 particle 2 takes that and moves to 30.
    EXPECT_EQ(grid->Particles(1).PosY, 90);
    EXPECT_EQ(grid->Particles(2).PosY, 30);
    // Exactly CellSlots particles are left on the point, and a cell counts as crowded only above
    // that number.
    EXPECT_EQ(grid->Index().CrowdedCells(), 0);
    expectPassesAlike(5);
}

TEST(AdvanceParticle, AllocatesNothingDuringPasses)
{
    auto table = ScatteredTable({.count = Capacity, .seed = 8});
    // Read after the table is built, since building it allocates. The passes must then run in the
    // memory the table already has, even at full Capacity.
    const long before = AllocationCount();
    RunPasses(*table, 3);
    EXPECT_EQ(AllocationCount(), before);
}

} // namespace
} // namespace brownsim

namespace brownsim {
namespace {

// Multi-pass runs pinned to hashes of positions and steps that the plain scan
// computed once at these seeds; every search must keep to them.
struct TrajectoryCase
{
    const char *name;
    Scatter scatter;
    int passes;
    std::uint64_t hash;
    friend void PrintTo(const TrajectoryCase &c, std::ostream *os) { *os << c.name; }
};

// Feeds positions and steps in record order, so two particles trading places changes the hash.
// Converting to unsigned gives negative steps a fixed 32-bit pattern.
std::uint64_t tableHash(const ParticleTable &table)
{
    TestHash hash;
    for (int i = 1; i <= table.ParticleCount; ++i) {
        const TParticle &p = table.Particles(i);
        for (std::int32_t v : {p.PosX, p.PosY, p.StepX, p.StepY})
            hash.Add(static_cast<std::uint32_t>(v));
    }
    return hash.Value();
}

class Trajectories : public testing::TestWithParam<std::tuple<TrajectoryCase, NeighbourSearch>>
{};

TEST_P(Trajectories, MatchTheHashesOfThePlainScan)
{
    const auto &[c, search] = GetParam();
    if (!Available(search))
        GTEST_SKIP() << "this processor cannot run the " << searchName(search) << " search";
    Scatter s = c.scatter;
    // The search stored in the case is replaced by the one under test; the seed, area and count
    // stay, so one hash serves for all six searches.
    s.search = search;
    auto table = ScatteredTable(s);
    RunPasses(*table, c.passes, s.width, s.height);
    // On failure the actual hash is printed in hexadecimal, the form used in the table below.
    EXPECT_EQ(tableHash(*table), c.hash) << std::hex << tableHash(*table);
}

// Four runs by six searches, the plain scan included, give 24 tests. The maximum speed of -40
// draws from -40 to 0, which 8 bits keep as 216 to 255 and 0, so most particles there cross a
// large part of the small area in one move.
INSTANTIATE_TEST_SUITE_P(
    Runs, Trajectories,
    testing::Combine(
        testing::Values(
            TrajectoryCase{"Defaults", Scatter{}, 2000, 0xbdaa7f369692d270ull},
            TrajectoryCase{"Crowded", Scatter{.count = 3000, .seed = 7}, 60, 0x13b68f28da0c1ce1ull},
            TrajectoryCase{"FullTable", Scatter{.count = Capacity, .seed = 20261225u}, 4, 0x8a8a3ca35061fdf8ull},
            TrajectoryCase{
                "FastLargeOnASmallArea",
                Scatter{.radius = 12, .maxSpeed = -40, .count = 400, .seed = 99, .width = 300, .height = 200}, 300,
                0xc935b8223a1f30c3ull}),
        testing::Values(NeighbourSearch::Scan, NeighbourSearch::Lists, NeighbourSearch::Slots, NeighbourSearch::Rows,
                        NeighbourSearch::Bands, NeighbourSearch::Sweep)),
    [](const testing::TestParamInfo<std::tuple<TrajectoryCase, NeighbourSearch>> &row) {
        return std::string(std::get<0>(row.param).name) + "_" + searchName(std::get<1>(row.param));
    });

} // namespace
} // namespace brownsim
