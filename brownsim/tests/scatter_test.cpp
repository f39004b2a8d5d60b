/*
 * Checks how ParticleTable scatters its particles: the ranges of positions and speeds, the order
 * of the random draws, and the outcome for unusual speeds and counts. Each test fills a table,
 * directly or through ScatteredTable(), and most then read particles back by their index, which
 * starts at 1. Where exact values matter, a second Generator or a second table started from the
 * same seed supplies them, so these tests rest on seed and settings alone fixing the result.
 */
#include "brownsim/tests/tabletesting.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>

namespace brownsim {
namespace {

using namespace testing_support;

TEST(ScatterParticles, StaysInsideTheWallsAndDrawsSpeedsBelowTheMaximum)
{
    auto table = std::make_unique<ParticleTable>();
    table->ParticleRadius = 5;
    table->MaxSpeed = 5;
    table->ParticleCount = Capacity;
    int placed = 0;
    // The callback must get the indexes 1, 2, 3 and so on without gaps: placed is raised first,
    // then compared with i.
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
        // Neither component of a step may exceed the speed in size, so their sum is at most twice
        // the speed.
        EXPECT_LE(std::abs(p.StepX) + std::abs(p.StepY), 2 * p.Speed);
    }
    EXPECT_EQ(minX, 5);
    // With radius 5 the centre stays 5 from each wall: x is 5 + Draw(830), so 5 to 834, and y is 5
    // + Draw(558), so 5 to 562. Capacity particles are enough to meet both ends.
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
    // Each draw moves the generator on, so the four draws below must stay separate statements in
    // this order.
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
    // Comparing the states as well catches an extra draw that would leave the particle itself
    // unchanged.
    EXPECT_EQ(table->Random.State(), random.State());
}

TEST(ScatterParticles, AWholeNumberLiteralIsTheSeed)
{
    auto table = std::make_unique<ParticleTable>();
    table->ParticleRadius = 5;
    table->MaxSpeed = 5;
    table->ParticleCount = 20;
    int placed = 0;
    table->ScatterParticles(W, H, 4242, [&](int) { ++placed; });
    EXPECT_EQ(placed, 20);
    const auto expected = ScatteredTable({.count = 20, .seed = std::uint32_t{4242}});
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(table->Particles(i).PosX, expected->Particles(i).PosX);
        EXPECT_EQ(table->Particles(i).StepY, expected->Particles(i).StepY);
    }
    // The same table is scattered again without a callback: its generator must be seeded afresh,
    // not carry on from the first scatter.
    table->ScatterParticles(W, H, 4242);
    EXPECT_EQ(table->Random.State(), expected->Random.State());
}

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
    auto table = ScatteredTable({.maxSpeed = GetParam().maxSpeed, .count = 3000, .seed = 7});
    int lowest = 255, highest = 0;
    for (int i = 1; i <= table->ParticleCount; ++i) {
        lowest = std::min(lowest, int{table->Particles(i).Speed});
        highest = std::max(highest, int{table->Particles(i).Speed});
    }
    EXPECT_EQ(lowest, GetParam().lowest);
    EXPECT_EQ(highest, GetParam().highest);
    // Nothing is compared here; the pass only has to complete with such speeds.
    RunPasses(*table, 1);
}

INSTANTIATE_TEST_SUITE_P(Speeds, OddSpeeds,
                         testing::Values(SpeedCase{2, 1, 1}, SpeedCase{1, 1, 1}, SpeedCase{0, 0, 0},
                                         SpeedCase{-1, 0, 255}, SpeedCase{256, 1, 255}, SpeedCase{INT_MIN, 0, 255},
                                         SpeedCase{INT_MAX, 0, 255}));

TEST(ScatterParticles, SpeedZeroNeverMoves)
{
    auto table = ScatteredTable({.maxSpeed = 0, .count = 50, .seed = 3});
    // A copy, not a reference, which would follow the table and compare the particle with itself.
    const TParticle before = table->Particles(17);
    RunPasses(*table, 10);
    EXPECT_EQ(table->Particles(17).PosX, before.PosX);
    EXPECT_EQ(table->Particles(17).PosY, before.PosY);
}

TEST(ScatterParticles, NoCountPlacesNothing)
{
    for (std::int32_t count : {0, -1, INT_MIN}) {
        auto table = std::make_unique<ParticleTable>();
        table->ParticleRadius = 5;
        table->ParticleCount = count;
        int placed = 0;
        table->ScatterParticles(W, H, 1, [&](int) { ++placed; });
        EXPECT_EQ(placed, 0);
    }
}

} // namespace
} // namespace brownsim
