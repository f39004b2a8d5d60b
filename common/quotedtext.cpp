#include "common/quotedtext.h"

namespace {

// The length of the line break that starts text, in bytes, or 0: the
// characters a dialog starts a new line at, which a one-line box shows as
// spaces (LF, VT, FF, CR, NEL, LINE and PARAGRAPH SEPARATOR).
std::size_t lineBreakAt(std::string_view text)
{
    if (text.empty())
        return 0;
    if (text[0] == '\n' || text[0] == '\v' || text[0] == '\f' || text[0] == '\r')
        return 1;
    if (text.starts_with("\u0085"))
        return 2;
    if (text.starts_with("\u2028") || text.starts_with("\u2029"))
        return 3;
    return 0;
}

} // namespace

std::string QuoteText(std::string_view text, char mark)
{
    // Characters are counted by their first bytes: a lead byte announces how
    // many continuation bytes (10xxxxxx) belong to it; any other byte, a
    // stray continuation byte included, starts a character of its own.
    std::size_t characters = 0;
    std::size_t cut = text.size(); // where the first character past the quoted ones begins
    int continuing = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80 && continuing > 0) {
            --continuing;
            continue;
        }
        continuing = (byte & 0xE0) == 0xC0 ? 1 : (byte & 0xF0) == 0xE0 ? 2 : (byte & 0xF8) == 0xF0 ? 3 : 0;
        if (characters == MaxQuotedCharacters)
            cut = i;
        ++characters;
    }
    std::string quoted;
    quoted.reserve(cut + 32);
    quoted += mark;
    for (std::string_view rest = text.substr(0, cut); !rest.empty();) {
        const std::size_t lineBreak = lineBreakAt(rest);
        quoted += lineBreak ? ' ' : rest[0];
        rest.remove_prefix(lineBreak ? lineBreak : 1);
    }
    if (characters > MaxQuotedCharacters) {
        quoted += "\u2026";
        quoted += mark;
        quoted += " (";
        quoted += std::to_string(characters);
        quoted += " characters)";
    } else {
        quoted += mark;
    }
    return quoted;
}
