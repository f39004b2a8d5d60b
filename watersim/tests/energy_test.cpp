#include "watersim/energy.h"
#include "watersim/measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace watersim {
namespace {

struct Placed
{
    float x, y;
};

std::unique_ptr<ParticleField> fieldAt(std::initializer_list<Placed> particles)
{
    auto field = std::make_unique<ParticleField>();
    for (const Placed &p : particles) {
        ++field->N;
        field->X[field->N] = p.x;
        field->Y[field->N] = p.y;
        field->M[field->N] = 1;
    }
    return field;
}

// 9 (1/d - 1/1000) per pair within the range, worked out by hand; each
// pair's term is evaluated in single precision, to a few parts in 10^7.
TEST(WatersimEnergy, PotentialOfTwoAndThreeParticlesByHand)
{
    const auto near = [](double value, double expected) { return std::abs(value - expected) <= 1e-6 * expected; };
    // A 3-4-5 triangle's hypotenuse: 9 (1/5 - 1/1000) = 9 * 0.199.
    EXPECT_PRED2(near, PotentialEnergy(*fieldAt({{10, 10}, {13, 14}})), 1.791);
    // Sides 5, 5 and 8: 9 (2 * 0.199 + 0.124) = 4.698.
    EXPECT_PRED2(near, PotentialEnergy(*fieldAt({{100, 100}, {103, 104}, {100, 108}})), 4.698);
    // A coincident pair exerts no force and adds nothing: the two others' pairs, 2 * 1.791.
    EXPECT_PRED2(near, PotentialEnergy(*fieldAt({{10, 10}, {10, 10}, {13, 14}})), 3.582);
    // Nothing at the range; beyond it the force attracts, 9 (1/1000 - 1/2000) = 0.0045.
    EXPECT_EQ(PotentialEnergy(*fieldAt({{0, 0}, {600, 800}})), 0);
    EXPECT_PRED2(near, PotentialEnergy(*fieldAt({{0, 0}, {0, 2000}})), 0.0045);
    EXPECT_EQ(PotentialEnergy(*fieldAt({{5, 5}})), 0);
    EXPECT_EQ(PotentialEnergy(ParticleField{}), 0);
    // Twelve particles, more than one run of the vectorised loop: 3 on each
    // of four spots at the corners of a 30 x 40 rectangle, piled on one
    // another. Per pair of spots: 9 (1/30 - 1/1000) twice, 9 (1/40 - 1/1000)
    // twice and 9 (1/50 - 1/1000) twice, 9 pairs of particles each; the
    // coincident pairs add nothing.
    auto piles = std::make_unique<ParticleField>();
    for (int copy = 0; copy < 3; ++copy)
        for (const Placed p : {Placed{100, 100}, Placed{130, 100}, Placed{100, 140}, Placed{130, 140}}) {
            ++piles->N;
            piles->X[piles->N] = p.x;
            piles->Y[piles->N] = p.y;
            piles->M[piles->N] = 1;
        }
    const double spots = 2 * (1.0 / 30 - 0.001) + 2 * (1.0 / 40 - 0.001) + 2 * (1.0 / 50 - 0.001);
    EXPECT_PRED2(near, PotentialEnergy(*piles), 9 * 9 * spots);
}

TEST(WatersimEnergy, PotentialFallsAsTheStepsForcePushes)
{
    // A step's acceleration of a pair is the potential's slope: -dU/dd
    // against the step's |a|, on each side of the range (pushing within it,
    // pulling beyond), where the pair is far from any wall.
    for (const float d : {3.0f, 40.0f, 700.0f, 1500.0f}) {
        auto pair = fieldAt({{100, 100}, {100 + d, 100}});
        const double h = d / 1000.0;
        const double slope = (PotentialEnergy(*fieldAt({{100, 100}, {float(100 + d + h), 100}}))
                              - PotentialEnergy(*fieldAt({{100, 100}, {float(100 + d - h), 100}})))
                             / (double(float(100 + d + h)) - double(float(100 + d - h)));
        pair->StepParticles(4000, 4000);
        // Particle 1 felt particle 2 alone: away from it within the range, towards it beyond.
        EXPECT_NEAR(pair->AX[1], slope, 1e-3 * std::abs(slope)) << d;
        EXPECT_EQ(pair->AY[1], 0);
    }
}

TEST(WatersimEnergy, WallMomentumOfOneTickFromTheVelocitiesBeforeAndAfter)
{
    // v' = v + a, then a bounce turns it round: the wall took 2 M |v'|.
    struct Case
    {
        float vx, vy, ax, ay, afterVx, afterVy, m;
        double taken;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {2, 0, 0.5f, 0, -2.5f, 0, 1, 5},      // off the right wall, with the tick's push
        {2, 0, 0.5f, 0, 2.5f, 0, 1, 0},       // no wall
        {-3, 1, 0, 0, 3, 1, 2, 12},           // off the left wall, twice as heavy
        {3, 2, 0, 0, -3, -2, 1, 10},          // into a corner: both walls
        {0, -1, 0, -0.25f, 0, 1.25f, 1, 2.5}, // off the top, pushed there
        {inf, 0, 0, 0, -inf, 0, 1, 0},        // overflowed: left out
    };
    for (const Case &c : cases) {
        auto field = fieldAt({{50, 50}});
        field->M[1] = c.m;
        field->VX[1] = c.vx;
        field->VY[1] = c.vy;
        const Velocities before = VelocitiesOf(*field);
        field->AX[1] = c.ax;
        field->AY[1] = c.ay;
        field->VX[1] = c.afterVx;
        field->VY[1] = c.afterVy;
        EXPECT_EQ(WallMomentum(before, *field), c.taken) << c.vx << " " << c.vy;
    }
}

TEST(WatersimEnergy, OneParticleBouncingBetweenTwoWalls)
{
    // At 3 px a tick from x = 10 in a 20 x 10 area, whose margins for M = 1
    // are x = 1 and x = 19: 13, 16, 19, then 22 is put back on 19 (tick 4),
    // 16 ... 1, then -2 on 1 (tick 11), and so on every 7 ticks, each bounce
    // giving the wall 2 * 3. In 50 ticks: bounces at 4, 11, ..., 46, seven
    // of them, 42 over 50 ticks and the 2 (20 + 10) = 60 px of wall.
    auto field = fieldAt({{10, 5}});
    field->VX[1] = 3;
    Measurements m;
    RunClock clock{1, 0};
    m.Start(*field, clock);
    EXPECT_EQ(m.WallPressure(WallLength(20, 10)).Ticks, 0);
    for (int tick = 1; tick <= 50; ++tick) {
        field->StepParticles(20, 10);
        ++clock.Tick;
        m.TickDone(*field, clock);
        if (tick == 4) {
            EXPECT_EQ(m.WallMomenta(), (std::vector<double>{0, 0, 0, 0, 6}));
            // Four ticks so far: the average is theirs.
            EXPECT_EQ(m.WallPressure(60).Ticks, 4);
            EXPECT_DOUBLE_EQ(m.WallPressure(60).Pressure, 6.0 / 4 / 60);
        }
    }
    EXPECT_EQ(field->X[1], 7); // from 19 at tick 46: 16, 13, 10, 7
    EXPECT_EQ(WallLength(20, 10), 60);
    EXPECT_EQ(m.WallPressure(60).Ticks, Measurements::PressureTicks);
    EXPECT_DOUBLE_EQ(m.WallPressure(60).Pressure, 42.0 / 50 / 60);
    // A single particle has no potential; its kinetic energy is the total, unchanged by the walls.
    EXPECT_EQ(m.Potential(), std::vector<double>(51, 0.0));
    EXPECT_EQ(m.TotalEnergy(50), 4.5);
    // Ten ticks on, the last 50 (11 to 60) hold eight bounces, 11 and 60 both;
    // one more, and tick 11 has left them.
    const auto tick = [&] {
        field->StepParticles(20, 10);
        ++clock.Tick;
        m.TickDone(*field, clock);
    };
    for (int k = 51; k <= 60; ++k)
        tick();
    EXPECT_DOUBLE_EQ(m.WallPressure(60).Pressure, 48.0 / 50 / 60);
    tick();
    EXPECT_DOUBLE_EQ(m.WallPressure(60).Pressure, 42.0 / 50 / 60);
}

TEST(WatersimEnergy, PressureOfAHeatedFieldFromTheStepsBounces)
{
    // Counted from the step itself: a copy of each particle's velocity
    // after the force, before the walls, is what the walls turn round.
    ParticleField field;
    UniformSource source;
    field.SeedParticles(300, source);
    for (int tick = 0; tick < 30; ++tick)
        field.StepParticles(545, 512);
    double taken = 0;
    Velocities before = VelocitiesOf(field);
    for (int tick = 0; tick < 10; ++tick) {
        ParticleField next = field;
        next.StepParticles(545, 512);
        double bounced = 0;
        for (int i = 1; i <= next.N; ++i) {
            const float vx = before.VX[static_cast<std::size_t>(i - 1)] + next.AX[i];
            const float vy = before.VY[static_cast<std::size_t>(i - 1)] + next.AY[i];
            // A bounce leaves the particle on a margin with a component reversed.
            if (next.VX[i] == -vx && vx != 0 && (next.X[i] == 1 || next.X[i] == 544))
                bounced += 2 * std::abs(double(vx));
            if (next.VY[i] == -vy && vy != 0 && (next.Y[i] == 1 || next.Y[i] == 511))
                bounced += 2 * std::abs(double(vy));
        }
        EXPECT_EQ(WallMomentum(before, next), bounced);
        taken += bounced;
        field = next;
        before = VelocitiesOf(field);
    }
    EXPECT_GT(taken, 0); // a heated field does reach the walls
}

} // namespace
} // namespace watersim
