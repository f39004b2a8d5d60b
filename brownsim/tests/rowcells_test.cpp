/*
 * Checks, for a list of areas and radii, what RowCells::Hold() answers for the row shape and for
 * the band shape, and passes that answer on to be checked against a table asking for the matching
 * search. One case list feeds two parameterized suites, since both shapes are expected to hold the
 * same areas.
 */
#include "brownsim/rowcells.h"

#include "brownsim/instructionsets.h"
#include "brownsim/tests/tabletesting.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace brownsim {
namespace {

using namespace testing_support;

// Rows and bands hold the same areas: every row below for each shape.
const std::vector<HoldCase> RowCellsAreas =
    WithRangeEdges({{"WindowRadius0", W, H, 0, true}, {"WindowRadius1", W, H, 1, true}, {"WindowRadius50", W, H, 50, true}});

class RowsHold : public testing::TestWithParam<HoldCase>
{};

TEST_P(RowsHold, DecidesWhetherItServesATableAskingForIt)
{
    const HoldCase &c = GetParam();
    ExpectServedWhereItHolds(c, RowCells::Hold(RowCells::Shape::Rows, c.width, c.height, c.radius),
                             NeighbourSearch::Rows);
}

INSTANTIATE_TEST_SUITE_P(Areas, RowsHold, testing::ValuesIn(RowCellsAreas), HoldCaseName);

// A fixture of its own lets the Areas prefix be used again and makes a failure name the shape.
class BandsHold : public testing::TestWithParam<HoldCase>
{};

TEST_P(BandsHold, DecidesWhetherItServesATableAskingForIt)
{
    const HoldCase &c = GetParam();
    ExpectServedWhereItHolds(c, RowCells::Hold(RowCells::Shape::Bands, c.width, c.height, c.radius),
                             NeighbourSearch::Bands);
}

INSTANTIATE_TEST_SUITE_P(Areas, BandsHold, testing::ValuesIn(RowCellsAreas), HoldCaseName);

} // namespace
} // namespace brownsim
