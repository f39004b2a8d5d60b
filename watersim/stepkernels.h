#pragma once

// The pieces of a step that every path shares, and the fast path itself.
// Internal to the particle field.

#include "watersim/particlefield.h"

namespace watersim::detail {

// Every right-hand side here is evaluated in long double (the x87 extended
// format) and narrowed to float exactly where a quantity is stored.
using Ext = long double;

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
inline bool ExactTerms(float xi, float yi, float xj, float yj, float &ca, float &sa, float &ag)
{
    const float DST2 = D2(xi, yi, xj, yj);
    const float DST = DST2;
    // Without a direction the pair is skipped rather than divided by zero.
    if (DST == 0) {
        ca = sa = ag = 0;
        return false;
    }
    ca = static_cast<float>((Ext(xj) - Ext(xi)) / Ext(DST));
    sa = static_cast<float>((Ext(yj) - Ext(yi)) / Ext(DST));
    const Ext magnitude = Ext(Q) * Ext(Q) * K / (Ext(DST2) * Ext(DST2));
    ag = static_cast<float>(DST2 <= Range ? -magnitude : magnitude);
    return true;
}

/// a + c g as the step accumulates a force component.
inline float ExactAccumulate(float a, float c, float g) { return static_cast<float>(Ext(a) + Ext(c) * Ext(g)); }

/// The force of J at (xj, yj) on I at (xi, yi), added to ax and ay as the
/// step's arithmetic adds it.
inline void ExactPair(float xi, float yi, float xj, float yj, float &ax, float &ay)
{
    float CA, SA, AG;
    if (!ExactTerms(xi, yi, xj, yj, CA, SA, AG))
        return;
    ax = ExactAccumulate(ax, CA, AG);
    ay = ExactAccumulate(ay, SA, AG);
}

/// Particle I's velocity and position from its accumulated force, then the walls.
void MoveAndBounce(ParticleField &field, int I, int width, int height);

/// The step by the AVX2 and FMA path; only where the processor has both.
void StepAvx2(ParticleField &field, int width, int height, bool everyPairExact);

/// ParticleField::StepParticlesBy; for tests, with everyPairExact a fast
/// path redoes every pair in extended precision, as it does the rare pair it
/// cannot trust, to show that redoing is exact.
void StepBy(ParticleField &field, StepPath path, int width, int height, bool everyPairExact);

} // namespace watersim::detail
