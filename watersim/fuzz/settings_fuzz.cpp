// From the count box's text to the seeded field: any text either seeds a
// field of 1..1000 particles at rest inside the seeding square, or is refused
// and leaves the field as it was.
#include "common/testsupport/fuzz/fuzzcheck.h"
#include "watersim/integertext.h"
#include "watersim/particlefield.h"

#include <cmath>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const auto field = std::make_unique<watersim::ParticleField>();
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::int32_t before = field->N;

    std::int32_t count = 0;
    try {
        count = watersim::StrToInt(text);
    } catch (const watersim::ConversionError &) {
        FUZZ_CHECK(field->N == before);
        return 0;
    }
    field->SeedParticles(count);
    FUZZ_CHECK(field->N == (count >= 1 && count <= 1000 ? count : 1));
    for (int i = 1; i <= field->N; ++i) {
        FUZZ_CHECK(field->X[i] >= 0 && field->X[i] <= 512 && field->Y[i] >= 0 && field->Y[i] <= 512);
        FUZZ_CHECK(field->M[i] == 1 && field->VX[i] == 0 && field->VY[i] == 0);
    }
    if (field->N <= 40) { // a step at every count would make fuzzing crawl
        field->StepParticles(545, 512);
        for (int i = 1; i <= field->N; ++i) {
            FUZZ_CHECK(std::isfinite(field->VX[i]) && std::isfinite(field->VY[i]));
            FUZZ_CHECK(field->X[i] >= 1 && field->X[i] <= 544 && field->Y[i] >= 1 && field->Y[i] <= 511);
        }
    }
    return 0;
}
