/*
 * Fills a particle field with its starting state and advances it by whichever step evaluation
 * suits the machine. StepParticles takes its path from Fastest() and passes it to StepParticlesBy,
 * which hands the field itself to the chosen step template to be changed in place. The path is
 * settled once per process, while the field can be seeded again at will: seeding resets N and
 * clears the motion of entries 1..N.
 */
#include "watersim/particlefield.h"

#include "watersim/literalstep.h"
#include "watersim/stepplan.h"

#include "common/cpufeatures.h"
#include "common/forcedpath.h"

#include <iterator>

namespace watersim {

using detail::Ext;

UniformSource &UniformSource::program()
{
    static UniformSource source;
    return source;
}

float D2(float X1, float Y1, float X2, float Y2)
{
    // Widening before the subtraction keeps the differences from being rounded to float first.
    return detail::DistanceOf<Ext>(Ext(X2) - Ext(X1), Ext(Y2) - Ext(Y1));
}

void ParticleField::SeedParticles(std::int32_t count, UniformSource &source)
{
    N = (count < 1 || count > Capacity) ? 1 : count;
    for (int I = 1; I <= N; ++I) {
        // The draw stays below 1, but the narrowing can round up: (1 - 2^-32) * 512 becomes
        // exactly 512 as a float. Swapping the x and y draws would change every seeded layout.
        X[I] = static_cast<float>(source.next() * 512);
        Y[I] = static_cast<float>(source.next() * 512);
        M[I] = 1;
        AX[I] = 0;
        AY[I] = 0;
        VX[I] = 0;
        VY[I] = 0;
    }
}

bool Available(StepPath path)
{
    switch (path) {
    case StepPath::Literal:
    case StepPath::Portable:
    case StepPath::SoftLiteral: return true;
    case StepPath::Avx2: return cpufeatures::Avx2Fma();
    }
    return false;
}

StepPath Fastest()
{
    // Where long double is the x87 format its literal step is close to the
    // portable one; elsewhere the portable path keeps the software type rare.
    static const StepPath fastest = [] {
        // Entries must follow the order of StepPath, because the forced index is cast straight
        // back to it; the assertion below checks only their number.
        const NamedPath paths[] = {
            {"literal", true}, {"avx2", Available(StepPath::Avx2)}, {"portable", true}, {"soft-literal", true}};
        static_assert(std::size(paths) == static_cast<std::size_t>(StepPath::SoftLiteral) + 1);
        const int forced =
            ForcedPath({"watersim", paths, static_cast<int>(StepPath::Literal), static_cast<int>(StepPath::Portable)});
        // A negative index means that no path was forced.
        return forced >= 0                 ? static_cast<StepPath>(forced)
               : Available(StepPath::Avx2) ? StepPath::Avx2
               : ExtendedIsX87             ? StepPath::Literal
                                           : StepPath::Portable;
    }();
    return fastest;
}

void ParticleField::StepParticles(int width, int height) { StepParticlesBy(Fastest(), width, height); }

void ParticleField::StepParticlesBy(StepPath path, int width, int height)
{
    assert(Available(path));
    switch (path) {
    case StepPath::Literal:
        // The arithmetic as written, the reference of the other paths.
        detail::StepLiteralIn<Ext>(*this, width, height);
        return;
    case StepPath::SoftLiteral: detail::StepLiteralIn<detail::Soft>(*this, width, height); return;
    case StepPath::Portable: detail::StepPortable<detail::Redo::Flagged>(*this, width, height); return;
    case StepPath::Avx2:
        // Built for x86-64 alone (cpufeatures.h), and available nowhere else.
        if constexpr (cpufeatures::X86_64)
            detail::StepAvx2<detail::Redo::Flagged>(*this, width, height);
        return;
    }
}

} // namespace watersim
