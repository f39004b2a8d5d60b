#pragma once

// The properties a program's whole-number conversion must have, checked on
// any text a fuzzer makes.

#include "common/testsupport/fuzz/fuzzcheck.h"
#include "common/wholenumber.h"

#include <optional>
#include <string>

/// Checks text against the properties of syntax. convert(text) must give the
/// value of an accepted text, or nullopt having checked the refusal's message.
template <typename Convert>
void CheckConversionProperties(const std::string &text, const WholeNumberSyntax &syntax, Convert convert)
{
    const std::optional<std::int32_t> value = convert(text);
    const std::string blanks = syntax.skipTabs ? " \t" : " ";
    const bool roomForOneMore = text.size() < syntax.maxLength;

    // Blanks, a sign and decimal digits only: compare with the reference.
    const std::size_t start = text.find_first_not_of(blanks);
    if (start != std::string::npos && text.size() <= syntax.maxLength) {
        std::string_view rest = std::string_view(text).substr(start);
        const bool negative = rest.front() == '-';
        if (rest.front() == '+' || rest.front() == '-')
            rest.remove_prefix(1);
        if (!rest.empty() && rest.find_first_not_of("0123456789") == std::string_view::npos) {
            std::int64_t expected = 0;
            const bool fits = DecimalReference(rest, negative, expected);
            FUZZ_CHECK(value.has_value() == fits);
            FUZZ_CHECK(!fits || *value == expected);
        }
    }
    FUZZ_CHECK(!convert(text + " "));
    if (!value) {
        FUZZ_CHECK(!convert(" " + text) || !roomForOneMore);
        return;
    }

    // Every written form of the value converts back to it.
    const std::int32_t v = *value;
    const auto bits = static_cast<std::uint32_t>(v);
    FUZZ_CHECK(convert(std::to_string(v)) == v);
    for (const char *prefix : {"$", "0x", "0X", "x", "X"}) {
        FUZZ_CHECK(convert(prefix + InBase(bits, 16)) == v);
        FUZZ_CHECK(convert(prefix + std::string("00") + InBase(bits, 16, true)) == v);
    }
    FUZZ_CHECK((convert("%" + InBase(bits, 2)) == v) == syntax.binaryAndOctal);
    FUZZ_CHECK((convert("&" + InBase(bits, 8)) == v) == syntax.binaryAndOctal);

    // Leading blanks are skipped; a sign before the number applies to it.
    FUZZ_CHECK((convert(" " + text) == v) == roomForOneMore);
    FUZZ_CHECK((convert("\t" + text) == v) == (syntax.skipTabs && roomForOneMore));
    if (roomForOneMore && blanks.find(text[0]) == std::string::npos && text[0] != '+' && text[0] != '-') {
        FUZZ_CHECK(convert("+" + text) == v);
        FUZZ_CHECK(convert("-" + text) == static_cast<std::int32_t>(0u - bits));
    }
}
