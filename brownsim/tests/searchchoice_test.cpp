/*
 * Checks which neighbour search ChosenSearch() gives for an area, a radius and a count, and that a
 * scattered table's index serves with it. Two environment variables change what is expected, so
 * the same tests are meant to be run under several settings, and those that do not apply skip
 * themselves. The rows behind the choice, SearchChoices(), are checked on their own for covering
 * each sampled radius and count exactly once.
 */
#include "brownsim/closeindex.h"
#include "brownsim/closekernels.h"
#include "brownsim/instructionsets.h"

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
    // Only the exact value "1" counts. The null test has to come first, because a std::string must
    // not be built from a null pointer.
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
        // Search keeps what was asked for, while Serving() tells which search the index really
        // uses.
        EXPECT_EQ(table->Index().Serving(), chosen);
        if (literalForced())
            EXPECT_EQ(chosen, NeighbourSearch::Scan);
        else
            EXPECT_EQ(chosen == NeighbourSearch::Lists, !HasAvx2());
    }
}

TEST(SearchChoice, PathsForcedByNameServeWhereTheyHoldTheArea)
{
    // Run with PARTICLESIMS_PATH=brownsim:bands, =portable and =brownsim:avx2
    // (brownsim_core_test_forced_*); without it there is nothing to check.
    const char *value = std::getenv("PARTICLESIMS_PATH");
    if (value == nullptr)
        GTEST_SKIP() << "PARTICLESIMS_PATH is not set";
    const std::string forced = value;
    // This name limits the instruction set and pins no search, so it is checked here and returns
    // before the list of names, which has no entry for it.
    if (forced == "brownsim:avx2") {
        EXPECT_FALSE(HasAvx512());
        EXPECT_EQ(PresentInstructionSet(), HasAvx2() ? InstructionSet::Avx2 : InstructionSet::Portable);
        return;
    }
    const std::vector<std::pair<std::string, NeighbourSearch>> names{
        {"portable", NeighbourSearch::Lists},      {"brownsim:scan", NeighbourSearch::Scan},
        {"brownsim:lists", NeighbourSearch::Lists}, {"brownsim:slots", NeighbourSearch::Slots},
        {"brownsim:bands", NeighbourSearch::Bands},
        {"brownsim:sweep", NeighbourSearch::Sweep}, {"brownsim:marks", NeighbourSearch::Marks}};
    // Chosen stands for "not found": no entry in the list maps to it, so a name without an entry
    // fails the assertion below instead of passing unchecked.
    NeighbourSearch named = NeighbourSearch::Chosen;
    for (const auto &[name, search] : names)
        if (name == forced)
            named = search;
    ASSERT_NE(named, NeighbourSearch::Chosen) << "no check for PARTICLESIMS_PATH=" << forced;
    for (const int radius : {1, 5, 20, 50}) {
        for (const int count : {15, 2000, 10000}) {
            SCOPED_TRACE(testing::Message() << "radius " << radius << ", " << count << " particles");
            EXPECT_EQ(ChosenSearch(W, H, radius, count), named);
            // An area this tall is beyond what the named searches hold, so the lists step in. The
            // plain scan is the exception and keeps serving when it is the one named.
            EXPECT_EQ(ChosenSearch(W, 2 * detail::SlotRange, radius, count),
                      named == NeighbourSearch::Scan ? NeighbourSearch::Scan : NeighbourSearch::Lists);
        }
    }
}

TEST(SearchChoice, EveryRadiusAndCountHasExactlyOneRowPerInstructionSet)
{
    // A gap would leave a table on the lists, an overlap make the order of
    // the rows matter.
    for (const InstructionSet isa : {InstructionSet::Avx2, InstructionSet::Avx512}) {
        for (std::int32_t radius = 0; radius <= 50; ++radius) {
            // Counts go up by 1 as far as 1600 and by 7 from there: 1599, 1600, 1607.
            for (int count = 0; count <= Capacity; count += count < 1600 ? 1 : 7) {
                int rows = 0;
                // Both ends of a row's ranges are inclusive, so neighbouring rows must not share
                // an end: counts 0 to 10 beside 10 to 20 would give 2 at count 10, and 0 to 10
                // beside 12 to 20 would give 0 at 11.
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
    // Here the area is small, and it is the radius of 31, more than the height of 30, that rules
    // the chosen search out.
    EXPECT_EQ(ChosenSearch(40, 30, 31, 800), NeighbourSearch::Lists);
}

} // namespace
} // namespace brownsim
