// The speed and count boxes' conversion: every text is either a value that
// converts back from each of its written forms, or refused with exactly the
// program's message.
#include "common/testsupport/fuzz/conversionproperties.h"
#include "brownsim/integertext.h"

namespace {

std::optional<std::int32_t> convert(const std::string &text)
{
    try {
        return brownsim::StrToInt(text);
    } catch (const brownsim::ConversionError &e) {
        FUZZ_CHECK(e.message() == brownsim::ConversionMessage(text));
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    CheckConversionProperties(std::string(reinterpret_cast<const char *>(data), size), brownsim::BoxSyntax, convert);
    return 0;
}
