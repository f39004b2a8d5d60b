// The fast path of the step, for processors with AVX2 and FMA. It evaluates
// four pairs' quantities at once in double precision, where the step's
// arithmetic asks for extended precision rounded to float, and keeps the
// double result only where it provably rounds to the same float; anything
// else is redone in extended precision. It is the plan of stepplan.h in four
// lanes of doubles: the fast coordinates and the test that every coordinate
// is one, the boundary test, the stages and the kept sets are the plan's;
// the lanes, the fused accumulation and the proof below are this file's.
//
// Why that is exact. Let x be a quantity's exact value (the distance, a
// component of the unit vector, the force, or an accumulated sum), q its
// double evaluation and e its extended one, with |q - x| <= a |x| and
// |e - x| <= b |x|. The step stores float(e). If q lies farther than
// (a + b) |x| from every point where rounding to float changes (the midpoints
// between neighbouring floats), then x and e lie on the same side of each
// such point as q, so float(e) = float(x) = float(q). With u = 2^-53:
// - the differences xj - xi and yj - yi of two fast coordinates, whole
//   multiples of 2^-23 in [0, 2^24) (every float from 1 up is one, and so is
//   every seeded position), are multiples of 2^-23 below 2^24 in magnitude,
//   47 bits, so exact in double and in extended; pairs with other
//   coordinates are redone;
// - the distance sqrt(dx dx + dy dy) takes four roundings: a <= 2u;
// - the unit vector dx (1 / D) and dy (1 / D), D exact: a <= 2u + u^2;
// - the force 9 (1 / D) (1 / D), D D exact: a <= 3u + 3u^2;
// - an accumulation a + c g with c g exact (two floats): a <= u;
// and extended precision gives b <= 4 * 2^-64 in each. A tolerance of
// 2^-49 |q| covers a + b with room to spare; since |q| < 2^(E+1) in q's binade
// [2^E, 2^(E+1)), it is at most 16 units in the last place of q. The rounding
// boundaries of floats in that binade are exactly the doubles whose 29 bits
// below float precision read 1 followed by 28 zeros, so q is near one when
// those bits lie within 16 of that pattern (NearBoundary()). (A midpoint just
// below a power of two lies in the binade below, 2^(E-25) from it, far more
// than 16 units.) The unit vector, force and distance of pairs with fast
// coordinates are normal floats, 2^-48 <= |CA|, |SA| <= 1 or exactly 0, and
// 2^-23 <= D < 2^25; sums so small that their float would be subnormal are
// redone as well. Flagged results are rare: about one in 2^23.
//
// The accumulation itself runs as a float fused multiply-add, one rounding of
// the exact a + c g, which equals the extended evaluation unless the sum lies
// near a rounding boundary; that is checked afterwards and redone from there.
//
// A sum needs no check when its term b = c g is itself a float (zero, or a
// double whose 29 bits below float precision are zero and whose exponent is
// that of a normal float; with fast coordinates every nonzero term is, see
// below, so the bits alone tell). Both evaluations then round the exact sum
// v = a + b of two floats: the multiply-add once to float, the extended one
// first to 64 bits (c g, 48 bits, is exact there) and then to float. The two
// agree. Say |a| >= |b| (the other case is alike) and v is not a float. If
// v has at most 64 significant bits, the first rounding is exact. Otherwise
// the lowest set bit of b lies more than 63 places below v's leading bit,
// so |b| < 2^-39 |v|: v lies that close to the float a, while every
// midpoint between floats is at least 2^-25 |v| from a, and the first
// rounding moves v by at most 2^-64 |v|, so it cannot reach or cross a
// midpoint and the second rounding ends where rounding v once ends. A sum
// in the subnormal range is exact, both being multiples of 2^-149, and an
// overflowing one is infinite both ways. This is what most sums are once the
// field has settled: two particles on one wall have a unit vector of
// (+-1, 0) or (0, +-1), so their terms are +-AG and 0, and their sums land on
// exact ties that the check would flag.
//
// The sums of a particle form a chain of dependent additions, the step's
// critical path; the next particle's pair terms are worked out meanwhile.
// They depend on this particle only through its new position, so the one
// pair with it is redone once it has moved. A particle at the place of one
// shortly before it in the same step takes that one's terms, redoing only
// its pairs with the particles that have moved in between. Working out a
// block of terms is itself a long chain (square root, rounding, division,
// products), so it runs three blocks deep: each round starts the square
// roots of one block, the division of the block before and finishes the one
// before that.
//
// The boundary tests need only the low 32 bits of each double: the bits a
// float drops are among them, and the borrow of the test's subtraction only
// runs upwards. Two vectors of four doubles are tested as one of eight
// halves.
#include "watersim/particlefield.h"
#include "watersim/stepplan.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace watersim::detail {

