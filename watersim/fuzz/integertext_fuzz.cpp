// The count box's conversion: every text is either a value that converts back
// from each of its written forms, or refused with exactly the program's message.
#include "fuzzcheck.h"
#include "integertext.h"

#include <optional>

using watersim::ConversionError;
using watersim::StrToInt;

namespace {

std::optional<std::int32_t> convert(const std::string &text)
{
    try {
        return StrToInt(text);
    } catch (const ConversionError &e) {
        FUZZ_CHECK(e.message() == "\"" + text + "\" is an invalid integer");
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::optional<std::int32_t> value = convert(text);

    // Blanks, a sign and decimal digits only: compare with the reference.
    const std::size_t start = text.find_first_not_of(" \t");
    if (start != std::string::npos && size <= 255) {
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
    if (!value)
        return 0;

    const std::int32_t v = *value;
    const auto bits = static_cast<std::uint32_t>(v);
    FUZZ_CHECK(convert(std::to_string(v)) == v);
    for (const char *prefix : {"$", "0x", "0X", "x", "X"}) {
        FUZZ_CHECK(convert(prefix + InBase(bits, 16)) == v);
        FUZZ_CHECK(convert(prefix + InBase(bits, 16, true)) == v);
    }
    FUZZ_CHECK(convert("%" + InBase(bits, 2)) == v);
    FUZZ_CHECK(convert("&" + InBase(bits, 8)) == v);

    if (size < 255) {
        FUZZ_CHECK(convert(" " + text) == v);
        FUZZ_CHECK(convert("\t" + text) == v);
        if (text[0] != ' ' && text[0] != '\t' && text[0] != '+' && text[0] != '-') {
            FUZZ_CHECK(convert("+" + text) == v);
            FUZZ_CHECK(convert("-" + text) == static_cast<std::int32_t>(0u - bits));
        }
    } else {
        FUZZ_CHECK(!convert(" " + text)); // past 255 characters
    }
    FUZZ_CHECK(!convert(text + " "));
    return 0;
}
