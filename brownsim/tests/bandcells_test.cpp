/*
 * Puts each area and radius to BandCells::Hold() and hands the answer, with its case, to the
 * shared expectation for a table that asks for the Bands search.
 */
#include "brownsim/bandcells.h"

#include "brownsim/instructionsets.h"
#include "brownsim/tests/tabletesting.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace brownsim {
namespace {

using namespace testing_support;

// Radii 0, 1 and 50 are all to be held on the W x H window.
const std::vector<HoldCase> BandCellsAreas =
    WithRangeEdges({{"WindowRadius0", W, H, 0, true}, {"WindowRadius1", W, H, 1, true}, {"WindowRadius50", W, H, 50, true}});

class BandsHold : public testing::TestWithParam<HoldCase>
{};

TEST_P(BandsHold, DecidesWhetherItServesATableAskingForIt)
{
    const HoldCase &c = GetParam();
    ExpectServedWhereItHolds(c, BandCells::Hold(c.width, c.height, c.radius), NeighbourSearch::Bands);
}

INSTANTIATE_TEST_SUITE_P(Areas, BandsHold, testing::ValuesIn(BandCellsAreas), HoldCaseName);

} // namespace
} // namespace brownsim
