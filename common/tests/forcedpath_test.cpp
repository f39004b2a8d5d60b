/*
 * Checks how a comma-separated text picks one entry from a table of paths. The parameterised cases
 * go through ForcedPathIn, which gives an index, -1, or an empty optional with a message; the
 * later tests go through ForcedPath, which takes its text from the environment and ends the
 * process on a refused value. All of them use the same constant choice, so an expected index is a
 * position in its table.
 */
#include "common/forcedpath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A choice of four paths, the second of which this machine cannot run.
constexpr NamedPath Paths[] = {{"literal", true}, {"avx2", false}, {"portable", true}, {"soft-literal", true}};
// The 0 and 2 are the positions of literal and portable, the two words the cases below also accept
// without a choice's name in front.
const PathChoice Step{"watersim", Paths, 0, 2};

struct ParseCase
{
    const char *name;
    const char *value;
    int expected;        // the index forced, -1 for none; -2: refused
    const char *message; // what the refusal must say
};

class Parsing : public testing::TestWithParam<ParseCase>
{};

TEST_P(Parsing, ForcesTheNamedPathOrRefusesInOneLine)
{
    const ParseCase &c = GetParam();
    std::string error;
    const std::optional<int> forced = ForcedPathIn(c.value, Step, error);
    // The -2 belongs to this table alone: the parser itself reports a refusal by returning no
    // value.
    if (c.expected == -2) {
        // The streamed *forced is evaluated only when the assertion fails, which is when there is
        // a value to read.
        ASSERT_FALSE(forced.has_value()) << *forced;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    } else {
        // An ASSERT, not an EXPECT: it leaves the test before the next line could read an empty
        // optional.
        ASSERT_TRUE(forced.has_value()) << error;
        EXPECT_EQ(*forced, c.expected);
    }
}

// The last argument turns each row's name into the test's suffix, so names must be unique and hold
// no blanks or dashes.
INSTANTIATE_TEST_SUITE_P(
    Values, Parsing,
    testing::Values(ParseCase{"Empty", "", -1, ""}, ParseCase{"Literal", "literal", 0, ""},
                    ParseCase{"Portable", "portable", 2, ""}, ParseCase{"Named", "watersim:soft-literal", 3, ""},
                    // An entry for the choice wins over the general one, in either order.
                    ParseCase{"OwnOverGeneral", "literal,watersim:portable", 2, ""},
                    ParseCase{"OwnBeforeGeneral", "watersim:portable,literal", 2, ""},
                    // Another choice's entry is left to it.
                    ParseCase{"OtherChoice", "brownsim:lists", -1, ""},
                    ParseCase{"OtherChoiceAndGeneral", "circles:rows,portable", 2, ""},
                    ParseCase{"Unavailable", "watersim:avx2", -2, "'avx2' is not available on this processor"},
                    ParseCase{"UnknownPath", "watersim:avx512", -2, "no path 'avx512' (literal, avx2, portable"},
                    ParseCase{"EmptyPath", "watersim:", -2, "no path ''"},
                    ParseCase{"UnknownChoice", "watersm:avx2", -2, "unknown choice 'watersm'"},
                    ParseCase{"UnknownWord", "fast", -2, "unknown entry 'fast'"},
                    ParseCase{"CaseMatters", "Literal", -2, "unknown entry 'Literal'"},
                    ParseCase{"EmptyEntry", "literal,", -2, "unknown entry ''"},
                    ParseCase{"Blank", "literal, watersim:portable", -2, "unknown choice ' watersim'"},
                    ParseCase{"TwoGeneral", "literal,portable", -2, "more than one of literal and portable"},
                    ParseCase{"ChoiceTwice", "watersim:literal,watersim:literal", -2, "watersim named twice"}),
    [](const testing::TestParamInfo<ParseCase> &row) { return std::string(row.param.name); });

// The environment as the program starts: a refused value ends it with one
// line and exit code 2; PARTICLESIMS_PATH wins over PARTICLESIMS_LITERAL.
TEST(ForcedPathDeathTest, RefusedValueExitsWithCodeTwo)
{
    // The block runs in a child process, so its setenv does not reach the tests that follow. The
    // pattern allows a newline only at the very end, which holds the output to one line.
    EXPECT_EXIT(
        {
            setenv("PARTICLESIMS_PATH", "watersim:avx2", 1);
            ForcedPath(Step);
        },
        testing::ExitedWithCode(2), "^[^\n]*: PARTICLESIMS_PATH: watersim's path 'avx2' is not available[^\n]*\n$");
}

TEST(ForcedPath, ReadsTheEnvironment)
{
    struct Case
    {
        const char *path;    // nullptr: unset
        const char *literal; // nullptr: unset
        int expected;
    };
    // An empty PARTICLESIMS_PATH acts like an unset one: with PARTICLESIMS_LITERAL at 1 it still
    // gives 0.
    for (const Case &c : {Case{nullptr, nullptr, -1}, Case{nullptr, "1", 0}, Case{nullptr, "0", -1}, Case{"", "1", 0},
                          Case{"portable", "1", 2}, Case{"watersim:soft-literal", nullptr, 3}}) {
        // Each row sets or clears both variables, so nothing from the row before or from the
        // calling shell decides its result.
        c.path ? setenv("PARTICLESIMS_PATH", c.path, 1) : unsetenv("PARTICLESIMS_PATH");
        c.literal ? setenv("PARTICLESIMS_LITERAL", c.literal, 1) : unsetenv("PARTICLESIMS_LITERAL");
        EXPECT_EQ(ForcedPath(Step), c.expected)
            << (c.path ? c.path : "unset") << " / " << (c.literal ? c.literal : "unset");
    }
    unsetenv("PARTICLESIMS_PATH");
    unsetenv("PARTICLESIMS_LITERAL");
}

} // namespace
