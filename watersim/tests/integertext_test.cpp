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

std::string repeated(const std::string &piece, int times)
{
    std::string all;
    for (int k = 0; k < times; ++k)
        all += piece;
    return all;
}

// The message for a text quoted by start, then, when total is not 0, an
// ellipsis and the text's length: built by appending, as GCC 12 at -O3
// warns (wrongly, -Wrestrict) about a literal added before a temporary.
std::string messageQuoting(const std::string &start, std::size_t total)
{
    std::string message = "\"";
    message += start;
    if (total) {
        message += "\u2026\" (";
        message += std::to_string(total);
        message += " characters)";
    } else {
        message += '"';
    }
    message += " is an invalid integer";
    return message;
}

// A text longer than an error dialog can show is quoted by its first 256
// characters, an ellipsis and its length; up to 256 characters, whole. The
// cut never falls inside a character, however the text is encoded.
TEST(CountMessage, QuotesALongTextByItsStartAndLength)
{
    const std::string ya = "\xD1\x8F";           // a two-byte character
    const std::string face = "\xF0\x9F\x98\x80"; // a four-byte one
    const std::string a255(255, 'a');
    const struct
    {
        const char *name;
        std::string text;
        std::string start; ///< what the message quotes of it
        std::size_t total; ///< its length in characters, when it is shortened
    } cases[] = {
        {"256 characters: whole", a255 + "b", a255 + "b", 0},
        {"257 characters: shortened", a255 + "bc", a255 + "b", 257},
        {"a pasted megabyte", std::string(1 << 20, '7'), std::string(256, '7'), 1 << 20},
        {"256 two-byte characters: whole", repeated(ya, 256), repeated(ya, 256), 0},
        {"257 two-byte characters", repeated(ya, 257), repeated(ya, 256), 257},
        {"a four-byte character last of the 256", a255 + face + "b", a255 + face, 257},
        {"a four-byte character first past the 256", a255 + "b" + face, a255 + "b", 257},
        {"stray continuation bytes, one character each", std::string(300, '\x80'), std::string(256, '\x80'), 300},
        {"line breaks, as the box shows them",
         "1\n2\r\n3\v\f4\xC2\x85"
         "5\xE2\x80\xA8"
         "6\xE2\x80\xA9"
         "7",
         "1 2  3  4 5 6 7", 0},
        {"line breaks past the 256 not looked at", a255 + "b\n", a255 + "b", 257},
        {"a lead byte without its continuation", "\xE2" + a255 + "b", "\xE2" + a255, 257},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConversionMessage(c.text), messageQuoting(c.start, c.total)) << c.name;
}

} // namespace
} // namespace watersim
