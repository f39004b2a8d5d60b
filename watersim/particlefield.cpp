/*
 * Seeds the particle field and sends each step to one of the evaluation kernels. StepParticles and
 * StepParticlesBy both end in detail::StepBy, the first with the path from Fastest(), the second
 * with the caller's. Seeding comes first: N is 0 until then, and the kernels loop over 1..N.
 */
#include "watersim/particlefield.h"

#include "watersim/stepkernels.h"

#include "common/literalpaths.h"

namespace watersim {

using detail::Ext;

UniformSource &UniformSource::program()
{
    static UniformSource source;
    return source;
}

float D2(float X1, float Y1, float X2, float Y2) { return detail::DistanceIn<Ext>(X1, Y1, X2, Y2); }

void ParticleField::SeedParticles(std::int32_t count, UniformSource &source)
{
    // A count out of range is not clamped to the nearer limit: 1001 gives one particle, not 1000.
    N = (count < 1 || count > Capacity) ? 1 : count;
    for (int I = 1; I <= N; ++I) {
        // The largest draw, 1 - 2^-32, gives 512 - 2^-23, which rounds to the float 512, so the
        // far edge can occur.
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
    case StepPath::Avx2:
#if defined(__x86_64__)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
        return false;
#endif
    }
    return false;
}

StepPath Fastest()
{
    // Where long double is the x87 format its literal step is close to the
    // portable one; elsewhere the portable path keeps the software type rare.
    static const StepPath fastest = LiteralPathsForced()        ? StepPath::Literal
                                    : Available(StepPath::Avx2) ? StepPath::Avx2
                                    : ExtendedIsX87             ? StepPath::Literal
                                                                : StepPath::Portable;
    // Settled at the first call and kept, so a later change in what LiteralPathsForced() returns
    // has no effect.
    return fastest;
}

void ParticleField::StepParticles(int width, int height) { detail::StepBy(*this, Fastest(), width, height, false); }

void ParticleField::StepParticlesBy(StepPath path, int width, int height)
{
    detail::StepBy(*this, path, width, height, false);
}

void detail::StepBy(ParticleField &field, StepPath path, int width, int height, bool everyPairExact)
{
    // everyPairExact reaches only the Portable and Avx2 kernels; the literal ones evaluate every
    // pair in their extended type anyway.
    switch (path) {
    case StepPath::Literal:
        // The arithmetic as written, the reference of the other paths.
        StepLiteralIn<Ext>(field, width, height);
        return;
    case StepPath::SoftLiteral: StepLiteralIn<Soft>(field, width, height); return;
    case StepPath::Portable: StepPortable(field, width, height, everyPairExact); return;
    case StepPath::Avx2: assert(Available(StepPath::Avx2));
#if defined(__x86_64__)
        StepAvx2(field, width, height, everyPairExact);
#endif
        return;
    }
}

} // namespace watersim
