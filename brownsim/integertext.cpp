#include "integertext.h"

#include "wholenumber.h"

#include <limits>

namespace brownsim {

ConversionError::ConversionError(std::string_view text)
    : UserError("'" + std::string(text) + "' is not a valid integer value")
{
}

std::int32_t StrToInt(std::string_view text)
{
    constexpr WholeNumberSyntax syntax{
        .skipTabs = false, .binaryAndOctal = false, .maxLength = std::numeric_limits<std::size_t>::max()};
    if (const auto value = ParseWholeNumber(text, syntax))
        return *value;
    throw ConversionError(text);
}

} // namespace brownsim
