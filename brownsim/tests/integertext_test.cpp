// The settings boxes' conversion with its own message, written out here so
// that a mistake in the program's spelling of it is caught; the grammar itself
// is the shared table's.
#include "brownsim/integertext.h"

#include "common/testsupport/core/conversioncases.h"

#include <climits>

namespace brownsim {
namespace {

class BoxText : public testing::TestWithParam<ConversionCase>
{};

TEST_P(BoxText, ConvertsOrRefusesWithTheMessage)
{
    const auto message = [](const std::string &text) { return "'" + text + "' is not a valid integer value"; };
    ExpectConversion<ConversionError>(GetParam(), StrToInt, message);
}

const ConversionCase kCases[] = {
    {"Plain", "15", 15},
    {"Hex", "$1F", 31},
    {"SpeedX", "x", std::nullopt},
    {"TabIsRefused", "\t5", std::nullopt},
    {"BinaryIsRefused", "%101", std::nullopt},
    {"NulInside",
     std::string("12\0"
                 "3",
                 4),
     std::nullopt},
    {"LongLeadingZeros", std::string(400, '0') + "9", 9},
};

INSTANTIATE_TEST_SUITE_P(Texts, BoxText, testing::ValuesIn(kCases), CaseName);

} // namespace
} // namespace brownsim
