#pragma once

// The pieces of a step that every path shares, and the fast path itself.
// Internal to the particle field.

#include "watersim/particlefield.h"

#include "common/extended.h"

#include <bit>
#include <cmath>
#include <cstdint>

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

// The force law: particles at distance d repel with strength K Q^2 / d^2
// up to Range pixels (beyond it, only reachable in areas larger than the
// window's, the same law attracts). Every path evaluates it from these.
inline constexpr int K = 9;
inline constexpr float Q = 1.0f;
inline constexpr float Strength = K * Q * Q; // exact: a small whole number
inline constexpr int Range = 1000;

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
    const E magnitude = E(Q) * E(Q) * K / (E(DST2) * E(DST2));
    ag = static_cast<float>(DST2 <= Range ? -magnitude : magnitude);
    return true;
}

/// a + c g as the step accumulates a force component.
template <typename E = Ext>
inline float ExactAccumulate(float a, float c, float g)
{
    return static_cast<float>(E(a) + E(c) * E(g));
}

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

/// Particle I's pairs with J = from .. to - 1 (X and Y indexed from 0),
/// added to ax and ay: ExactPair's arithmetic in E, written out so that the
/// differences and the distance stay in registers and only the stored
/// quantities (DST2, CA, SA, AG and the sums) are rounded to float.
template <typename E>
inline void LiteralRowIn(const float *X, const float *Y, int from, int to, int I, float &ax, float &ay)
{
    using std::sqrt;
    const E xi = X[I - 1];
    const E yi = Y[I - 1];
    for (int J = from; J < to; ++J) {
        const E dx = E(X[J - 1]) - xi;
        const E dy = E(Y[J - 1]) - yi;
        const float DST2 = static_cast<float>(sqrt(dx * dx + dy * dy));
        const float DST = DST2;
        if (DST == 0)
            continue; // coincident: no direction and no force
        const float CA = static_cast<float>(dx / E(DST));
        const float SA = static_cast<float>(dy / E(DST));
        const E magnitude = E(Q) * E(Q) * K / (E(DST2) * E(DST2));
        const float AG = static_cast<float>(DST2 <= Range ? -magnitude : magnitude);
        ax = static_cast<float>(E(ax) + E(CA) * E(AG));
        ay = static_cast<float>(E(ay) + E(SA) * E(AG));
    }
}

/// The literal step with every right-hand side evaluated in E.
template <typename E>
void StepLiteralIn(ParticleField &field, int width, int height)
{
    auto &[M, X, Y, AX, AY, VX, VY, N] = field;
    for (int I = 1; I <= N; ++I) {
        AX[I] = 0;
        AY[I] = 0;
        float ax = 0;
        float ay = 0;
        LiteralRowIn<E>(X.data(), Y.data(), 1, I, I, ax, ay);
        LiteralRowIn<E>(X.data(), Y.data(), I + 1, N + 1, I, ax, ay);
        AX[I] = ax;
        AY[I] = ay;
        MoveAndBounceIn<E>(field, I, width, height);
    }
}

// Both fast paths keep a double q only where no float rounding boundary lies
// within their tolerance of it (their proofs are at the top of faststep.cpp
// and portablestep.cpp): these are that test's constants and its plain form.
inline constexpr std::uint64_t BelowFloat = (std::uint64_t{1} << 29) - 1; // double bits a float drops
inline constexpr std::uint64_t Midpoint = std::uint64_t{1} << 28;
inline constexpr std::uint64_t Units = 16;                 // the tolerance, in last places
inline constexpr std::uint64_t SmallExponent = 1023 - 126; // below: redo

/// True when the float nearest q may not be the float that the extended
/// evaluation of q's exact value rounds to: within Units last places of q
/// of a midpoint between floats, or too small for a normal float (but 0).
inline bool NearBoundary(double q)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(q);
    const std::uint64_t exponent = bits >> 52 & 0x7FF;
    if (exponent < SmallExponent)
        return (bits << 1) != 0; // zero is exact; anything this small is redone
    return ((bits - (Midpoint - Units)) & BelowFloat) < 2 * Units;
}

/// The step by the portable double-precision path, redoing what it cannot
/// trust in the software extended type.
void StepPortable(ParticleField &field, int width, int height, bool everyPairExact);

/// The step by the AVX2 and FMA path; only where the processor has both.
void StepAvx2(ParticleField &field, int width, int height, bool everyPairExact);

/// ParticleField::StepParticlesBy; for tests, with everyPairExact a fast
/// path redoes every pair in extended precision, as it does the rare pair it
/// cannot trust, to show that redoing is exact.
void StepBy(ParticleField &field, StepPath path, int width, int height, bool everyPairExact);

} // namespace watersim::detail
