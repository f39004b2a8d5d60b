#pragma once

// The pieces of a step that every path shares, and the fast path itself.
// Internal to the particle field.

#include "watersim/particlefield.h"

#include "common/extended.h"

#include <cmath>

namespace watersim::detail {

// Every right-hand side here is evaluated in the x87 extended format and
// narrowed to float exactly where a quantity is stored. The kernels take the
// type as a parameter, so that a path may run through the software type
// wherever long double is the x87 format too.
using Ext = Extended;
using Soft = SoftExtended;

/// D2 evaluated in E.
template <typename E = Ext>
inline float DistanceIn(float X1, float Y1, float X2, float Y2)
{
    using std::sqrt;
    const E dx = E(X2) - E(X1);
    const E dy = E(Y2) - E(Y1);
    return static_cast<float>(sqrt(dx * dx + dy * dy));
}

inline constexpr int K = 9;
inline constexpr float Q = 1.0f;

/// The pair's unit vector ca, sa and force ag, as the step stores them; false
/// (and all three 0, which leaves an accumulation unchanged) for coincident
/// particles, which exert no force.
template <typename E = Ext>
inline bool ExactTerms(float xi, float yi, float xj, float yj, float &ca, float &sa, float &ag)
{
    const float DST2 = DistanceIn<E>(xi, yi, xj, yj);
    const float DST = DST2;
    // Without a direction the pair is skipped rather than divided by zero.
    if (DST == 0) {
        ca = sa = ag = 0;
        return false;
    }
    ca = static_cast<float>((E(xj) - E(xi)) / E(DST));
    sa = static_cast<float>((E(yj) - E(yi)) / E(DST));
    // Repulsion up to a distance of 1000 pixels; beyond it (only reachable in
    // areas larger than the window's) the same law attracts.
    const E magnitude = E(Q) * E(Q) * K / (E(DST2) * E(DST2));
    ag = static_cast<float>(DST2 <= 1000 ? -magnitude : magnitude);
    return true;
}

/// a + c g as the step accumulates a force component.
template <typename E = Ext>
inline float ExactAccumulate(float a, float c, float g) { return static_cast<float>(E(a) + E(c) * E(g)); }

/// The force of J at (xj, yj) on I at (xi, yi), added to ax and ay as the
/// step's arithmetic adds it.
template <typename E = Ext>
inline void ExactPair(float xi, float yi, float xj, float yj, float &ax, float &ay)
{
    float CA, SA, AG;
    if (!ExactTerms<E>(xi, yi, xj, yj, CA, SA, AG))
        return;
    ax = ExactAccumulate<E>(ax, CA, AG);
    ay = ExactAccumulate<E>(ay, SA, AG);
}

/// Particle I's velocity and position from its accumulated force, then the
/// walls, evaluated in E.
template <typename E = Ext>
void MoveAndBounceIn(ParticleField &field, int I, int width, int height)
{
    const E W = width;
    const E H = height;
    auto &[M, X, Y, AX, AY, VX, VY, N] = field;
    VX[I] = static_cast<float>(E(VX[I]) + E(AX[I]));
    VY[I] = static_cast<float>(E(VY[I]) + E(AY[I]));
    X[I] = static_cast<float>(E(X[I]) + E(VX[I]));
    Y[I] = static_cast<float>(E(Y[I]) + E(VY[I]));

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

/// Particle I's velocity and position from its accumulated force, then the walls.
inline void MoveAndBounce(ParticleField &field, int I, int width, int height)
{
    MoveAndBounceIn<Ext>(field, I, width, height);
}

/// The literal step with every right-hand side evaluated in E.
template <typename E>
void StepLiteralIn(ParticleField &field, int width, int height)
{
    auto &[M, X, Y, AX, AY, VX, VY, N] = field;
    for (int I = 1; I <= N; ++I) {
        AX[I] = 0;
        AY[I] = 0;
        for (int J = 1; J <= N; ++J) {
            if (J != I)
                ExactPair<E>(X[I], Y[I], X[J], Y[J], AX[I], AY[I]);
        }
        MoveAndBounceIn<E>(field, I, width, height);
    }
}

/// The step by the portable double-precision path, redoing what it cannot
/// trust in the software extended type.
void StepPortable(ParticleField &field, int width, int height, bool everyPairExact);

/// The step by the AVX2 and FMA path; only where the processor has both.
void StepAvx2(ParticleField &field, int width, int height, bool everyPairExact);

} // namespace watersim::detail
