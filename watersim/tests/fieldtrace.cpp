// Prints every quantity of a fixed run bit for bit, so that builds at
// different optimisation levels can be compared.
#include "watersim/particlefield.h"

#include <bit>
#include <cstdio>
#include <memory>

int main()
{
    auto field = std::make_unique<watersim::ParticleField>();
    watersim::UniformSource source;
    for (int count : {300, 7}) {
        field->SeedParticles(count, source);
        for (int step = 0; step < 40; ++step) {
            field->StepParticles(545, 512);
            unsigned long long hash = 1469598103934665603ull;
            for (int i = 1; i <= field->N; ++i) {
                for (float v : {field->X[i], field->Y[i], field->VX[i], field->VY[i], field->AX[i], field->AY[i]})
                    hash = (hash ^ std::bit_cast<std::uint32_t>(v)) * 1099511628211ull;
            }
            std::printf("%d %d %016llx\n", count, step, hash);
        }
    }
    return 0;
}
