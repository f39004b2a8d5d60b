#pragma once

#include <cstdint>
#include "usererror.h"

#include <string_view>

namespace watersim {

/// A box's text that is not a whole number; message() is what the user sees.
class ConversionError : public UserError
{
public:
    explicit ConversionError(std::string_view text);
};

/// Converts text (UTF-8) to a signed 32-bit integer: leading spaces and tabs,
/// an optional sign, then decimal digits or digits after a base prefix
/// ("$", "0x", "0X", "x", "X" hexadecimal; "%" binary; "&" octal).
/// Throws ConversionError for anything else, or for more than 255 characters.
std::int32_t StrToInt(std::string_view text);

} // namespace watersim
