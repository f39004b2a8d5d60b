/*
 * Converts text to a signed 32-bit integer, or throws an error that quotes the refused text.
 */
#include "watersim/integertext.h"

#include "common/quotedtext.h"

namespace watersim {

std::string ConversionMessage(std::string_view text) { return QuoteText(text, '"') + " is an invalid integer"; }

ConversionError::ConversionError(std::string_view text)
    : UserError(ConversionMessage(text))
{}

std::int32_t StrToInt(std::string_view text)
{
    // The condition tests whether a value is present, so a parsed 0 is returned, not refused.
    if (const auto value = ParseWholeNumber(text, CountSyntax))
        return *value;
    throw ConversionError(text);
}

} // namespace watersim
