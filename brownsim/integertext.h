#pragma once

#include <cstdint>
#include "usererror.h"

#include <string_view>

namespace brownsim {

/// A box's text that is not a whole number; message() is what the user sees.
class ConversionError : public UserError
{
public:
    explicit ConversionError(std::string_view text);
};

/// Converts text (UTF-8) to a signed 32-bit integer: leading spaces, an
/// optional sign, then decimal digits or hexadecimal ones after "$", "x", "X",
/// "0x" or "0X" (at most eight significant). Throws ConversionError otherwise.
std::int32_t StrToInt(std::string_view text);

} // namespace brownsim
