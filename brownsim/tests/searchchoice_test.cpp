#include "brownsim/closeindex.h"

#include "brownsim/tests/tabletesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace brownsim {
namespace {

using namespace testing_support;

bool literalForced()
{
    const char *forced = std::getenv("PARTICLESIMS_LITERAL");
    return forced != nullptr && std::string(forced) == "1";
}

TEST(SearchChoice, ANewTableTakesTheChoiceOrThePlainScanWhileTheLiteralPathsAreForced)
{
    // Run with PARTICLESIMS_LITERAL=1 as well as without (brownsim_core_test_literal).
    EXPECT_EQ(std::make_unique<ParticleTable>()->Search, NeighbourSearch::Chosen);
    for (const int radius : {1, 5, 20, 50}) {
        SCOPED_TRACE(radius);
        auto table = ScatteredTable({.radius = radius, .count = 2000});
        const NeighbourSearch chosen = ChosenSearch(W, H, radius, 2000);
        EXPECT_EQ(table->Index().Serving(), chosen);
        if (literalForced())
            EXPECT_EQ(chosen, NeighbourSearch::Scan);
        else
            EXPECT_EQ(chosen == NeighbourSearch::Lists, !HasAvx2());
    }
}

TEST(SearchChoice, EveryRadiusAndCountHasExactlyOneRowPerInstructionSet)
{
    // A gap would leave a table on the lists, an overlap make the order of
    // the rows matter.
    for (const InstructionSet isa : {InstructionSet::Avx2, InstructionSet::Avx512}) {
        for (std::int32_t radius = 0; radius <= 50; ++radius) {
            for (int count = 0; count <= Capacity; count += count < 1600 ? 1 : 7) {
                int rows = 0;
                for (const SearchChoice &c : SearchChoices())
                    rows += c.isa == isa && radius >= c.fromRadius && radius <= c.toRadius && count >= c.fromCount
                            && count <= c.toCount;
                ASSERT_EQ(rows, 1) << "radius " << radius << ", " << count << " particles, "
                                   << (isa == InstructionSet::Avx2 ? "AVX2" : "AVX-512");
            }
        }
    }
    for (const SearchChoice &c : SearchChoices())
        EXPECT_NE(c.search, NeighbourSearch::Chosen);
}

TEST(SearchChoice, GivesTheListsWhereTheChosenCannotHoldTheArea)
{
    if (literalForced())
        GTEST_SKIP() << "the plain scan serves every table";
    for (const std::int32_t radius : {1, 5, 12, 20, 50})
        EXPECT_EQ(ChosenSearch(detail::SlotRange, 40, radius, 800), NeighbourSearch::Lists) << radius;
    EXPECT_EQ(ChosenSearch(40, 30, 31, 800), NeighbourSearch::Lists);
}

} // namespace
} // namespace brownsim
