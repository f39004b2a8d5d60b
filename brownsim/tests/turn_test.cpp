/*
 * Pins down a single particle's turn, AdvanceParticle, on small hand-placed tables with known
 * steps. The expected numbers fix the order within a turn: the particle first swaps steps with its
 * close neighbours, then moves by the step it now holds, and last is put back on a wall it has
 * passed with that step component reversed. Parameterised rows cover the distance limit and the
 * walls, and single tests cover turns that build on one another. The last test checks that whole
 * passes allocate no memory.
 */
#include "brownsim/tests/tabletesting.h"
#include "common/testsupport/core/allocationcounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace brownsim {
namespace {

using namespace testing_support;

struct DistanceCase
{
    int radius;
    // Offset of the second particle from the first, which stands at (200, 200).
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
    auto table = TableWith(c.radius, {At(200, 200, 1, 2), At(200 + c.dx, 200 + c.dy, -3, 4)});
    // One turn only: a second turn, for particle 2, would swap a close pair's steps back and hide
    // the exchange.
    table->AdvanceParticle(1, W, H);
    const TParticle &p = table->Particles(1);
    const TParticle &q = table->Particles(2);
    if (c.exchanges) {
        EXPECT_EQ(p.StepX, -3);
        EXPECT_EQ(p.StepY, 4);
        EXPECT_EQ(q.StepX, 1);
        EXPECT_EQ(q.StepY, 2);
        // The move uses the step just received: 200 - 3 = 197, against 200 + 1 = 201 without an
        // exchange.
        EXPECT_EQ(p.PosX, 197);
    } else {
        EXPECT_EQ(p.StepX, 1);
        EXPECT_EQ(q.StepX, -3);
        EXPECT_EQ(p.PosX, 201);
    }
}

// The limit is strict and on the straight-line distance: at radius 5, d^2 must be below 11^2 =
// 121, so 117 exchanges and 128 does not. At radius 1 the limit is 9, so (2, 2) with 8 exchanges
// and (3, 0) with 9 does not. Coincident centres exchange too.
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
    // Particle 1 swaps with 2 and holds 2, then swaps with 3 and holds 3, leaving 1 with particle
    // 2 and 2 with particle 3. It moves once, after both swaps: 300 + 3 = 303.
    auto table = TableWith(5, {At(300, 300, 1, 0), At(303, 300, 2, 0), At(300, 303, 3, 0)});
    table->AdvanceParticle(1, W, H);
    EXPECT_EQ(table->Particles(1).StepX, 3);
    EXPECT_EQ(table->Particles(2).StepX, 1);
    EXPECT_EQ(table->Particles(3).StepX, 2);
    EXPECT_EQ(table->Particles(1).PosX, 303);
}

TEST(AdvanceParticle, PairCloseInBothTurnsMovesByTheLaterStepAndKeepsItsOwn)
{
    auto table = TableWith(5, {At(300, 300, 1, 0), At(305, 300, 0, 2)});
    table->AdvanceParticle(1, W, H);
    // The first turn gave particle 1 the step (0, 2) and took it to (300, 302), still close. This
    // turn swaps the steps back before particle 2 moves, so both have moved by (0, 2).
    table->AdvanceParticle(2, W, H);
    EXPECT_EQ(table->Particles(1).PosX, 300);
    EXPECT_EQ(table->Particles(1).PosY, 302);
    EXPECT_EQ(table->Particles(2).PosX, 305);
    EXPECT_EQ(table->Particles(2).PosY, 302);
    EXPECT_EQ(table->Particles(1).StepX, 1);
    EXPECT_EQ(table->Particles(2).StepY, 2);
}

struct WallCase
{
    const char *name;
    TParticle start;
    int endX, endY, endStepX, endStepY;
    friend void PrintTo(const WallCase &c, std::ostream *os) { *os << c.name; }
};

class Walls : public testing::TestWithParam<WallCase>
{};

TEST_P(Walls, PassingAWallPutsTheParticleOnItAndReversesThatStep)
{
    const WallCase &c = GetParam();
    auto table = TableWith(5, {c.start});
    table->AdvanceParticle(1, W, H);
    const TParticle &p = table->Particles(1);
    EXPECT_EQ(p.PosX, c.endX);
    EXPECT_EQ(p.PosY, c.endY);
    EXPECT_EQ(p.StepX, c.endStepX);
    EXPECT_EQ(p.StepY, c.endStepY);
}

// Centres stay a radius inside the area: x from 5 to 840 - 5 = 835, y from 5 to 568 - 5 = 563.
// "Right" reaches 834 + 3 = 837, so it ends on 835 with step -3.
INSTANTIATE_TEST_SUITE_P(Cases, Walls,
                         testing::Values(WallCase{"Right", At(834, 100, 3, 0), 835, 100, -3, 0},
                                         WallCase{"Left", At(6, 100, -3, 0), 5, 100, 3, 0},
                                         WallCase{"Bottom", At(100, 561, 0, 4), 100, 563, 0, -4},
                                         WallCase{"Top", At(100, 5, 1, -1), 101, 5, 1, 1},
                                         WallCase{"ExactlyOnTheLineIsNotBounced", At(832, 100, 3, 0), 835, 100, 3, 0},
                                         WallCase{"FastCorner", At(830, 560, 255, 255), 835, 563, -255, -255}),
                         [](const testing::TestParamInfo<WallCase> &row) { return std::string(row.param.name); });

// Landing exactly on each wall line is no bounce: the step keeps its sign.
INSTANTIATE_TEST_SUITE_P(OnTheLine, Walls,
                         testing::Values(WallCase{"Left", At(8, 100, -3, 0), 5, 100, -3, 0},
                                         WallCase{"Top", At(100, 7, 0, -2), 100, 5, 0, -2},
                                         WallCase{"Bottom", At(100, 560, 0, 3), 100, 563, 0, 3},
                                         WallCase{"Corner", At(831, 559, 4, 4), 835, 563, 4, 4}),
                         [](const testing::TestParamInfo<WallCase> &row) { return std::string(row.param.name); });

TEST(AdvanceParticle, BounceFromTheRightWallComesBackNextPass)
{
    auto table = TableWith(5, {At(834, 100, 3, 0)});
    table->AdvanceParticle(1, W, H);
    // The first turn ends on 835 with step -3, so this one reaches 832.
    table->AdvanceParticle(1, W, H);
    EXPECT_EQ(table->Particles(1).PosX, 832);
}

TEST(AdvanceParticle, AllocatesNothingDuringPasses)
{
    auto table = ScatteredTable({.count = Capacity, .seed = 8});
    // Counted after the table is built, so only allocations made by the passes can change it.
    const long before = AllocationCount();
    RunPasses(*table, 3);
    EXPECT_EQ(AllocationCount(), before);
}

} // namespace
} // namespace brownsim
