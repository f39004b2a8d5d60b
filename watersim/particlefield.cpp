#include "watersim/particlefield.h"

#include "watersim/stepkernels.h"

#include "common/literalpaths.h"

#include <cmath>

namespace watersim {

using detail::Ext;

UniformSource &UniformSource::program()
{
    static UniformSource source;
    return source;
}

float D2(float X1, float Y1, float X2, float Y2)
{
    const Ext dx = Ext(X2) - Ext(X1);
    const Ext dy = Ext(Y2) - Ext(Y1);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

void ParticleField::SeedParticles(std::int32_t count, UniformSource &source)
{
    N = (count < 1 || count > Capacity) ? 1 : count;
    for (int I = 1; I <= N; ++I) {
        X[I] = static_cast<float>(source.next() * 512);
        Y[I] = static_cast<float>(source.next() * 512);
        M[I] = 1;
        AX[I] = 0;
        AY[I] = 0;
        VX[I] = 0;
        VY[I] = 0;
    }
}

void detail::MoveAndBounce(ParticleField &field, int I, int width, int height)
{
    const Ext W = width;
    const Ext H = height;
    auto &[M, X, Y, AX, AY, VX, VY, N] = field;
    VX[I] = static_cast<float>(Ext(VX[I]) + Ext(AX[I]));
    VY[I] = static_cast<float>(Ext(VY[I]) + Ext(AY[I]));
    X[I] = static_cast<float>(Ext(X[I]) + Ext(VX[I]));
    Y[I] = static_cast<float>(Ext(Y[I]) + Ext(VY[I]));

    if (X[I] > W - M[I]) {
        X[I] = static_cast<float>(W - M[I]);
        VX[I] = -VX[I];
    }
    if (X[I] < M[I]) {
        X[I] = M[I];
        VX[I] = -VX[I];
    }
    if (Y[I] > H - M[I]) {
        Y[I] = static_cast<float>(H - M[I]);
        VY[I] = -VY[I];
    }
    if (Y[I] < M[I]) {
        Y[I] = M[I];
        VY[I] = -VY[I];
    }
}

namespace {

// Particle I's pairs with J = from .. to - 1 (X and Y indexed from 0), added
// to ax and ay: ExactPair's arithmetic, written out so that the differences
// and the distance stay in registers and only the stored quantities (DST2,
// CA, SA, AG and the sums) are rounded to float.
void literalRow(const float *X, const float *Y, int from, int to, int I, float &ax, float &ay)
{
    const Ext xi = X[I - 1];
    const Ext yi = Y[I - 1];
    for (int J = from; J < to; ++J) {
        const Ext dx = Ext(X[J - 1]) - xi;
        const Ext dy = Ext(Y[J - 1]) - yi;
        const float DST2 = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        const float DST = DST2;
        if (DST == 0)
            continue; // coincident: no direction and no force
        const float CA = static_cast<float>(dx / DST);
        const float SA = static_cast<float>(dy / DST);
        const Ext magnitude = Ext(detail::Q) * Ext(detail::Q) * detail::K / (Ext(DST2) * Ext(DST2));
        const float AG = static_cast<float>(DST2 <= detail::Range ? -magnitude : magnitude);
        ax = static_cast<float>(ax + Ext(CA) * AG);
        ay = static_cast<float>(ay + Ext(SA) * AG);
    }
}

} // namespace

bool Available(StepPath path)
{
    switch (path) {
    case StepPath::Literal:
        return true;
    case StepPath::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }
    return false;
}

StepPath Fastest()
{
    static const StepPath fastest =
        !LiteralPathsForced() && Available(StepPath::Avx2) ? StepPath::Avx2 : StepPath::Literal;
    return fastest;
}

void ParticleField::StepParticles(int width, int height)
{
    detail::StepBy(*this, Fastest(), width, height, false);
}

void ParticleField::StepParticlesBy(StepPath path, int width, int height)
{
    detail::StepBy(*this, path, width, height, false);
}

void detail::StepBy(ParticleField &field, StepPath path, int width, int height, bool everyPairExact)
{
    auto &[M, X, Y, AX, AY, VX, VY, N] = field;
    switch (path) {
    case StepPath::Literal:
        // The arithmetic as written, the reference of the other paths.
        for (int I = 1; I <= N; ++I) {
            AX[I] = 0;
            AY[I] = 0;
            float ax = 0;
            float ay = 0;
            literalRow(X.data(), Y.data(), 1, I, I, ax, ay);
            literalRow(X.data(), Y.data(), I + 1, N + 1, I, ax, ay);
            AX[I] = ax;
            AY[I] = ay;
            detail::MoveAndBounce(field, I, width, height);
        }
        return;
    case StepPath::Avx2:
        assert(Available(StepPath::Avx2));
        detail::StepAvx2(field, width, height, everyPairExact);
        return;
    }
}

} // namespace watersim
