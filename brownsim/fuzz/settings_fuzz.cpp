// From the three settings boxes' texts (radius, speed, count, separated by
// newlines) to the scattered table: the boxes are read in order, the first
// bad one stops the reading with its message and leaves the later settings
// as they were; accepted settings scatter and advance inside the walls.
#include "common/testsupport/fuzz/fuzzcheck.h"
#include "brownsim/integertext.h"
#include "brownsim/settings.h"

#include <memory>
#include <optional>

using namespace brownsim;

namespace {

constexpr int W = 840;
constexpr int H = 568;
constexpr std::int32_t Untouched = -123456789;

std::optional<std::int32_t> number(const std::string &text)
{
    try {
        return StrToInt(text);
    } catch (const ConversionError &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const auto table = std::make_unique<ParticleTable>();
    std::string boxes[3];
    int box = 0;
    for (std::size_t k = 0; k < size; ++k) {
        if (data[k] == '\n' && box < 2)
            ++box;
        else
            boxes[box] += static_cast<char>(data[k]);
    }
    table->ParticleRadius = table->MaxSpeed = table->ParticleCount = Untouched;

    std::string error;
    try {
        ApplySettings(*table, boxes[0], boxes[1], boxes[2]);
    } catch (const UserError &e) {
        error = e.message();
    }

    const auto radius = number(boxes[0]);
    const auto speed = number(boxes[1]);
    const auto count = number(boxes[2]);
    if (!radius) {
        FUZZ_CHECK(error == ConversionMessage(boxes[0]));
        FUZZ_CHECK(table->ParticleRadius == Untouched && table->MaxSpeed == Untouched);
        return 0;
    }
    if (*radius < 1 || *radius > MaxRadius) {
        FUZZ_CHECK(error == RadiusMessage(*radius));
        FUZZ_CHECK(table->ParticleRadius == Untouched && table->MaxSpeed == Untouched);
        return 0;
    }
    FUZZ_CHECK(table->ParticleRadius == *radius);
    if (!speed) {
        FUZZ_CHECK(error == ConversionMessage(boxes[1]));
        FUZZ_CHECK(table->MaxSpeed == Untouched && table->ParticleCount == Untouched);
        return 0;
    }
    FUZZ_CHECK(table->MaxSpeed == *speed);
    if (!count) {
        FUZZ_CHECK(error == ConversionMessage(boxes[2]));
        FUZZ_CHECK(table->ParticleCount == Untouched);
        return 0;
    }
    if (*count > Capacity) {
        FUZZ_CHECK(error == CountMessage(*count));
        FUZZ_CHECK(table->ParticleCount == Untouched);
        return 0;
    }
    FUZZ_CHECK(error.empty() && table->ParticleCount == *count);

    table->ScatterParticles(W, H, static_cast<std::uint32_t>(size));
    const int particles = *count < 0 ? 0 : *count;
    const int R = table->ParticleRadius;
    for (int i = 1; i <= particles; ++i) {
        const TParticle &p = table->Particles(i);
        FUZZ_CHECK(p.PosX >= R && p.PosX < W - R && p.PosY >= R && p.PosY < H - R);
    }
    if (particles <= 300) { // a pass at every count would make fuzzing crawl
        for (int i = 1; i <= particles; ++i) {
            table->AdvanceParticle(i, W, H);
            const TParticle &p = table->Particles(i);
            FUZZ_CHECK(p.PosX >= R && p.PosX <= W - R && p.PosY >= R && p.PosY <= H - R);
        }
    }
    return 0;
}
