#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

/// The parts of the whole-number syntax in which the programs' boxes differ.
struct WholeNumberSyntax
{
    bool skipTabs;         ///< tabs count as leading blanks, besides spaces
    bool binaryAndOctal;   ///< "%" (binary) and "&" (octal) prefixes are known
    std::size_t maxLength; ///< longer texts are refused outright
};

/// Reads text as a signed 32-bit integer: leading blanks, an optional sign,
/// then decimal digits or digits after a base prefix ("$", "0x", "0X", "x",
/// "X" hexadecimal, and "%", "&" where the syntax knows them). A decimal value
/// must fit the signed range; a prefixed one may use all 32 bits and is read
/// as two's complement, a leading "-" negating it. Nothing may follow.
/// Returns nothing when the text is not such a number.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text, const WholeNumberSyntax &syntax);
