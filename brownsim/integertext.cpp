/*
 * Turns a settings box's text into a number or throws; the exception carries exactly what
 * ConversionMessage() gives for that text, so callers can compare the two.
 */
#include "brownsim/integertext.h"

#include "common/quotedtext.h"

namespace brownsim {

std::string ConversionMessage(std::string_view text) { return QuoteText(text, '\'') + " is not a valid integer value"; }

ConversionError::ConversionError(std::string_view text)
    : UserError(ConversionMessage(text))
{}

std::int32_t StrToInt(std::string_view text)
{
    if (const auto value = ParseWholeNumber(text, BoxSyntax))
        return *value;
    throw ConversionError(text);
}

} // namespace brownsim