namespace {

constexpr std::uint64_t LargeExponent = 1023 + 128; // from here: beyond float
constexpr int Capacity = ParticleField::Capacity;
static_assert(Capacity % 4 == 0);

// The pair terms of one particle, indexed by J - 1, x and y side by side:
// CS holds CA, SA and GG holds AG, AG for each pair.
struct Terms
{
    alignas(32) std::array<float, 2 * Capacity> CS;
    alignas(32) std::array<float, 2 * Capacity> GG;

    void set(int k, float ca, float sa, float ag)
    {
        CS[2 * k] = ca;
        CS[2 * k + 1] = sa;
        GG[2 * k] = GG[2 * k + 1] = ag;
    }
};

// The most pairs a kept set may have to redo to serve again; working out a
// whole set costs about as much as redoing 50.
constexpr int MaxStale = 24;

struct Scratch
{
    Terms terms[Sets];
};

// One set per thread, so that no step allocates and fields may be stepped on
// several threads.
Scratch &scratch()
{
    thread_local Scratch s;
    return s;
}

// True when p, the exact product of two floats, is itself a float: zero, or
// normal in float with no bits below float precision.
inline bool FloatProduct(double p)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(p);
    const std::uint64_t exponent = bits >> 52 & 0x7FF;
    return (bits << 1) == 0 || ((bits & BelowFloat) == 0 && exponent >= SmallExponent && exponent < LargeExponent);
}

// True when a + c g by a fused multiply-add may differ from ExactAccumulate.
inline bool SumNeedsRedo(float a, float c, float g)
{
    const double term = static_cast<double>(c) * static_cast<double>(g);
    return !FloatProduct(term) && NearBoundary(static_cast<double>(a) + term);
}

void exactTerms(const ParticleField &field, int I, int k, Terms &t)
{
    float ca, sa, ag;
    ExactTerms(field.X[I], field.Y[I], field.X[k + 1], field.Y[k + 1], ca, sa, ag);
    t.set(k, ca, sa, ag);
}

__attribute__((target("avx2,fma"), always_inline)) inline float fusedAccumulate(float a, float c, float g)
{
    return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(c), _mm_set_ss(g), _mm_set_ss(a)));
}

// The sums of a row the plain way, for the rare row where one lies near a
// boundary: each accumulation is checked and redone exactly if need be.
// Gives the fast chain's bits wherever that chain was right.
template <Redo redo>
__attribute__((target("avx2,fma"))) void settleRow(const Terms &t, int count, float &ax, float &ay)
{
    float sums[2] = {0, 0};
    for (int k = 0; k < count; ++k) {
        for (int c = 0; c < 2; ++c) {
            const float term = t.CS[2 * k + c];
            const float g = t.GG[2 * k + c];
            if (redo == Redo::EveryPair || SumNeedsRedo(sums[c], term, g))
                sums[c] = ExactAccumulate(sums[c], term, g);
            else
                sums[c] = fusedAccumulate(sums[c], term, g);
        }
    }
    ax = sums[0];
    ay = sums[1];
}

