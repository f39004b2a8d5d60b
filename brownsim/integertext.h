#pragma once

#include "common/usererror.h"
#include "common/wholenumber.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace brownsim {

/// The settings boxes' syntax: only spaces lead; hexadecimal prefixes but no
/// binary or octal; no limit on the length.
inline constexpr WholeNumberSyntax BoxSyntax{
    .skipTabs = false, .binaryAndOctal = false, .maxLength = std::numeric_limits<std::size_t>::max()};

/// What the user is told about text that is not a whole number: the text in
/// single quotes, a long one shortened (QuoteText).
std::string ConversionMessage(std::string_view text);

/// A box's text that is not a whole number; message() is ConversionMessage(text).
class ConversionError : public UserError
{
public:
    explicit ConversionError(std::string_view text);
};

/// Converts text (UTF-8) to a signed 32-bit integer in BoxSyntax: leading
/// spaces, an optional sign, then decimal digits or hexadecimal ones after
/// "$", "x", "X", "0x" or "0X" (at most eight significant). Throws
/// ConversionError otherwise.
std::int32_t StrToInt(std::string_view text);

} // namespace brownsim
