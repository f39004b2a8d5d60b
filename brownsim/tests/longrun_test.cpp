/*
 * Moves a table filled to Capacity through 1000 passes at each of eight speed settings, the
 * extremes of the 32-bit range among them. After each pass every centre must be at least 5 px from
 * the walls, and the passes together must allocate nothing. The table is then copied and both take
 * one more pass by different searches, which must leave equal records.
 */
#include "brownsim/particletable.h"

#include "brownsim/tests/scatteredtable.h"
#include "common/testsupport/core/allocationcounter.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace brownsim {
namespace {

constexpr int W = 840;
constexpr int H = 568;
constexpr int Passes = 1000;

class LongRuns : public testing::TestWithParam<std::int32_t>
{};

TEST_P(LongRuns, StayInsideTheWallsAllocationFreeAndTheGridStillAgreesWithTheScan)
{
    auto table =
        ScatteredTable({.maxSpeed = GetParam(), .count = Capacity, .seed = static_cast<std::uint32_t>(GetParam())});

    const long allocations = AllocationCount();
    for (int pass = 1; pass <= Passes; ++pass) {
        RunPasses(*table, 1);
        for (int i = 1; i <= Capacity; ++i) {
            const TParticle &p = table->Particles(i);
            ASSERT_TRUE(p.PosX >= 5 && p.PosX <= W - 5 && p.PosY >= 5 && p.PosY <= H - 5)
                << "particle " << i << " after pass " << pass;
        }
    }
    // Compared before the copy below, whose own allocation would count.
    EXPECT_EQ(AllocationCount(), allocations);

    // From where the long run ended, one more pass by the plain scan makes
    // exactly the grid's exchanges.
    auto scan = std::make_unique<ParticleTable>(*table);
    scan->Search = NeighbourSearch::Scan;
    RunPasses(*table, 1);
    RunPasses(*scan, 1);
    for (int i = 1; i <= Capacity; ++i) {
        const TParticle &p = table->Particles(i);
        const TParticle &q = scan->Particles(i);
        ASSERT_TRUE(p.PosX == q.PosX && p.PosY == q.PosY && p.StepX == q.StepX && p.StepY == q.StepY)
            << "particle " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(SpeedEdges, LongRuns, testing::Values(0, 1, 2, 255, 256, -1, INT_MIN, INT_MAX),
                         [](const testing::TestParamInfo<std::int32_t> &row) {
                             // Test names take no minus sign, so -1 becomes "Minus1". The value is
                             // widened before it is negated, because -INT_MIN overflows 32 bits:
                             // it gives "Minus2147483648".
                             const std::int32_t v = row.param;
                             return v < 0 ? "Minus" + std::to_string(-static_cast<long long>(v)) : std::to_string(v);
                         });

} // namespace
} // namespace brownsim
