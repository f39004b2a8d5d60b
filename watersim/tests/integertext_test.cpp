// The count box's conversion with its own message, written out here so that
// a mistake in the program's spelling of it is caught; the grammar itself is
// the shared table's.
#include "watersim/integertext.h"

#include "common/testsupport/core/conversioncases.h"

#include <climits>

namespace watersim {
namespace {

class CountText : public testing::TestWithParam<ConversionCase>
{};

TEST_P(CountText, ConvertsOrRefusesWithTheMessage)
{
    const auto message = [](const std::string &text) { return "\"" + text + "\" is an invalid integer"; };
    ExpectConversion<ConversionError>(GetParam(), StrToInt, message);
}

const ConversionCase kCases[] = {
    {"Plain", "1", 1},
    {"Tabs", "\t7", 7},
    {"Octal", "&17", 15},
    {"Letters", "abc", std::nullopt},
    {"TrailingSpace", "5 ", std::nullopt},
    {"NulInside",
     std::string("12\0"
                 "3",
                 4),
     std::nullopt},
    {"TooLong", std::string(255, '0') + "7", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Texts, CountText, testing::ValuesIn(kCases), CaseName);

} // namespace
} // namespace watersim
