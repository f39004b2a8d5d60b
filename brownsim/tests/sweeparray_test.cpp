#include "brownsim/sweeparray.h"

#include "brownsim/instructionsets.h"
#include "brownsim/tests/tabletesting.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace brownsim {
namespace {

using namespace testing_support;

// Whether the structure holds a table on an area at a radius, and so
// serves one that asks for it, the lists serving otherwise.
struct HoldCase
{
    const char *name;
    int width, height, radius;
    bool holds; // where the processor has AVX2
    friend void PrintTo(const HoldCase &c, std::ostream *os) { *os << c.name; }
};

class SweepArrayHold : public testing::TestWithParam<HoldCase>
{};

TEST_P(SweepArrayHold, DecidesWhetherItServesATableAskingForIt)
{
    const HoldCase &c = GetParam();
    const bool holds = c.holds && HasAvx2();
    EXPECT_EQ(SweepArray::Hold(c.width, c.height, c.radius), holds);
    auto table = ScatteredTable(
        {.radius = c.radius, .count = 800, .width = c.width, .height = c.height, .search = NeighbourSearch::Sweep});
    EXPECT_EQ(table->Index().Serving(), holds ? NeighbourSearch::Sweep : NeighbourSearch::Lists);
    EXPECT_EQ(table->ValidateIndex(), "");
}

INSTANTIATE_TEST_SUITE_P(Areas, SweepArrayHold,
                         testing::Values(HoldCase{"WindowRadius0", W, H, 0, true},
                                         HoldCase{"WindowRadius50", W, H, 50, true},
                                         HoldCase{"JustNarrowEnough", detail::SlotRange - 1, 40, 5, true},
                                         HoldCase{"TooWide", detail::SlotRange, 40, 5, false},
                                         HoldCase{"TooTall", 40, detail::SlotRange, 5, false},
                                         HoldCase{"RadiusAboveASide", 40, 30, 31, false}),
                         [](const testing::TestParamInfo<HoldCase> &row) { return std::string(row.param.name); });

} // namespace
} // namespace brownsim
