// The portable fast path of the step, for any processor: the pair terms and
// the accumulations in double precision in plain C++, each kept only where it
// provably rounds to the float the extended evaluation gives, and the rest
// redone in the software extended type. It is the path the window takes
// where long double is not the x87 format. It is the plan of stepplan.h in
// two lanes: the fast coordinates and the test that every coordinate is
// one, the boundary test, the stages and the kept sets are the plan's; the
// lanes, the sums in double and the change to the proof below are this
// file's.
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
// Two kinds of q are kept even near a boundary. Distances along an axis are
// exact, and an exact q is also the extended result. And a sum whose added
// term c g is itself a float (with fast coordinates: a double with no bits
// below float precision, see sumsBlock()) rounds alike both ways, by the
// argument in faststep.cpp for its fused multiply-add, which carries over to
// the double sum: with |a| >= |b| (the other case is alike) for the floats a
// and b = c g, either v = a + b has at most 53 significant bits, so that q is
// v, or a is a normal float and the lowest set bit of b lies more than 52
// places below v's leading bit, so |b| < 2^-29 |v|; then q, within 2^-53 |v|
// of v, and v both lie within 2^-28 |v| of the float a, closer than the
// nearest midpoint (at least 2^-27 |v| from a, below a power of two too), and
// q, v and the extended result all round to a. The piles on the walls
// of a settled field give many of both kinds, with ties of rounding to float
// among them. (The rare rows settled one sum at a time, settleSums(), exempt
// instead the sums that took no rounding.)
//
// The products c g are formed once, in double, where they are exact (two
// floats' product has 48 bits, and the exponents of floats' products lie well
// inside double's range), so they are also the product that the extended
// evaluation forms: the software redo of a sum adds the same product.
//
// The sums of a particle form a chain of dependent additions and roundings,
// the step's critical path; the next particle's terms are worked out
// meanwhile, as on the AVX2 path, in three stages a block apart (square
// roots, divisions, the rest), so that the long operations of different
// blocks overlap. The boundary tests run on the low 32-bit words of the
// doubles, which hold the bits a float drops, four values to a vector.
#include "watersim/particlefield.h"
#include "watersim/stepplan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace watersim::detail {

namespace {

constexpr int Capacity = ParticleField::Capacity;
constexpr int Lanes = 2;
static_assert(Capacity % Lanes == 0, "the pairs are taken two at a time");

// The pair terms of one particle, indexed by J - 1, as the products that the
// sums add: CA AG and SA AG side by side, exact in double (two floats' product
// has 48 bits) and so in extended precision, where ExactAccumulate forms them.
struct Terms
{
    alignas(16) double P[2 * Capacity];

