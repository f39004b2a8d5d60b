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

// A text longer than a message box can show is quoted by its first 256
// characters, an ellipsis and its length, in the message's own form.
TEST(BoxMessage, QuotesALongTextByItsStartAndLength)
{
    EXPECT_EQ(ConversionMessage(std::string(256, 'x')), "'" + std::string(256, 'x') + "' is not a valid integer value");
    EXPECT_EQ(ConversionMessage(std::string(1 << 20, 'x')),
              "'" + std::string(256, 'x') + "\u2026' (1048576 characters) is not a valid integer value");
}

} // namespace
} // namespace brownsim
