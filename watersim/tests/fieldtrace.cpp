// Prints every quantity of a fixed run bit for bit, so that builds at
// different optimisation levels can be compared: by the step the window
// takes, and by the portable path, whose vector code the optimiser reshapes
// the most.
#include "watersim/particlefield.h"

#include "common/testsupport/expectations/hashing.h"

#include <cstdio>
#include <memory>

int main()
{
    auto field = std::make_unique<watersim::ParticleField>();
    for (watersim::StepPath path : {watersim::Fastest(), watersim::StepPath::Portable}) {
        watersim::UniformSource source;
        for (int count : {300, 7}) {
            field->SeedParticles(count, source);
            for (int step = 0; step < 40; ++step) {
                field->StepParticlesBy(path, 545, 512);
                TestHash hash;
                for (int i = 1; i <= field->N; ++i) {
                    for (float v : {field->X[i], field->Y[i], field->VX[i], field->VY[i], field->AX[i], field->AY[i]})
                        hash.Add(v);
                }
                std::printf("%d %d %d %016llx\n", static_cast<int>(path), count, step,
                            static_cast<unsigned long long>(hash.Value()));
            }
        }
    }
    return 0;
}