// The low 32 bits of the four doubles of a and the four of b, as eight lanes.
__attribute__((target("avx2,fma"), always_inline)) inline __m256i lowHalves(__m256d a, __m256d b)
{
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castpd_ps(a), _mm256_castpd_ps(b), 0x88));
}

// NearBoundary's main test on the low halves of eight doubles, all ones in
// the lanes near a boundary: the dropped bits minus (Midpoint - Units), taken
// modulo 2^29, are below 2 Units (a power of two) exactly when they lie within
// the tolerance of the midpoint pattern.
__attribute__((target("avx2,fma"), always_inline)) inline __m256i nearMidpoint8(__m256i halves)
{
    const __m256i offset = _mm256_sub_epi32(halves, _mm256_set1_epi32(static_cast<int>(Midpoint - Units)));
    return _mm256_cmpeq_epi32(
        _mm256_and_si256(offset, _mm256_set1_epi32(static_cast<int>(BelowFloat & ~(2 * Units - 1)))),
        _mm256_setzero_si256());
}

// All ones in the lanes of four doubles that are small but not zero.
__attribute__((target("avx2,fma"), always_inline)) inline __m256i small4(__m256d q)
{
    const __m256i magnitude = _mm256_and_si256(_mm256_castpd_si256(q), _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    return _mm256_and_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(SmallExponent << 52), magnitude),
                            _mm256_cmpgt_epi64(magnitude, _mm256_setzero_si256()));
}

// The sums a + c g of one block, exact ones va and vb, with terms c g exact
// in pa and pb: nonzero lanes where a sum needs redoing. With fast
// coordinates a term with no bits below float precision is a float (each
// nonzero term has 2^-95 <= |c g| <= 9 2^46: |c| >= 2^-48, 9 / 2^50 <= |g|
// <= 9 2^46), and its sum is exempt. Without them no term is exempt, and
// small sums other than zero are redone; with them no sum needs the latter:
// a sum a + c g below 2^-126 is then a near-cancellation of a float a >=
// 2^-96, whose exact value, a multiple of 2^-142, has at most 16 bits and
// rounds alike in every precision.
template <bool AllFast>
__attribute__((target("avx2,fma"), always_inline)) inline __m256i sumsNear8(__m256d va, __m256d vb, __m256d pa,
                                                                            __m256d pb)
{
    const __m256i near = nearMidpoint8(lowHalves(va, vb));
    if constexpr (AllFast) {
        const __m256i exempt =
            _mm256_cmpeq_epi32(_mm256_and_si256(lowHalves(pa, pb), _mm256_set1_epi32(static_cast<int>(BelowFloat))),
                               _mm256_setzero_si256());
        return _mm256_andnot_si256(exempt, near);
    } else {
        return _mm256_or_si256(near, lowHalves(_mm256_castsi256_pd(small4(va)), _mm256_castsi256_pd(small4(vb))));
    }
}