    void set(int k, float ca, float sa, float ag);
};

// Two lanes through GCC's vector extensions: one SSE2 or NEON register.
typedef double Double2 __attribute__((vector_size(16)));
typedef float Float2 __attribute__((vector_size(8)));
typedef std::int64_t M2 __attribute__((vector_size(16)));  // lane masks of Double2 comparisons
typedef std::uint32_t U4 __attribute__((vector_size(16))); // 32-bit words
typedef std::uint64_t U2 __attribute__((vector_size(16))); // a Double2's bits

inline Float2 load2(const float *p)
{
    Float2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline Double2 loadD2(const double *p)
{
    Double2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeD2(double *p, Double2 v) { std::memcpy(p, &v, sizeof v); }
inline Double2 splat(double v) { return Double2{v, v}; }

// Formed as one vector product: GCC 12's SLP vectorizer, left to pair the
// two scalar products itself, drops the rounding of CA and SA to float.
void Terms::set(int k, float ca, float sa, float ag)
{
    storeD2(P + 2 * k, __builtin_convertvector(Float2{ca, sa}, Double2) * splat(static_cast<double>(ag)));
}

/// q rounded to float and widened back, exactly.
inline Double2 toFloat(Double2 q) { return __builtin_convertvector(__builtin_convertvector(q, Float2), Double2); }

/// toFloat(q) for q within float's normal range or already a float (0
/// included), on the bits: the 29 bits a float drops are rounded off to
/// nearest, ties to even, a carry running on into the exponent as it should.
/// Shorter than the two conversions on the sums' chain.
inline Double2 toFloatOnBits(Double2 q)
{
    static_assert(BelowFloat == Midpoint * 2 - 1 && Midpoint == std::uint64_t{1} << 28);
    const U2 bits = std::bit_cast<U2>(q);
    const U2 even = bits >> 29 & 1; // the lowest bit a float keeps
    return std::bit_cast<Double2>((bits + (Midpoint - 1) + even) & ~BelowFloat);
}

// The low 32-bit words of the two doubles of a and the two of b, in this
// order: the words that hold the 29 bits a float drops.
constexpr int Low = std::endian::native == std::endian::little ? 0 : 1;
inline U4 lowWords(Double2 a, Double2 b)
{
    return __builtin_shufflevector(std::bit_cast<U4>(a), std::bit_cast<U4>(b), Low, 2 + Low, 4 + Low, 6 + Low);
}

// NearBoundary's main test on four low words, all ones in the lanes near a
// boundary: the dropped bits minus (Midpoint - Units), modulo 2^29, are below
// 2 Units exactly when they lie within the tolerance of the midpoint pattern.
// The borrow of the subtraction only runs upwards, so the low words suffice.
inline U4 nearMidpoint4(U4 low)
{
    static_assert(BelowFloat < (std::uint64_t{1} << 32), "the dropped bits lie in the low word");
    constexpr auto offset = static_cast<std::uint32_t>(Midpoint - Units);
    constexpr auto mask = static_cast<std::uint32_t>(BelowFloat & ~(2 * Units - 1));
    return std::bit_cast<U4>((low - offset) & mask) == 0;
}

// All ones in the lanes of four low words whose double has no bits below
// float precision.
inline U4 noBitsBelowFloat4(U4 low)
{
    constexpr auto mask = static_cast<std::uint32_t>(BelowFloat);
    return std::bit_cast<U4>((low & mask) == 0);
}

inline bool any(U4 v) { return (v[0] | v[1] | v[2] | v[3]) != 0; }

// The terms of one pair in double precision; false when one of them has to
// be redone.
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
    const double magnitude = static_cast<double>(Strength) * inverse * inverse;
    ca = static_cast<float>(c);
    sa = static_cast<float>(s);
    ag = static_cast<float>(D <= Range ? -magnitude : magnitude);
    return !(NearBoundary(distance) || NearBoundary(c) || NearBoundary(s) || NearBoundary(magnitude));
}

// Pair k of particle I into t: in double where the coordinates allow and no
// boundary is near, otherwise in the software type.
void pairTerms(const ParticleField &field, int I, int k, bool rowFast, Terms &t)
{
    float ca, sa, ag;
    const float xi = field.X[I], yi = field.Y[I];
    const float xj = field.X[k + 1], yj = field.Y[k + 1];
    if (k == I - 1)
        ca = sa = ag = 0;
    else if (!(rowFast && FastCoordinate(xj) && FastCoordinate(yj) && doubleTerms(xi, yi, xj, yj, ca, sa, ag)))
        ExactTerms<Soft>(xi, yi, xj, yj, ca, sa, ag);
    t.set(k, ca, sa, ag);
}

// The terms of every pair of particle I the slow way.
template <Redo redo>
void checkedTerms(const ParticleField &field, int I, Terms &t)
{
    const bool rowFast = redo == Redo::Flagged && FastCoordinate(field.X[I]) && FastCoordinate(field.Y[I]);
    for (int k = 0; k < field.N; ++k)
        pairTerms(field, I, k, rowFast, t);
}

// a + p as ExactAccumulate gives it for the product p = c g: from double
// where the sum is exact or far from a boundary.
template <Redo redo>
inline float Accumulate(float a, double p)
{
    const double sum = static_cast<double>(a) + p;
    if (redo == Redo::EveryPair || (NearBoundary(sum) && !(sum - a == p && sum - p == a))) [[unlikely]]
        return static_cast<float>(Soft(a) + Soft(p));
    return static_cast<float>(sum);
}

// The sums of a row as ExactAccumulate gives them, each checked and redone
// in the software type if need be.
template <Redo redo>
void settleSums(const Terms &t, int count, float &ax, float &ay)
{
    ax = ay = 0;
    for (int k = 0; k < count; ++k) {
        ax = Accumulate<redo>(ax, t.P[2 * k]);
        ay = Accumulate<redo>(ay, t.P[2 * k + 1]);
    }
}

// A block of terms in the making: particle I with pairs k0 and k0 + 1, every
// coordinate known to be fast. Three stages, each holding what the next one
// needs, so that square roots, divisions and the rest of different blocks
// overlap.
struct Rooted
{
    Double2 dx, dy, distance;
};
struct Divided
{
    Double2 dx, dy, distance, D, inverse;
};

inline Rooted rootBlock(const float *X, const float *Y, Double2 x, Double2 y, int k0)
{
    const Double2 dx = __builtin_convertvector(load2(X + k0), Double2) - x;
    const Double2 dy = __builtin_convertvector(load2(Y + k0), Double2) - y;
    const Double2 square = dx * dx + dy * dy;
    return {dx, dy, Double2{__builtin_sqrt(square[0]), __builtin_sqrt(square[1])}};
}

// Coincident particles (and I itself) are at distance 0 and take the inverse
// of 2^-23 instead, as on the AVX2 path: their unit vector is (+0, +0) and
// their force negative, so their products are -0, which leave every sum as
// it is. Fast pairs apart are at least 2^-23 apart, so no other changes.
inline Divided divideBlock(const Rooted &r)
{
    const Double2 D = toFloat(r.distance);
    const Double2 tiny = splat(0x1p-23);
    return {r.dx, r.dy, r.distance, D, 1.0 / (D > tiny ? D : tiny)};
}

// The unit vector and force rounded to float and their products, into t;
// near gathers the lanes that may not round as the extended evaluation does.
inline void finishBlock(const Divided &d, int k0, Terms &t, U4 &near)
{
    const Double2 c = d.dx * d.inverse;
    const Double2 s = d.dy * d.inverse;
    const Double2 magnitude = static_cast<double>(Strength) * d.inverse * d.inverse;
    const Double2 ag = std::bit_cast<Double2>(std::bit_cast<M2>(magnitude)
                                              ^ (std::bit_cast<M2>(splat(-0.0)) & (d.D <= static_cast<double>(Range))));
    const Double2 AG = toFloat(ag);
    const Double2 px = toFloat(c) * AG;
    const Double2 py = toFloat(s) * AG;
    storeD2(t.P + 2 * k0, __builtin_shufflevector(px, py, 0, 2));
    storeD2(t.P + 2 * k0 + 2, __builtin_shufflevector(px, py, 1, 3));
    // A distance along an axis is exact in every precision (the square root
    // of a rounded square gives the number back), so only oblique pairs'
    // distances are tested: the piles on the walls of a settled field have
    // many of the others, and ties of rounding to float among them. Zeroed,
    // a distance is never near.
    const Double2 oblique = std::bit_cast<Double2>(std::bit_cast<M2>(d.distance) & (d.dx * d.dy != 0));
    near |= nearMidpoint4(lowWords(oblique, c)) | nearMidpoint4(lowWords(s, magnitude));
}

// Adds the products of pairs k0 and k0 + 1 to the sums of a row, x and y side
// by side: the step's critical path. near gathers the sums near a boundary
// whose product is not itself a float. With fast coordinates every nonzero
// product has 2^-95 <= |c g| <= 9 2^46 (faststep.cpp), a normal float's
// exponent, so its low bits alone tell; a coincident pair's -0 is a float
// too. No sum needs the small-value test here, as faststep.cpp shows, and
// for the same reason each sum may be rounded on its bits: a sum below
// float's normal range is exact with at most 16 bits, a float already, and
// every sum is below 1000 9 2^46 < 2^57 in magnitude.
inline void sumsBlock(const Terms &t, int k0, Double2 &sum, U4 &near)
{
    const Double2 p0 = loadD2(t.P + 2 * k0);
    const Double2 p1 = loadD2(t.P + 2 * k0 + 2);
    const Double2 q0 = sum + p0;
    const Double2 s1 = toFloatOnBits(q0);
    const Double2 q1 = s1 + p1;
    sum = toFloatOnBits(q1);
    near |= nearMidpoint4(lowWords(q0, q1)) & ~noBitsBelowFloat4(lowWords(p0, p1));
}

// One pair's product added to the sums, as sumsBlock does.
inline void sumsOne(const Terms &t, int k, Double2 &sum, U4 &near)
{
    const Double2 p = loadD2(t.P + 2 * k);
    const Double2 q = sum + p;
    sum = toFloatOnBits(q);
    near |= nearMidpoint4(lowWords(q, q)) & ~noBitsBelowFloat4(lowWords(p, p));
}

// Particle I's terms with pairs 0 .. whole - 1 into t, three blocks deep,
// with between(k0) run in each round.
template <typename Between>
inline U4 termsRow(const ParticleField &field, int I, int whole, Terms &t, Between &&between)
{
    const float *X = field.X.data();
    const float *Y = field.Y.data();
    const Double2 x = splat(field.X[I]);
    const Double2 y = splat(field.Y[I]);
    U4 near = {0, 0, 0, 0};
    // Past the last block the stages work on that block again, and finish nothing.
    const auto clamped = [whole](int k0) { return std::min(k0, whole - Lanes); };
    Divided dividing = divideBlock(rootBlock(X, Y, x, y, 0));
    Rooted rooting = rootBlock(X, Y, x, y, clamped(Lanes));
    for (int k0 = 0; k0 < whole; k0 += Lanes) {
        const Rooted ahead = rootBlock(X, Y, x, y, clamped(k0 + 2 * Lanes));
        between(k0);
        finishBlock(dividing, k0, t, near);
        dividing = divideBlock(rooting);
        rooting = ahead;
    }
    return near;
}

// The most pairs a kept set may have to redo to serve again; working out a
// whole set costs about as much as redoing a hundred one at a time.
constexpr int MaxStale = 48;

// The step with every coordinate fast: each particle's sums run while the next
// particle's terms are worked out alongside. Those depend on this particle
// only through its new position, so the one pair with it is redone once it has
// moved. A particle at a kept set's place takes its terms (KeptSets).
void stepAllFast(ParticleField &field, int width, int height, Terms (&terms)[Sets])
{
    const int N = field.N;
    const int whole = N & ~(Lanes - 1);
    // The pair after the whole blocks, and the one with the particle that has
    // just moved, one at a time; all of them when one lay near a boundary.
    const auto completeRow = [&](int I, Terms &t, U4 near, int moved) {
        if (whole < N)
            pairTerms(field, I, whole, true, t);
        if (moved > 0)
            pairTerms(field, I, moved - 1, true, t);
        if (any(near)) [[unlikely]]
            checkedTerms<Redo::Flagged>(field, I, t);
    };
    KeptSets<MaxStale> kept;
    if (N < 1)
        return;
    if (whole > 0)
        completeRow(1, terms[0], termsRow(field, 1, whole, terms[0], [](int) {}), 0);
    else
        completeRow(1, terms[0], U4{0, 0, 0, 0}, 0);
    kept.Keep(0, field.X[1], field.Y[1], 1);
    int current = 0; // the set that holds this particle's terms
    for (int I = 1; I <= N; ++I) {
        const Terms &t = terms[current];
        kept.Use(current, I);
        const bool hasNext = I < N;
        // The next particle's set: a kept one at its place, or the one used
        // longest ago, worked out meanwhile.
        bool reuse = false;
        const int nextSet =
            hasNext ? kept.Choose(I + 1, field.X[I + 1], field.Y[I + 1], current, true, reuse) : current;
        Terms &next = terms[nextSet];

        Double2 sum = splat(0);
        U4 sumsNear = {0, 0, 0, 0};
        const auto sums = [&](int k0) { sumsBlock(t, k0, sum, sumsNear); };
        U4 termsNear = {0, 0, 0, 0};
        if (hasNext && !reuse && whole > 0) {
            termsNear = termsRow(field, I + 1, whole, next, sums);
        } else {
            for (int k0 = 0; k0 < whole; k0 += Lanes)
                sums(k0);
        }
        if (whole < N)
            sumsOne(t, whole, sum, sumsNear);
        if (any(sumsNear)) [[unlikely]] {
            settleSums<Redo::Flagged>(t, N, field.AX[I], field.AY[I]);
        } else {
            field.AX[I] = static_cast<float>(sum[0]);
            field.AY[I] = static_cast<float>(sum[1]);
        }
        MoveAndBounceIn<Soft>(field, I, width, height);
        if (!hasNext)
            break;
        // The next particle's pairs with those that have moved since its set
        // was worked out: this one, and for a kept set those since R.
        if (reuse) {
            for (int J = kept.Since(nextSet); J <= I; ++J)
                pairTerms(field, I + 1, J - 1, true, next);
        } else {
            completeRow(I + 1, next, termsNear, I);
        }
        kept.Keep(nextSet, field.X[I + 1], field.Y[I + 1], I + 1);
        current = nextSet;
    }
}

} // namespace

template <Redo redo>
void StepPortable(ParticleField &field, int width, int height)
{
    // One set per thread, so that no step allocates and fields may be
    // stepped on several threads.
    static thread_local Terms terms[Sets];
    // As on the AVX2 path: with every coordinate fast at the start none
    // needs testing during the step (EveryCoordinateFast()).
    if (redo == Redo::Flagged && EveryCoordinateFast(field, width, height)) {
        stepAllFast(field, width, height, terms);
        return;
    }
    for (int I = 1; I <= field.N; ++I) {
        checkedTerms<redo>(field, I, terms[0]);
        settleSums<redo>(terms[0], field.N, field.AX[I], field.AY[I]);
        MoveAndBounceIn<Soft>(field, I, width, height);
    }
}

template void StepPortable<Redo::Flagged>(ParticleField &field, int width, int height);
#if defined(WATERSIM_STEP_SEAMS)
template void StepPortable<Redo::EveryPair>(ParticleField &field, int width, int height);
#endif

} // namespace watersim::detail
