/*
 * Checks SweepArray::Hold against the expected answer for several areas and radii, and that a
 * table asking for Sweep is served by it exactly where it holds, by the lists elsewhere.
 */
#include "brownsim/sweeparray.h"

#include "brownsim/instructionsets.h"
#include "brownsim/tests/tabletesting.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace brownsim {
namespace {

using namespace testing_support;

class SweepArrayHold : public testing::TestWithParam<HoldCase>
{};

TEST_P(SweepArrayHold, DecidesWhetherItServesATableAskingForIt)
{
    const HoldCase &c = GetParam();
    ExpectServedWhereItHolds(c, SweepArray::Hold(c.width, c.height, c.radius), NeighbourSearch::Sweep);
}

// Radii 0 and 50 must both hold on the window's area.
INSTANTIATE_TEST_SUITE_P(Areas, SweepArrayHold,
                         testing::ValuesIn(WithRangeEdges({{"WindowRadius0", W, H, 0, true},
                                         {"WindowRadius50", W, H, 50, true}})),
                         HoldCaseName);

} // namespace
} // namespace brownsim
