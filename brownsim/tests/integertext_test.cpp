#include "integertext.h"

#include "conversioncases.h"

#include <climits>

namespace brownsim {
namespace {

class BoxText : public testing::TestWithParam<ConversionCase> {};

TEST_P(BoxText, ConvertsOrRefusesWithTheMessage)
{
    const auto message = [](const std::string &text) { return "'" + text + "' is not a valid integer value"; };
    ExpectConversion<ConversionError>(GetParam(), StrToInt, message);
}

const ConversionCase kCases[] = {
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

INSTANTIATE_TEST_SUITE_P(Grammar, BoxText, testing::ValuesIn(kCases), CaseName);

} // namespace
} // namespace brownsim
