#include "integertext.h"

#include "conversioncases.h"

#include <climits>

namespace watersim {
namespace {

class CountText : public testing::TestWithParam<ConversionCase> {};

TEST_P(CountText, ConvertsOrRefusesWithTheMessage)
{
    const auto message = [](const std::string &text) { return "\"" + text + "\" is an invalid integer"; };
    ExpectConversion<ConversionError>(GetParam(), StrToInt, message);
}

const ConversionCase kCases[] = {
    {"Plain", "1", 1},
    {"LeadingZeros", "0005", 5},
    {"LeadingSpacesAndTabs", " \t \t42", 42},
    {"Plus", "+7", 7},
    {"Minus", "-7", -7},
    {"MinusZero", "-0", 0},
    {"DecimalMax", "2147483647", INT_MAX},
    {"DecimalMin", "-2147483648", INT_MIN},
    {"DecimalAboveMax", "2147483648", std::nullopt},
    {"DecimalBelowMin", "-2147483649", std::nullopt},
    {"DecimalFarAbove", "99999999999999999999", std::nullopt},
    {"Dollar", "$ff", 255},
    {"ZeroX", "0x1F", 31},
    {"ZeroCapitalX", "0X1f", 31},
    {"X", "x10", 16},
    {"CapitalX", "X10", 16},
    {"HexAllBitsIsMinusOne", "$FFFFFFFF", -1},
    {"HexHighBit", "$80000000", INT_MIN},
    {"HexTooLarge", "$100000000", std::nullopt},
    {"HexLeadingZerosStillFit", "$000000000001", 1},
    {"MinusHexNegatesTheSignedValue", "-$FFFFFFFF", 1},
    {"MinusHexHighBitWraps", "-$80000000", INT_MIN},
    {"SignedHex", "+0x10", 16},
    {"Binary", "%101", 5},
    {"BinaryAllBits", "%11111111111111111111111111111111", -1},
    {"BinaryBadDigit", "%102", std::nullopt},
    {"Octal", "&17", 15},
    {"OctalAllBits", "&37777777777", -1},
    {"OctalTooLarge", "&40000000000", std::nullopt},
    {"OctalBadDigit", "&8", std::nullopt},
    {"Empty", "", std::nullopt},
    {"NulInside", std::string("12\0" "3", 4), std::nullopt},
    {"OnlySpaces", "   ", std::nullopt},
    {"TrailingSpace", "5 ", std::nullopt},
    {"SpaceAfterSign", "- 5", std::nullopt},
    {"TwoSigns", "+-5", std::nullopt},
    {"SignOnly", "-", std::nullopt},
    {"PrefixOnly", "$", std::nullopt},
    {"ZeroXOnly", "0x", std::nullopt},
    {"SignAfterPrefix", "$-1", std::nullopt},
    {"Letters", "abc", std::nullopt},
    {"Exponent", "1e3", std::nullopt},
    {"Fraction", "1.5", std::nullopt},
    {"LeadingNewline", "\n5", std::nullopt},
    {"Cyrillic", "пять", std::nullopt},
    {"FullwidthDigit", "\xEF\xBC\x91", std::nullopt},
    {"Longest", std::string(254, '0') + "7", 7},
    {"LongestWithSpaces", std::string(250, ' ') + "12345", 12345},
    {"TooLong", std::string(255, '0') + "7", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Grammar, CountText, testing::ValuesIn(kCases), CaseName);

} // namespace
} // namespace watersim