// FastCoordinate for four coordinates at once: a bit per lane.
__attribute__((target("avx2,fma"), always_inline)) inline int fastCoordinates4(__m128 v)
{
    const __m128 scaled = _mm_mul_ps(v, _mm_set1_ps(0x1p23f));
    const __m128 whole = _mm_cmpeq_ps(scaled, _mm_round_ps(scaled, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(v, _mm_setzero_ps()), _mm_cmplt_ps(v, _mm_set1_ps(0x1p24f)));
    return _mm_movemask_ps(_mm_and_ps(whole, inRange));
}

// The three stages of a block of terms (particle I with pairs 4b..4b+3, J =
// 4b + 1 ..), each holding what the next one needs.
struct Rooting
{
    __m256d dx, dy, distance;
    int fast; // a bit per lane whose coordinates are fast
};

struct Dividing
{
    __m256d dx, dy, distance, inverse;
    __m128 D;
    int fast;
};

// First stage: differences and distances. AllFast: every coordinate is known
// to be fast, so none is tested.
template <bool AllFast>
__attribute__((target("avx2,fma"), always_inline)) inline Rooting rootBlock(const ParticleField &field, int b,
                                                                            bool rowFast, __m256d xi4, __m256d yi4)
{
    const __m128 xj = _mm_loadu_ps(field.X.data() + 4 * b);
    const __m128 yj = _mm_loadu_ps(field.Y.data() + 4 * b);
    Rooting r;
    r.dx = _mm256_sub_pd(_mm256_cvtps_pd(xj), xi4);
    r.dy = _mm256_sub_pd(_mm256_cvtps_pd(yj), yi4);
    r.distance = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(r.dx, r.dx), _mm256_mul_pd(r.dy, r.dy)));
    r.fast = AllFast ? 0xF : rowFast ? fastCoordinates4(xj) & fastCoordinates4(yj) : 0;
    return r;
}

// Second stage: the distance rounded to float, and its inverse. Coincident
// particles (and particle I itself) are at distance 0 and take the inverse of
// 2^-23 instead: their differences are 0, so their unit vector is (0, 0) and
// their terms add nothing to the sums, whatever the force. Fast pairs apart
// are at least 2^-23 apart (their differences are multiples of it), so no
// other pair's inverse changes; pairs with other coordinates are redone.
__attribute__((target("avx2,fma"), always_inline)) inline Dividing divideBlock(const Rooting &r)
{
    Dividing d;
    d.dx = r.dx;
    d.dy = r.dy;
    d.distance = r.distance;
    d.fast = r.fast;
    d.D = _mm256_cvtpd_ps(r.distance);
    d.inverse = _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_max_pd(_mm256_cvtps_pd(d.D), _mm256_set1_pd(0x1p-23)));
    return d;
}

// Last stage: the unit vector and force, stored into t, and whatever may not
// round as the extended evaluation does redone exactly.
__attribute__((target("avx2,fma"), always_inline)) inline void finishBlock(const ParticleField &field, int I, int b,
                                                                           const Dividing &d, Terms &t)
{
    const int k0 = 4 * b;
    const __m256d ca = _mm256_mul_pd(d.dx, d.inverse);
    const __m256d sa = _mm256_mul_pd(d.dy, d.inverse);
    const __m256d magnitude = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(Strength), d.inverse), d.inverse);
    const __m128 repels = _mm_and_ps(_mm_cmple_ps(d.D, _mm_set1_ps(float{Range})), _mm_set1_ps(-0.0f));
    const __m128 CA = _mm256_cvtpd_ps(ca);
    const __m128 SA = _mm256_cvtpd_ps(sa);
    const __m128 AG = _mm_xor_ps(_mm256_cvtpd_ps(magnitude), repels);
    _mm_store_ps(t.CS.data() + 2 * k0, _mm_unpacklo_ps(CA, SA));
    _mm_store_ps(t.CS.data() + 2 * k0 + 4, _mm_unpackhi_ps(CA, SA));
    _mm_store_ps(t.GG.data() + 2 * k0, _mm_unpacklo_ps(AG, AG));
    _mm_store_ps(t.GG.data() + 2 * k0 + 4, _mm_unpackhi_ps(AG, AG));

    // Lanes of the distance with the unit vector's x, then of its y with the
    // force: a lane for each pair twice in each half.
    const __m256i nearAny =
        _mm256_or_si256(nearMidpoint8(lowHalves(d.distance, ca)), nearMidpoint8(lowHalves(sa, magnitude)));
    if (d.fast == 0xF && _mm256_testz_si256(nearAny, nearAny)) [[likely]]
        return;
    const int halves = _mm256_movemask_ps(_mm256_castsi256_ps(nearAny));
    const int near = ((halves | halves >> 2) & 0x3) | ((halves >> 4 | halves >> 6) & 0x3) << 2;
    const int redo = (~d.fast | near) & 0xF;
    for (int lane = 0; lane < 4; ++lane) {
        if ((redo >> lane & 1) && k0 + lane < field.N)
            exactTerms(field, I, k0 + lane, t);
    }
}

