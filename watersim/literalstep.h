#pragma once

// The step's arithmetic as written, the reference of every other path: the
// force law, a pair's terms, a particle's move and the literal step, each
// right-hand side in an extended type E. Internal to the particle field.
// The field is a template parameter, so that this header, which the field's
// step includes, does not include the field's header back.

#include "common/extended.h"

#include <cmath>

namespace watersim::detail {

// Every right-hand side here is evaluated in the x87 extended format and
// narrowed to float exactly where a quantity is stored. The kernels take the
// type as a parameter, so that a path may run through the software type
// wherever long double is the x87 format too.
using Ext = Extended;
using Soft = SoftExtended;

/// The distance of a pair whose differences dx, dy are exact in E, rounded once to float.
template <typename E>
[[gnu::always_inline]] inline float DistanceOf(E dx, E dy)
{
    using std::sqrt;
    return static_cast<float>(sqrt(dx * dx + dy * dy));
}

// The force law: particles at distance d repel with strength K Q^2 / d^2
// up to Range pixels (beyond it, only reachable in areas larger than the
// window's, the same law attracts). Every path evaluates it from these.
inline constexpr int K = 9;
inline constexpr float Q = 1.0f;
inline constexpr float Strength = K * Q * Q; // exact: a small whole number
inline constexpr int Range = 1000;

/// The terms of a pair whose differences dx = xj - xi, dy = yj - yi are exact
/// in E: its unit vector ca, sa and force ag, as the step stores them; false
/// (and none of the three set) for coincident particles, which exert no
/// force. Always
/// inlined, so that the literal row keeps its quantities in registers in the
/// software type too.
template <typename E>
[[gnu::always_inline]] inline bool PairTermsOf(E dx, E dy, float &ca, float &sa, float &ag)
{
    const float DST2 = DistanceOf<E>(dx, dy);
    const float DST = DST2;
    // Without a direction the pair is skipped rather than divided by zero.
    if (DST == 0)
        return false;
    ca = static_cast<float>(dx / E(DST));
    sa = static_cast<float>(dy / E(DST));
    const E magnitude = E(Q) * E(Q) * K / (E(DST2) * E(DST2));
    ag = static_cast<float>(DST2 <= Range ? -magnitude : magnitude);
    return true;
}

/// The pair's unit vector ca, sa and force ag, as the step stores them; false
/// (and all three 0, which leaves an accumulation unchanged) for coincident
/// particles, which exert no force.
template <typename E = Ext>
inline bool ExactTerms(float xi, float yi, float xj, float yj, float &ca, float &sa, float &ag)
{
    if (PairTermsOf<E>(E(xj) - E(xi), E(yj) - E(yi), ca, sa, ag))
        return true;
    ca = sa = ag = 0;
    return false;
}

/// a + c g as the step accumulates a force component.
template <typename E = Ext>
inline float ExactAccumulate(float a, float c, float g)
{
    return static_cast<float>(E(a) + E(c) * E(g));
}

/// Particle I's velocity and position from its accumulated force, then the
/// walls, evaluated in E.
template <typename E, typename Field>
void MoveAndBounceIn(Field &field, int I, int width, int height)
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

/// Particle I's pairs with J = from .. to - 1 (X and Y indexed from 0),
/// added to ax and ay as the step adds them, with the differences kept in E
/// so that only the stored quantities (DST2, CA, SA, AG and the sums) are
/// rounded to float.
template <typename E>
inline void LiteralRowIn(const float *X, const float *Y, int from, int to, int I, float &ax, float &ay)
{
    const E xi = X[I - 1];
    const E yi = Y[I - 1];
    for (int J = from; J < to; ++J) {
        float CA, SA, AG;
        if (!PairTermsOf<E>(E(X[J - 1]) - xi, E(Y[J - 1]) - yi, CA, SA, AG))
            continue; // coincident: no direction and no force
        ax = ExactAccumulate<E>(ax, CA, AG);
        ay = ExactAccumulate<E>(ay, SA, AG);
    }
}

/// The literal step with every right-hand side evaluated in E.
template <typename E, typename Field>
void StepLiteralIn(Field &field, int width, int height)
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

} // namespace watersim::detail
