#include "integertext.h"

#include "wholenumber.h"

namespace watersim {

ConversionError::ConversionError(std::string_view text)
    : UserError("\"" + std::string(text) + "\" is an invalid integer")
{
}

std::int32_t StrToInt(std::string_view text)
{
    // Only ASCII can form a number, so a limit in bytes refuses the same
    // texts as one in characters.
    constexpr WholeNumberSyntax syntax{.skipTabs = true, .binaryAndOctal = true, .maxLength = 255};
    if (const auto value = ParseWholeNumber(text, syntax))
        return *value;
    throw ConversionError(text);
}

} // namespace watersim
