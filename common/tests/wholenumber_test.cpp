// The whole-number grammar both programs' boxes share, read by the one
// reader with each program's syntax: a row per text, a column per program.
#include "common/wholenumber.h"

#include "brownsim/integertext.h"
#include "watersim/integertext.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace {

using Value = std::optional<std::int32_t>; // nullopt: the text is refused

struct GrammarCase
{
    const char *name;
    std::string text;
    Value watersim; ///< with the count box's syntax
    Value brownsim; ///< with the settings boxes' syntax
    friend void PrintTo(const GrammarCase &c, std::ostream *os) { *os << '[' << c.text << ']'; }
};

// A row that both programs read alike.
GrammarCase both(const char *name, std::string text, Value value) { return {name, std::move(text), value, value}; }

class Grammar : public testing::TestWithParam<GrammarCase>
{};

TEST_P(Grammar, EachProgramsSyntaxReadsTheText)
{
    const GrammarCase &c = GetParam();
    EXPECT_EQ(ParseWholeNumber(c.text, watersim::CountSyntax), c.watersim) << "watersim";
    EXPECT_EQ(ParseWholeNumber(c.text, brownsim::BoxSyntax), c.brownsim) << "brownsim";
}

const Value No = std::nullopt;

const GrammarCase kCases[] = {
    // Decimal.
    both("Plain", "15", 15),
    both("LeadingZeros", "0005", 5),
    both("LeadingSpaces", "   5", 5),
    both("Plus", "+7", 7),
    both("Minus", "-12", -12),
    both("MinusZero", "-0", 0),
    both("DecimalMax", "2147483647", INT_MAX),
    both("DecimalMin", "-2147483648", INT_MIN),
    both("DecimalAboveMax", "2147483648", No),
    both("DecimalBelowMin", "-2147483649", No),
    both("DecimalFarAbove", "99999999999999999999", No),
    // Hexadecimal, with every prefix.
    both("Dollar", "$ff", 255),
    both("ZeroX", "0x1F", 31),
    both("ZeroCapitalX", "0X1f", 31),
    both("X", "x10", 16),
    both("CapitalX", "X10", 16),
    both("HexAllBitsIsMinusOne", "$FFFFFFFF", -1),
    both("HexHighBit", "$80000000", INT_MIN),
    both("HexTooLarge", "$100000000", No),
    both("NinthSignificantDigit", "$1FFFFFFFF", No),
    both("HexLeadingZerosStillFit", "$000000000001", 1),
    both("EightSignificantAfterZeros", "$000FFFFFFFF", -1),
    both("MinusHexNegatesTheSignedValue", "-$FFFFFFFF", 1),
    both("MinusHexHighBitWraps", "-0x80000000", INT_MIN),
    both("SignedHex", "+0x10", 16),
    // Where the programs differ: tabs, binary and octal, length.
    {"LeadingTabs", " \t \t42", 42, No},
    {"Binary", "%101", 5, No},
    {"BinaryAllBits", "%11111111111111111111111111111111", -1, No},
    both("BinaryBadDigit", "%102", No),
    {"Octal", "&17", 15, No},
    {"OctalAllBits", "&37777777777", -1, No},
    both("OctalTooLarge", "&40000000000", No),
    both("OctalBadDigit", "&8", No),
    both("Longest", std::string(254, '0') + "7", 7),
    both("LongestWithSpaces", std::string(250, ' ') + "12345", 12345),
    {"TooLong", std::string(255, '0') + "7", No, 7},
    {"LongLeadingZeros", std::string(400, '0') + "9", No, 9},
    // Not whole numbers.
    both("Empty", "", No),
    both("NulInside",
         std::string("12\0"
                     "3",
                     4),
         No),
    both("OnlySpaces", "   ", No),
    both("TrailingSpace", "5 ", No),
    both("SpaceAfterSign", "- 5", No),
    both("TwoSigns", "+-5", No),
    both("SignOnly", "-", No),
    both("PrefixOnly", "$", No),
    both("XOnly", "x", No),
    both("ZeroXOnly", "0x", No),
    both("SignAfterPrefix", "$-1", No),
    both("Letters", "abc", No),
    both("Exponent", "1e3", No),
    both("Fraction", "2.5", No),
    both("LeadingNewline", "\n5", No),
    both("Cyrillic", "пять", No),
    both("FullwidthDigit", "\xEF\xBC\x91", No),
};

INSTANTIATE_TEST_SUITE_P(Texts, Grammar, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GrammarCase> &row) { return std::string(row.param.name); });

// Values past 64 bits that wrap to a small number: a reader that checks for
// overflow only once all digits are in would take them.
const GrammarCase kWrappingCases[] = {
    both("DecimalTwoToThe64PlusFive", "18446744073709551621", No),
    both("DecimalTwoToThe64", "18446744073709551616", No),
    both("MinusDecimalTwoToThe64PlusFive", "-18446744073709551621", No),
    both("DecimalWrapsTwiceToSeven", "36893488147419103239", No),
    both("HexSeventeenDigitsWrapToFive", "$10000000000000005", No),
    both("HexSeventeenDigitsWrapToZero", "0x10000000000000000", No),
    both("HexWrapsToMinusOne", "$1FFFFFFFFFFFFFFFF", No),
    both("BinarySixtyFiveDigits", "%1" + std::string(63, '0') + "1", No),
    both("OctalTwoToThe64PlusOne", "&2000000000000000000001", No),
};

INSTANTIATE_TEST_SUITE_P(WrappingPast64Bits, Grammar, testing::ValuesIn(kWrappingCases),
                         [](const testing::TestParamInfo<GrammarCase> &row) { return std::string(row.param.name); });

} // namespace
