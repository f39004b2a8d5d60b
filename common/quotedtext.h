#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The most characters of a box's text a message quotes: an error dialog
/// shows them in a few lines at once, where it would take seconds to lay
/// out a pasted megabyte.
inline constexpr std::size_t MaxQuotedCharacters = 256;

/// text (UTF-8) between two marks, as a message quotes it: whole when it has
/// at most MaxQuotedCharacters characters, otherwise its first
/// MaxQuotedCharacters characters and "…" between the marks, followed by
/// " (N characters)". A line break in it is quoted as a space, as a
/// one-line box shows it, so that the quote stays a few lines long. A byte
/// that is not part of a well-formed UTF-8 sequence counts as one character.
std::string QuoteText(std::string_view text, char mark);
