// The count box's conversion: every text is either a value that converts back
// from each of its written forms, or refused with exactly the program's message.
#include "common/testsupport/fuzz/conversionproperties.h"
#include "watersim/integertext.h"

namespace {

std::optional<std::int32_t> convert(const std::string &text)
{
    try {
        return watersim::StrToInt(text);
    } catch (const watersim::ConversionError &e) {
        FUZZ_CHECK(e.message() == watersim::ConversionMessage(text));
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    CheckConversionProperties(std::string(reinterpret_cast<const char *>(data), size), watersim::CountSyntax, convert);
    return 0;
}
