/*
 * Reads a number in one pass from left to right: blanks, sign, base prefix, then digits checked
 * against the base and a limit. The sign is applied last, on unsigned bits.
 */
#include "common/wholenumber.h"

namespace {

unsigned digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    // Larger than any base used, so the caller's digit >= base test refuses such characters too.
    return 99;
}

} // namespace

std::optional<std::int32_t> ParseWholeNumber(std::string_view text, const WholeNumberSyntax &syntax)
{
    if (text.size() > syntax.maxLength)
        return std::nullopt;

    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (syntax.skipTabs && text[pos] == '\t')))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';

    unsigned base = 10;
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        pos += 2;
    } else if (!rest.empty()) {
        const char c = rest.front();
        if (c == '$' || c == 'x' || c == 'X')
            base = 16;
        else if (syntax.binaryAndOctal && c == '%')
            base = 2;
        else if (syntax.binaryAndOctal && c == '&')
            base = 8;
        if (base != 10)
            ++pos;
    }
    // Refuses texts without digits, such as "", "-" or "$".
    if (pos == text.size())
        return std::nullopt;

    // A decimal value must fit the signed range (one more on the negative
    // side); a prefixed value may use all 32 bits.
    const std::uint64_t limit = base != 10 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    // 64 bits wide, so a step past the 32-bit limit is seen before it can wrap.
    std::uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const unsigned digit = digitValue(text[pos]);
        if (digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    // Negating unsigned avoids signed overflow: "-2147483648" keeps bits 0x80000000, and "-$1"
    // gives 0xFFFFFFFF, which is -1.
    const auto bits = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}
