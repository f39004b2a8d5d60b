#pragma once

// A table of box texts for a program's whole-number conversion, checked with
// GoogleTest: each text converts to its value or is refused with the message.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

struct ConversionCase
{
    const char *name;
    std::string text;
    std::optional<std::int32_t> value; ///< nullopt: the text is refused
    friend void PrintTo(const ConversionCase &c, std::ostream *os) { *os << '[' << c.text << ']'; }
};

/// Names a parameterised test's rows after their cases.
inline std::string CaseName(const testing::TestParamInfo<ConversionCase> &row) { return row.param.name; }

/// Checks that convert(c.text) gives c.value, or throws Error whose message()
/// is message(c.text).
template <typename Error, typename Convert, typename Message>
void ExpectConversion(const ConversionCase &c, Convert convert, Message message)
{
    if (c.value) {
        EXPECT_EQ(convert(c.text), *c.value);
        return;
    }
    try {
        convert(c.text);
        ADD_FAILURE() << "accepted [" << c.text << "]";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), message(c.text));
    }
}