// The terms of particle I, three blocks deep, with between(b) run in each
// round: the sums of the particle before, in the step.
template <bool AllFast, typename Between>
__attribute__((target("avx2,fma"), always_inline)) inline void termsRow(const ParticleField &field, int I, bool rowFast,
                                                                        Terms &t, Between &&between)
{
    const int blocks = (field.N + 3) / 4;
    const __m256d xi4 = _mm256_set1_pd(field.X[I]);
    const __m256d yi4 = _mm256_set1_pd(field.Y[I]);
    // Past the last block the stages work on that block again, and finish nothing.
    const auto clamped = [blocks](int b) { return std::min(b, blocks - 1); };
    Dividing dividing = divideBlock(rootBlock<AllFast>(field, 0, rowFast, xi4, yi4));
    Rooting rooting = rootBlock<AllFast>(field, clamped(1), rowFast, xi4, yi4);
    for (int b = 0; b < blocks; ++b) {
        const Rooting ahead = rootBlock<AllFast>(field, clamped(b + 2), rowFast, xi4, yi4);
        between(b);
        finishBlock(field, I, b, dividing, t);
        dividing = divideBlock(rooting);
        rooting = ahead;
    }
}

// Pair k's two floats of terms, in the low lanes.
__attribute__((target("avx2,fma"), always_inline)) inline __m128 pair(const float *p)
{
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double *>(p)));
}

// The sums of pairs 4b..4b+3 of row t onto sum, x and y side by side, one
// fused multiply-add per pair: the critical path. The accumulations are
// checked as they go, the lanes that need redoing marked in near.
template <bool AllFast>
__attribute__((target("avx2,fma"), always_inline)) inline void sumsBlock(const Terms &t, int b, __m128 &sum,
                                                                         __m256i &near)
{
    const float *cs = t.CS.data() + 8 * b;
    const float *gg = t.GG.data() + 8 * b;
    const __m128 s0 = sum;
    const __m128 s1 = _mm_fmadd_ps(pair(cs), pair(gg), s0);
    const __m128 s2 = _mm_fmadd_ps(pair(cs + 2), pair(gg + 2), s1);
    const __m128 s3 = _mm_fmadd_ps(pair(cs + 4), pair(gg + 4), s2);
    sum = _mm_fmadd_ps(pair(cs + 6), pair(gg + 6), s3);
    const __m256d pa = _mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(cs)), _mm256_cvtps_pd(_mm_load_ps(gg)));
    const __m256d pb = _mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(cs + 4)), _mm256_cvtps_pd(_mm_load_ps(gg + 4)));
    const __m256d va = _mm256_add_pd(_mm256_cvtps_pd(_mm_movelh_ps(s0, s1)), pa);
    const __m256d vb = _mm256_add_pd(_mm256_cvtps_pd(_mm_movelh_ps(s2, s3)), pb);
    near = _mm256_or_si256(near, sumsNear8<AllFast>(va, vb, pa, pb));
}

// A row's sums block by block, as termsRow runs them between its rounds.
template <bool AllFast>
struct RowSums
{
    const Terms &t;
    int whole; // blocks of four pairs; the pairs after them are summed one at a time
    __m128 sum;
    __m256i near;

    __attribute__((target("avx2,fma"), always_inline)) void operator()(int b)
    {
        if (b < whole)
            sumsBlock<AllFast>(t, b, sum, near);
    }
};

struct NoSums
{
    void operator()(int) const {}
};

