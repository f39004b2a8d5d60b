#include "watersim/particlefield.h"

#include <cmath>

namespace watersim {

// Every right-hand side below is evaluated in long double (the x87 extended
// format) and narrowed to float exactly where a quantity is stored.
using Ext = long double;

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

void ParticleField::StepParticles(int width, int height)
{
    constexpr int K = 9;
    constexpr float Q = 1.0f;
    const Ext W = width;
    const Ext H = height;

    for (int I = 1; I <= N; ++I) {
        AX[I] = 0;
        AY[I] = 0;
        for (int J = 1; J <= N; ++J) {
            if (J == I)
                continue;
            const float DST2 = D2(X[I], Y[I], X[J], Y[J]);
            const float DST = DST2;
            // Coincident particles exert no force: without a direction the
            // pair is skipped rather than divided by zero.
            if (DST == 0)
                continue;
            const float CA = static_cast<float>((Ext(X[J]) - Ext(X[I])) / Ext(DST));
            const float SA = static_cast<float>((Ext(Y[J]) - Ext(Y[I])) / Ext(DST));
            // Repulsion up to a distance of 1000 pixels; beyond it (only
            // reachable in areas larger than the window's) the same law attracts.
            const Ext magnitude = Ext(Q) * Ext(Q) * K / (Ext(DST2) * Ext(DST2));
            const float AG = static_cast<float>(DST2 <= 1000 ? -magnitude : magnitude);
            AX[I] = static_cast<float>(Ext(AX[I]) + Ext(CA) * Ext(AG));
            AY[I] = static_cast<float>(Ext(AY[I]) + Ext(SA) * Ext(AG));
        }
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
}

} // namespace watersim
