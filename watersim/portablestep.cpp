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
//
// Two kinds of q are kept even near a boundary, because they are exact, and
// an exact q is also the extended result: distances along an axis, and sums
// that took no rounding. The piles on the walls of a settled field give many
// of both, with ties of rounding to float among them.
#include "watersim/stepkernels.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace watersim::detail {

namespace {

// Coordinates whose differences are exact in double: whole multiples of
// 2^-23 in [0, 2^24), as on the AVX2 path. Every float from 1 up is one, and
// so is every seeded position (a draw k 2^-32 times 512); below 1, v 2^23 is
// exact and below 2^23, so it is whole when it survives a round trip
// through int32.
inline bool FastCoordinate(float v)
{
    if (v >= 1)
        return v < 0x1p24f;
    return v >= 0 && static_cast<float>(static_cast<std::int32_t>(v * 0x1p23f)) == v * 0x1p23f;
}

constexpr int Capacity = ParticleField::Capacity;
constexpr int Lanes = 2;
static_assert(Capacity % Lanes == 0, "the pairs are taken two at a time");

// The pair terms of one particle, indexed by J - 1: CS holds CA and SA side
// by side.
struct Terms
{
    float CS[2 * Capacity];
    float AG[Capacity];
};

// Two lanes through GCC's vector extensions: one SSE2 or NEON register.
typedef double D2 __attribute__((vector_size(16)));
typedef float F2 __attribute__((vector_size(8)));
typedef std::int64_t M2 __attribute__((vector_size(16)));  // lane masks of D2 comparisons
typedef std::uint32_t U4 __attribute__((vector_size(16))); // a D2's bits as 32-bit words
typedef std::int32_t M2f __attribute__((vector_size(8)));  // lane masks for F2
typedef float F4 __attribute__((vector_size(16)));

inline F2 load2(const float *p)
{
    F2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline D2 splat(double v) { return D2{v, v}; }

// NearBoundary's main test for two values: the dropped bits minus
// (Midpoint - Units), modulo 2^29, are below 2 Units exactly when they lie
// within the tolerance of the midpoint pattern. Those bits are all in the low
// 32-bit word of each double, so the test runs on words; a lane is near a
// boundary when its low word (words 0 and 2) is all ones in the result.
inline U4 nearMidpoint2(D2 q)
{
    static_assert((2 * Units & (2 * Units - 1)) == 0 && BelowFloat < (std::uint64_t{1} << 32));
    constexpr auto offset = static_cast<std::uint32_t>(Midpoint - Units);
    constexpr auto mask = static_cast<std::uint32_t>(BelowFloat & ~(2 * Units - 1));
    return ((std::bit_cast<U4>(q) - offset) & mask) == 0;
}
inline bool anyLowWord(U4 near) { return (near[0] | near[2]) != 0; }

// The terms of pair k (J = k + 1) in double precision; false when one of
// them has to be redone.
bool doubleTerms(float xi, float yi, float xj, float yj, float &ca, float &sa, float &ag)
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
    return !(NearBoundary(distance) || NearBoundary(c) || NearBoundary(s) || NearBoundary(magnitude));
}

// The first half of particle I's terms with pairs k0 and k0 + 1 in double
// precision, every coordinate known to be fast: the differences and the
// distance, rounded to float.
struct Distances
{
    D2 dx, dy, D;
};
inline Distances fastDistances(const float *X, const float *Y, D2 x, D2 y, int k0, U4 &near)
{
    const D2 dx = __builtin_convertvector(load2(X + k0), D2) - x;
    const D2 dy = __builtin_convertvector(load2(Y + k0), D2) - y;
    const D2 square = dx * dx + dy * dy;
    const D2 distance = {__builtin_sqrt(square[0]), __builtin_sqrt(square[1])};
    // A distance along an axis is exact in every precision (the square root
    // of a rounded square gives the number back), so only oblique pairs'
    // distances are checked: the piles on the walls of a settled field have
    // many of the others, and ties of rounding to float among them.
    const U4 oblique = std::bit_cast<U4>(dx * dy != 0);
    near |= nearMidpoint2(distance) & oblique;
    return {dx, dy, __builtin_convertvector(__builtin_convertvector(distance, F2), D2)};
}

// The second half: the unit vector and the force, into t.
inline void fastForces(const Distances &d, int k0, Terms &t, U4 &near)
{
    // Coincident particles (and I itself) give zero terms, which add nothing:
    // their lanes divide by zero (no trap: every exception is masked) and are
    // cleared. Infinities and NaN have zero low words, never near a boundary.
    const D2 inverse = 1.0 / d.D;
    const D2 c = d.dx * inverse;
    const D2 s = d.dy * inverse;
    const D2 magnitude = 9.0 * inverse * inverse;
    const D2 ag = std::bit_cast<D2>(std::bit_cast<M2>(magnitude) ^ (std::bit_cast<M2>(splat(-0.0)) & (d.D <= 1000)));
    const M2f some = __builtin_convertvector(d.D != 0, M2f);
    const F2 CA = std::bit_cast<F2>(std::bit_cast<M2f>(__builtin_convertvector(c, F2)) & some);
    const F2 SA = std::bit_cast<F2>(std::bit_cast<M2f>(__builtin_convertvector(s, F2)) & some);
    const F2 AG = std::bit_cast<F2>(std::bit_cast<M2f>(__builtin_convertvector(ag, F2)) & some);
    const F4 cs = {CA[0], SA[0], CA[1], SA[1]};
    std::memcpy(t.CS + 2 * k0, &cs, sizeof cs);
    std::memcpy(t.AG + k0, &AG, sizeof AG);
    near |= nearMidpoint2(c) | nearMidpoint2(s) | nearMidpoint2(magnitude);
}

// Particle I's terms with pairs k0 and k0 + 1, into t.
inline void fastTermsBlock(const float *X, const float *Y, D2 x, D2 y, int k0, Terms &t, U4 &near)
{
    fastForces(fastDistances(X, Y, x, y, k0, near), k0, t, near);
}

// Particle I's terms with every particle, as fastTermsBlock gives them. True
// when some pair must be redone.
bool fastTerms(const ParticleField &field, int I, Terms &t)
{
    const int N = field.N;
    const int whole = N & ~(Lanes - 1);
    const float xi = field.X[I], yi = field.Y[I];
    U4 near = {0, 0, 0, 0};
    for (int k0 = 0; k0 < whole; k0 += Lanes)
        fastTermsBlock(field.X.data(), field.Y.data(), splat(xi), splat(yi), k0, t, near);
    bool redo = anyLowWord(near);
    if (whole < N)
        redo |= !doubleTerms(xi, yi, field.X[whole + 1], field.Y[whole + 1], t.CS[2 * whole], t.CS[2 * whole + 1],
                             t.AG[whole]);
    return redo;
}

// The terms of every pair of particle I the slow way: in double where the
// coordinates allow and no boundary is near, otherwise in the software type.
void checkedTerms(const ParticleField &field, int I, bool everyPairExact, Terms &t)
{
    const float xi = field.X[I];
    const float yi = field.Y[I];
    const bool rowFast = !everyPairExact && FastCoordinate(xi) && FastCoordinate(yi);
    for (int k = 0; k < field.N; ++k) {
        float &ca = t.CS[2 * k];
        float &sa = t.CS[2 * k + 1];
        float &ag = t.AG[k];
        const float xj = field.X[k + 1];
        const float yj = field.Y[k + 1];
        if (k == I - 1)
            ca = sa = ag = 0;
        else if (!(rowFast && FastCoordinate(xj) && FastCoordinate(yj) && doubleTerms(xi, yi, xj, yj, ca, sa, ag)))
            ExactTerms<Soft>(xi, yi, xj, yj, ca, sa, ag);
    }
}

// a + c g as ExactAccumulate gives it: from double where the sum is exact or
// far from a boundary.
inline float Accumulate(float a, float c, float g)
{
    const double p = static_cast<double>(c) * static_cast<double>(g);
    const double sum = static_cast<double>(a) + p;
    if (NearBoundary(sum) && !(sum - a == p && sum - p == a)) [[unlikely]]
        return ExactAccumulate<Soft>(a, c, g);
    return static_cast<float>(sum);
}

// The sums of a row as ExactAccumulate gives them, each checked and redone
// in the software type if need be.
void settleSums(const Terms &t, int count, bool everyPairExact, float &ax, float &ay)
{
    ax = ay = 0;
    for (int k = 0; k < count; ++k) {
        const float ca = t.CS[2 * k], sa = t.CS[2 * k + 1], ag = t.AG[k];
        ax = everyPairExact ? ExactAccumulate<Soft>(ax, ca, ag) : Accumulate(ax, ca, ag);
        ay = everyPairExact ? ExactAccumulate<Soft>(ay, sa, ag) : Accumulate(ay, sa, ag);
    }
}

// Adds the terms of pair k to the sums of a row, x and y side by side, from
// terms of fast coordinates: the step's critical path. near gathers the sums
// near a boundary (no sum needs the small-value test here, as faststep.cpp
// shows) that are not exact: a sum a + p that took no rounding (then
// q - a = p and q - p = a, and conversely, by Fast2Sum with the larger of the
// two first) is the extended result too, and its float is right even on a
// tie, which the piles of a settled field give often.
inline void fastSum(const Terms &t, int k, D2 &sum, U4 &near)
{
    const D2 product = __builtin_convertvector(load2(t.CS + 2 * k), D2) * static_cast<double>(t.AG[k]);
    const D2 q = sum + product;
    const U4 exact = std::bit_cast<U4>((q - sum == product) & (q - product == sum));
    near |= nearMidpoint2(q) & ~exact;
    sum = __builtin_convertvector(__builtin_convertvector(q, F2), D2);
}

// The step with every coordinate fast: each particle's sums run while the next
// particle's terms are worked out alongside. Those depend on this particle
// only through its new position, so the one pair with it is redone once it has
// moved.
void stepAllFast(ParticleField &field, int width, int height, Terms (&terms)[2])
{
    const int N = field.N;
    const int whole = N & ~(Lanes - 1);
    const float *X = field.X.data();
    const float *Y = field.Y.data();
    if (N >= 1 && fastTerms(field, 1, terms[0])) [[unlikely]]
        checkedTerms(field, 1, false, terms[0]);
    for (int I = 1; I <= N; ++I) {
        const Terms &t = terms[(I - 1) & 1];
        Terms &next = terms[I & 1];
        const bool hasNext = I < N;
        const int nextI = hasNext ? I + 1 : I;
        const D2 xn = splat(field.X[nextI]);
        const D2 yn = splat(field.Y[nextI]);
        D2 sum = splat(0);
        U4 sumsNear = {0, 0, 0, 0};
        U4 termsNear = {0, 0, 0, 0};
        // The distances run a block ahead of the forces, so that each square
        // root overlaps the previous block's division.
        Distances ahead = whole > 0 ? fastDistances(X, Y, xn, yn, 0, termsNear) : Distances{};
        for (int k0 = 0; k0 < whole; k0 += Lanes) {
            fastSum(t, k0, sum, sumsNear);
            fastSum(t, k0 + 1, sum, sumsNear);
            if (hasNext) {
                const Distances d = ahead;
                ahead = fastDistances(X, Y, xn, yn, std::min(k0 + Lanes, whole - Lanes), termsNear);
                fastForces(d, k0, next, termsNear);
            }
        }
        if (whole < N)
            fastSum(t, whole, sum, sumsNear);
        if (anyLowWord(sumsNear)) [[unlikely]] {
            settleSums(t, N, false, field.AX[I], field.AY[I]);
        } else {
            field.AX[I] = static_cast<float>(sum[0]);
            field.AY[I] = static_cast<float>(sum[1]);
        }
        MoveAndBounceIn<Soft>(field, I, width, height);
        if (!hasNext)
            break;
        // The next particle's pairs the vector loop could not settle: with
        // the odd last particle, with this one now that it has moved, or all
        // of them when one lay near a boundary.
        bool redo = anyLowWord(termsNear);
        const float xi = field.X[nextI], yi = field.Y[nextI];
        if (whole < N)
            redo |=
                !doubleTerms(xi, yi, X[whole], Y[whole], next.CS[2 * whole], next.CS[2 * whole + 1], next.AG[whole]);
        redo |= !doubleTerms(xi, yi, field.X[I], field.Y[I], next.CS[2 * (I - 1)], next.CS[2 * (I - 1) + 1],
                             next.AG[I - 1]);
        if (redo) [[unlikely]]
            checkedTerms(field, nextI, false, next);
    }
}

} // namespace

void StepPortable(ParticleField &field, int width, int height, bool everyPairExact)
{
    static thread_local Terms terms[2];
    const int N = field.N;
    // As on the AVX2 path: with every coordinate fast at the start, every
    // margin in [1, 2^24) and an area below 2^24 on each side, the walls keep
    // every new position fast too.
    bool allFast = !everyPairExact && width < (1 << 24) && height < (1 << 24);
    for (int i = 1; i <= N && allFast; ++i)
        allFast = FastCoordinate(field.X[i]) && FastCoordinate(field.Y[i]) && field.M[i] >= 1 && field.M[i] < 0x1p24f;
    if (allFast) {
        stepAllFast(field, width, height, terms);
        return;
    }
    for (int I = 1; I <= N; ++I) {
        checkedTerms(field, I, everyPairExact, terms[0]);
        settleSums(terms[0], N, everyPairExact, field.AX[I], field.AY[I]);
        MoveAndBounceIn<Soft>(field, I, width, height);
    }
}

} // namespace watersim::detail
