#pragma once

#include "common/usererror.h"
#include "common/wholenumber.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace watersim {

/// The count box's syntax: spaces and tabs lead; "%" binary and "&" octal
/// besides the hexadecimal prefixes; at most 255 characters. Only ASCII can
/// form a number, so a limit in bytes refuses the same texts as one in characters.
inline constexpr WholeNumberSyntax CountSyntax{.skipTabs = true, .binaryAndOctal = true, .maxLength = 255};

/// What the user is told about text that is not a whole number: the text in
/// double quotes, a long one shortened (QuoteText).
std::string ConversionMessage(std::string_view text);

/// A box's text that is not a whole number; message() is ConversionMessage(text).
class ConversionError : public UserError
{
public:
    explicit ConversionError(std::string_view text);
};

/// Converts text (UTF-8) to a signed 32-bit integer in CountSyntax: leading
/// spaces and tabs, an optional sign, then decimal digits or digits after a
/// base prefix ("$", "0x", "0X", "x", "X" hexadecimal; "%" binary; "&" octal).
/// Throws ConversionError for anything else, or for more than 255 characters.
std::int32_t StrToInt(std::string_view text);

} // namespace watersim
