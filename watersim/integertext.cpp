#include "integertext.h"

namespace watersim {

ConversionError::ConversionError(std::string_view text)
    : std::runtime_error("\"" + std::string(text) + "\" is an invalid integer")
{
}

namespace {

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

} // namespace

std::int32_t StrToInt(std::string_view text)
{
    // Anything past 255 characters is refused outright. Only ASCII can form a
    // number, so counting bytes decides the same texts as counting characters.
    if (text.size() > 255)
        throw ConversionError(text);

    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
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
        switch (rest.front()) {
        case '$': case 'x': case 'X': base = 16; ++pos; break;
        case '%': base = 2; ++pos; break;
        case '&': base = 8; ++pos; break;
        default: break;
        }
    }
    if (pos == text.size())
        throw ConversionError(text);

    // Decimal must fit the signed range (one more on the negative side); a
    // prefixed value may use all 32 bits and is read as two's complement.
    const std::uint64_t limit = base != 10 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = digitValue(text[pos]);
        if (digit >= static_cast<int>(base))
            throw ConversionError(text);
        value = value * base + static_cast<unsigned>(digit);
        if (value > limit)
            throw ConversionError(text);
    }
    const auto bits = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

} // namespace watersim
