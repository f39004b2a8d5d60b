#include "integertext.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>

namespace brownsim {
namespace {

struct TextCase
{
    const char *name;
    std::string text;
    std::optional<std::int32_t> value; // nullopt: the text is refused
    friend void PrintTo(const TextCase &c, std::ostream *os) { *os << '\'' << c.text << '\''; }
};

class BoxText : public testing::TestWithParam<TextCase> {};

TEST_P(BoxText, ConvertsOrRefusesWithTheMessage)
{
    const TextCase &c = GetParam();
    if (c.value) {
        EXPECT_EQ(StrToInt(c.text), *c.value);
        return;
    }
    try {
        StrToInt(c.text);
        ADD_FAILURE() << "accepted '" << c.text << "'";
    } catch (const ConversionError &e) {
        EXPECT_EQ(e.message(), "'" + c.text + "' is not a valid integer value");
    }
}

const TextCase kCases[] = {
    {"Plain", "15", 15},
    {"LeadingSpaces", "   5", 5},
    {"LeadingTabIsRefused", "\t5", std::nullopt},
    {"Signs", "-12", -12},
    {"Plus", "+12", 12},
    {"DecimalMax", "2147483647", INT_MAX},
    {"DecimalMin", "-2147483648", INT_MIN},
    {"DecimalAboveMax", "2147483648", std::nullopt},
    {"Dollar", "$1F", 31},
    {"ZeroX", "0x1f", 31},
    {"X", "x10", 16},
    {"CapitalX", "X10", 16},
    {"HexAllBits", "$FFFFFFFF", -1},
    {"MinusHex", "-$FFFFFFFF", 1},
    {"MinusHexHighBitWraps", "-0x80000000", INT_MIN},
    {"EightSignificantAfterZeros", "$000FFFFFFFF", -1},
    {"NinthSignificantDigit", "$1FFFFFFFF", std::nullopt},
    {"BinaryIsNotKnown", "%101", std::nullopt},
    {"OctalIsNotKnown", "&17", std::nullopt},
    {"Empty", "", std::nullopt},
    {"NulInside", std::string("12\0" "3", 4), std::nullopt},
    {"TrailingSpace", "5 ", std::nullopt},
    {"SpeedX", "x", std::nullopt},
    {"Letters", "abc", std::nullopt},
    {"Fraction", "2.5", std::nullopt},
    {"LongLeadingZeros", std::string(400, '0') + "9", 9},
};

INSTANTIATE_TEST_SUITE_P(Grammar, BoxText, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TextCase> &row) { return std::string(row.param.name); });

} // namespace
} // namespace brownsim