template <bool AllFast, Redo redo>
__attribute__((target("avx2,fma"))) void stepAvx2(ParticleField &field, int width, int height)
{
    constexpr bool everyPair = redo == Redo::EveryPair;
    Scratch &s = scratch();
    const int N = field.N;
    const int blocks = (N + 3) / 4;
    const int whole = N / 4;
    const auto rowFast = [&](int I) { return !everyPair && FastCoordinate(field.X[I]) && FastCoordinate(field.Y[I]); };

    // Sets kept by place (KeptSets); none serves again while every pair is redone.
    KeptSets<MaxStale> kept;

    // Particle 1's terms first; from then on each particle's sums run while
    // the next particle's terms are worked out.
    if (N >= 1) {
        termsRow<AllFast>(field, 1, rowFast(1), s.terms[0], NoSums{});
        kept.Keep(0, field.X[1], field.Y[1], 1);
    }
    int current = 0; // the set that holds this particle's terms
    for (int I = 1; I <= N; ++I) {
        Terms &t = s.terms[current];
        t.set(I - 1, 0, 0, 0);
        kept.Use(current, I);
        const bool hasNext = I < N;
        // The next particle's set: a kept one at its place, or the one used
        // longest ago, worked out meanwhile.
        bool reuse = false;
        const int nextSet =
            hasNext ? kept.Choose(I + 1, field.X[I + 1], field.Y[I + 1], current, !everyPair, reuse) : current;
        Terms &next = s.terms[nextSet];

        RowSums<AllFast> sums{t, whole, _mm_setzero_ps(), _mm256_setzero_si256()};
        if (hasNext && !reuse) {
            termsRow<AllFast>(field, I + 1, rowFast(I + 1), next, sums);
        } else {
            for (int b = 0; b < blocks; ++b)
                sums(b);
        }
        __m128 sum = sums.sum;
        const __m256i anyNear = sums.near;
        // The pairs after the last whole block, one at a time.
        bool tailNear = false;
        for (int k = 4 * whole; k < N; ++k) {
            const __m128 cs = pair(t.CS.data() + 2 * k);
            const __m128 gg = pair(t.GG.data() + 2 * k);
            for (int c = 0; c < 2; ++c)
                tailNear = tailNear || SumNeedsRedo(sum[c], t.CS[2 * k + c], t.GG[2 * k + c]);
            sum = _mm_fmadd_ps(cs, gg, sum);
        }
        float ax, ay;
        if (everyPair || tailNear || !_mm256_testz_si256(anyNear, anyNear)) [[unlikely]] {
            settleRow<redo>(t, N, ax, ay);
        } else {
            ax = _mm_cvtss_f32(sum);
            ay = _mm_cvtss_f32(_mm_shuffle_ps(sum, sum, 1));
        }
        field.AX[I] = ax;
        field.AY[I] = ay;
        MoveAndBounceIn<Ext>(field, I, width, height);
        // The next particle's pairs with those that have moved since its
        // set was worked out: this one, and for a kept set those since R.
        if (hasNext) {
            for (int J = reuse ? kept.Since(nextSet) : I; J <= I; ++J)
                exactTerms(field, I + 1, J - 1, next);
            kept.Keep(nextSet, field.X[I + 1], field.Y[I + 1], I + 1);
            current = nextSet;
        }
    }
}

} // namespace

template <Redo redo>
__attribute__((target("avx2,fma"))) void StepAvx2(ParticleField &field, int width, int height)
{
    // With every coordinate fast at the start none needs testing during the
    // step (EveryCoordinateFast()).
    if (redo == Redo::Flagged && EveryCoordinateFast(field, width, height))
        stepAvx2<true, redo>(field, width, height);
    else
        stepAvx2<false, redo>(field, width, height);
}

template void StepAvx2<Redo::Flagged>(ParticleField &field, int width, int height);
#if defined(WATERSIM_STEP_SEAMS)
template void StepAvx2<Redo::EveryPair>(ParticleField &field, int width, int height);
#endif

} // namespace watersim::detail
