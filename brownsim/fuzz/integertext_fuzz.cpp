// The speed and count boxes' conversion: every text is either a value that
// converts back from each of its written forms, or refused with exactly the
// program's message.
#include "conversionproperties.h"
#include "integertext.h"

#include <limits>

namespace {

std::optional<std::int32_t> convert(const std::string &text)
{
    try {
        return brownsim::StrToInt(text);
    } catch (const brownsim::ConversionError &e) {
        FUZZ_CHECK(e.message() == "'" + text + "' is not a valid integer value");
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    constexpr WholeNumberSyntax syntax{
        .skipTabs = false, .binaryAndOctal = false, .maxLength = std::numeric_limits<std::size_t>::max()};
    CheckConversionProperties(std::string(reinterpret_cast<const char *>(data), size), syntax, convert);
    return 0;
}
