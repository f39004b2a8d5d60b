#include "watersim/particlefield.h"

#include "common/testsupport/core/allocationcounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace watersim {
namespace {

// Every particle finite, on or inside the walls of the 545 x 512 area.
void expectInsideTheWalls(const ParticleField &field, int step)
{
    for (int i = 1; i <= field.N; ++i) {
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

class LongRuns : public testing::TestWithParam<LongRun> {};

TEST_P(LongRuns, StayInsideTheWallsFiniteAndAllocationFree)
{
    auto field = std::make_unique<ParticleField>();
    UniformSource source;
    field->SeedParticles(GetParam().particles, source);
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

} // namespace
} // namespace watersim
