// The portable fast path of the step, for any processor: the pair terms and
// the accumulations in double precision in plain C++, each kept only where it
// provably rounds to the float the extended evaluation gives, and the rest
// redone in the software extended type. It is the path the window takes
// where long double is not the x87 format.
//
// The argument is the one at the top of faststep.cpp, with one change: the
// accumulation a + c g is evaluated in double (c g is exact, the sum takes one
// rounding, so a <= u) instead of as a float fused multiply-add, and its
// result is checked before it is rounded to float. So every quantity the step
// stores (distance, unit vector, force, each partial sum) is a double q within
// (a + b) |x| <= 2^-49 |q| of its exact value, and NearBoundary() keeps q only
// when no float rounding boundary lies within that tolerance; values too
// small for a normal float are redone too, and coordinates whose differences
// need not be exact in double take the software path from the start.
#include "watersim/stepkernels.h"

#include <bit>
#include <cstdint>

namespace watersim::detail {

namespace {

constexpr std::uint64_t BelowFloat = (std::uint64_t{1} << 29) - 1; // double bits a float drops
constexpr std::uint64_t Midpoint = std::uint64_t{1} << 28;
constexpr std::uint64_t Units = 16;                                   // the tolerance, in last places
constexpr std::uint64_t SmallExponent = 1023 - 126;                    // below: redo

// True when the float nearest q may not be the float that the extended
// evaluation of q's exact value rounds to.
inline bool NearBoundary(double q)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(q);
    const std::uint64_t exponent = bits >> 52 & 0x7FF;
    if (exponent < SmallExponent)
        return (bits << 1) != 0; // zero is exact; anything this small is redone
    return ((bits - (Midpoint - Units)) & BelowFloat) < 2 * Units;
}

// Coordinates whose differences are exact in double: zero and [1, 2^24).
inline bool FastCoordinate(float v) { return v == 0 || (v >= 1 && v < 0x1p24f); }

// The pair's terms as ExactTerms gives them, from double precision; false
// when one of them has to be redone.
inline bool DoubleTerms(float xi, float yi, float xj, float yj, float &ca, float &sa, float &ag)
{
    const double dx = static_cast<double>(xj) - static_cast<double>(xi);
    const double dy = static_cast<double>(yj) - static_cast<double>(yi);
    const double distance = __builtin_sqrt(dx * dx + dy * dy);
    const float D = static_cast<float>(distance);
    if (D == 0) {
        ca = sa = ag = 0;
        return !NearBoundary(distance);
    }
    const double inverse = 1.0 / static_cast<double>(D);
    const double c = dx * inverse;
    const double s = dy * inverse;
    const double magnitude = 9.0 * inverse * inverse;
    ca = static_cast<float>(c);
    sa = static_cast<float>(s);
    ag = static_cast<float>(D <= 1000 ? -magnitude : magnitude);
    return !(NearBoundary(distance) | NearBoundary(c) | NearBoundary(s) | NearBoundary(magnitude));
}

// a + c g as ExactAccumulate gives it.
inline float Accumulate(float a, float c, float g)
{
    const double sum = static_cast<double>(a) + static_cast<double>(c) * static_cast<double>(g);
    if (NearBoundary(sum)) [[unlikely]]
        return ExactAccumulate<Soft>(a, c, g);
    return static_cast<float>(sum);
}

} // namespace

void StepPortable(ParticleField &field, int width, int height, bool everyPairExact)
{
    auto &[M, X, Y, AX, AY, VX, VY, N] = field;
    for (int I = 1; I <= N; ++I) {
        const float xi = X[I];
        const float yi = Y[I];
        const bool rowFast = !everyPairExact && FastCoordinate(xi) && FastCoordinate(yi);
        float ax = 0;
        float ay = 0;
        for (int J = 1; J <= N; ++J) {
            if (J == I)
                continue;
            const float xj = X[J];
            const float yj = Y[J];
            float ca, sa, ag;
            if (rowFast && FastCoordinate(xj) && FastCoordinate(yj) && DoubleTerms(xi, yi, xj, yj, ca, sa, ag))
                [[likely]] {
                if (ag == 0)
                    continue; // coincident: no force
                ax = Accumulate(ax, ca, ag);
                ay = Accumulate(ay, sa, ag);
            } else if (ExactTerms<Soft>(xi, yi, xj, yj, ca, sa, ag)) {
                ax = everyPairExact ? ExactAccumulate<Soft>(ax, ca, ag) : Accumulate(ax, ca, ag);
                ay = everyPairExact ? ExactAccumulate<Soft>(ay, sa, ag) : Accumulate(ay, sa, ag);
            }
        }
        AX[I] = ax;
        AY[I] = ay;
        MoveAndBounceIn<Soft>(field, I, width, height);
    }
}

} // namespace watersim::detail
