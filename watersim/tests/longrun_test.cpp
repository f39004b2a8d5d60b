/*
 * Steps seeded particle fields thousands of times on the 545 x 512 area and checks the state after
 * each step. One suite steps by StepParticles and asks that positions stay within the walls,
 * velocities stay finite and the allocation count does not move. The other steps two copies of one
 * field side by side, one by a fast path and one by the literal step, and compares positions,
 * velocities and accelerations bit by bit.
 */
#include "watersim/particlefield.h"

#include "common/testsupport/core/allocationcounter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

namespace watersim {
namespace {

// Every particle finite, on or inside the walls of the 545 x 512 area.
void expectInsideTheWalls(const ParticleField &field, int step)
{
    for (int i = 1; i <= field.N; ++i) {
        // A NaN position fails here too, since its comparisons are false; velocities have no range
        // to test, hence their separate check.
        ASSERT_TRUE(field.X[i] >= 1 && field.X[i] <= 544 && field.Y[i] >= 1 && field.Y[i] <= 511)
            << "particle " << i << " after step " << step << " at (" << field.X[i] << ", " << field.Y[i] << ")";
        ASSERT_TRUE(std::isfinite(field.VX[i]) && std::isfinite(field.VY[i]))
            << "particle " << i << " after step " << step;
    }
}

struct LongRun
{
    int particles;
    int steps;
    friend void PrintTo(const LongRun &r, std::ostream *os) { *os << r.particles << " particles"; }
};

class LongRuns : public testing::TestWithParam<LongRun>
{};

TEST_P(LongRuns, StayInsideTheWallsFiniteAndAllocationFree)
{
    auto field = std::make_unique<ParticleField>();
    UniformSource source;
    field->SeedParticles(GetParam().particles, source);
    // Taken after the field is made and seeded, so that only the steps and the checks between them
    // can move the count.
    const long allocations = AllocationCount();
    for (int step = 1; step <= GetParam().steps; ++step) {
        field->StepParticles(545, 512);
        expectInsideTheWalls(*field, step);
    }
    EXPECT_EQ(AllocationCount(), allocations);
}

INSTANTIATE_TEST_SUITE_P(Runs, LongRuns, testing::Values(LongRun{1000, 2000}, LongRun{2, 100000}),
                         [](const testing::TestParamInfo<LongRun> &row) {
                             return std::to_string(row.param.particles) + "Particles";
                         });

// Stricter than ==, which takes 0.0 and -0.0 as equal, and it lets two NaNs of the same bits
// match.
bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

class FastPathLongRuns : public testing::TestWithParam<StepPath>
{};

TEST_P(FastPathLongRuns, GiveTheLiteralBitsUntilTheFieldHasSettled)
{
    if (!Available(GetParam()))
        GTEST_SKIP() << "this processor cannot run the path";
    auto fast = std::make_unique<ParticleField>();
    UniformSource source;
    fast->SeedParticles(1000, source);
    // Copied after seeding, so both fields start from the same draws.
    auto literal = std::make_unique<ParticleField>(*fast);
    for (int step = 1; step <= 1500; ++step) {
        fast->StepParticlesBy(GetParam(), 545, 512);
        literal->StepParticlesBy(StepPath::Literal, 545, 512);
        for (int i = 1; i <= 1000; ++i) {
            ASSERT_TRUE(sameBits(fast->X[i], literal->X[i]) && sameBits(fast->Y[i], literal->Y[i])
                        && sameBits(fast->VX[i], literal->VX[i]) && sameBits(fast->VY[i], literal->VY[i])
                        && sameBits(fast->AX[i], literal->AX[i]) && sameBits(fast->AY[i], literal->AY[i]))
                << "particle " << i << " after step " << step;
        }
    }
    // By now nearly every particle sits on a wall line.
    int onAWall = 0;
    // The || chain adds 0 or 1, so a particle in a corner, on two walls at once, counts once.
    for (int i = 1; i <= 1000; ++i)
        onAWall += fast->X[i] == 1 || fast->X[i] == 544 || fast->Y[i] == 1 || fast->Y[i] == 511;
    EXPECT_GT(onAWall, 800);
}

INSTANTIATE_TEST_SUITE_P(Paths, FastPathLongRuns, testing::Values(StepPath::Avx2, StepPath::Portable),
                         [](const testing::TestParamInfo<StepPath> &row) {
                             return row.param == StepPath::Avx2 ? "Avx2" : "Portable";
                         });

} // namespace
} // namespace watersim
