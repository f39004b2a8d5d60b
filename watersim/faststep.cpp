// The fast path of the step, for processors with AVX2 and FMA. It evaluates
// four pairs' quantities at once in double precision, where the step's
// arithmetic asks for extended precision rounded to float, and keeps the
// double result only where it provably rounds to the same float; anything
// else is redone in extended precision.
//
// Why that is exact. Let x be a quantity's exact value (the distance, a
// component of the unit vector, the force, or an accumulated sum), q its
// double evaluation and e its extended one, with |q - x| <= a |x| and
// |e - x| <= b |x|. The step stores float(e). If q lies farther than
// (a + b) |x| from every point where rounding to float changes (the midpoints
// between neighbouring floats), then x and e lie on the same side of each
// such point as q, so float(e) = float(x) = float(q). With u = 2^-53:
// - the differences xj - xi and yj - yi of two floats in [1, 2^24) (or 0)
//   are exact in double and in extended, since their exponents differ by at
//   most 23 and 24 + 23 + 1 <= 53; pairs with other coordinates are redone;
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
// The sums of a particle form a chain of dependent additions, the step's
// critical path; the next particle's pair terms are worked out meanwhile.
// They depend on this particle only through its new position, so the one
// pair with it is redone once it has moved.
#include "watersim/stepkernels.h"

#include <immintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace watersim::detail {

namespace {

constexpr std::uint64_t BelowFloat = (std::uint64_t{1} << 29) - 1; // double bits a float drops
constexpr std::uint64_t Midpoint = std::uint64_t{1} << 28;
constexpr std::uint64_t Units = 16;                                   // the tolerance, in last places
constexpr std::uint64_t SmallExponent = 1023 - 126;                    // below: redo (sums only)
constexpr int Capacity = ParticleField::Capacity;
static_assert(Capacity % 4 == 0);
// The error bounds above assume this law: Q Q K is Strength exactly and
// the force is Strength (1 / D) (1 / D) with one rounding of each product;
// a strength of 9 keeps the force of fast pairs a normal float, and the
// range is exact in double. A change of the law must revisit them.
static_assert(Q == 1.0f && K == 9 && Strength == 9.0f, "the force's error argument assumes the strength 9 = 9 * 1^2");
static_assert(Range == 1000, "the range is compared exactly in double; revisit the argument for another");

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

// Two sets of terms: this particle's and the next one's.
struct Scratch
{
    Terms terms[2];
};

// One set per thread, so that no step allocates and fields may be stepped on
// several threads.
Scratch &scratch()
{
    thread_local Scratch s;
    return s;
}

// True when the float nearest q may not be the float that the extended
// evaluation of q's exact value rounds to (see above).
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

void exactTerms(const ParticleField &field, int I, int k, Terms &t)
{
    float ca, sa, ag;
    ExactTerms(field.X[I], field.Y[I], field.X[k + 1], field.Y[k + 1], ca, sa, ag);
    t.set(k, ca, sa, ag);
}

// The sums of a row the plain way, for the rare row where one lies near a
// boundary: each accumulation is checked and redone exactly if need be.
// Gives the fast chain's bits wherever that chain was right.
__attribute__((target("avx2,fma"))) void settleRow(const Terms &t, int count, bool everyPairExact, float &ax,
                                                   float &ay)
{
    float sums[2] = {0, 0};
    for (int k = 0; k < count; ++k) {
        for (int c = 0; c < 2; ++c) {
            const float term = t.CS[2 * k + c];
            const float g = t.GG[2 * k + c];
            const double exact = static_cast<double>(sums[c]) + static_cast<double>(term) * static_cast<double>(g);
            if (everyPairExact || NearBoundary(exact))
                sums[c] = ExactAccumulate(sums[c], term, g);
            else
                sums[c] = _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(term), _mm_set_ss(g), _mm_set_ss(sums[c])));
        }
    }
    ax = sums[0];
    ay = sums[1];
}

// NearBoundary's main test for four results at once, all ones in the lanes
// near a boundary: the dropped bits minus (Midpoint - Units), taken modulo
// 2^29, are below 2 Units (a power of two) exactly when they lie within the
// tolerance of the midpoint pattern.
__attribute__((target("avx2,fma"), always_inline)) inline __m256i nearMidpoint4(__m256d q)
{
    static_assert((2 * Units & (2 * Units - 1)) == 0);
    const __m256i offset = _mm256_sub_epi64(_mm256_castpd_si256(q), _mm256_set1_epi64x(Midpoint - Units));
    return _mm256_cmpeq_epi64(_mm256_and_si256(offset, _mm256_set1_epi64x(BelowFloat & ~(2 * Units - 1))),
                              _mm256_setzero_si256());
}

// NearBoundary for four sums at once, all ones in the lanes near a boundary,
// and in those of small sums other than zero (which is exact). With fast
// coordinates no sum needs the latter: each term c g is 0 or at least 2^-95
// in magnitude (|c| >= 2^-48, |g| >= 9 / 2^50), so a sum a + c g below 2^-126
// is a near-cancellation of a float a >= 2^-96, whose exact value, a multiple
// of 2^-142, has at most 16 bits and rounds alike in every precision.
template <bool AllFast>
__attribute__((target("avx2,fma"), always_inline)) inline __m256i nearBoundarySums4(__m256d q)
{
    if constexpr (AllFast)
        return nearMidpoint4(q);
    const __m256i magnitude = _mm256_and_si256(_mm256_castpd_si256(q), _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m256i small = _mm256_and_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(SmallExponent << 52), magnitude),
                                           _mm256_cmpgt_epi64(magnitude, _mm256_setzero_si256()));
    return _mm256_or_si256(nearMidpoint4(q), small);
}

// FastCoordinate for four coordinates at once: a bit per lane.
__attribute__((target("avx2,fma"), always_inline)) inline int fastCoordinates4(__m128 v)
{
    const __m128 zero = _mm_cmpeq_ps(v, _mm_setzero_ps());
    const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(v, _mm_set1_ps(1.0f)), _mm_cmplt_ps(v, _mm_set1_ps(0x1p24f)));
    return _mm_movemask_ps(_mm_or_ps(zero, inRange));
}

// Particle I's terms with pairs 4b..4b+3 (J = 4b + 1 ..), into t. AllFast:
// every coordinate is known to be fast, so none is tested.
template <bool AllFast>
__attribute__((target("avx2,fma"), always_inline)) inline void termsBlock(const ParticleField &field, int I, int b, bool rowFast,
                                                           __m256d xi4, __m256d yi4, Terms &t)
{
    const int k0 = 4 * b;
    const __m128 xj = _mm_loadu_ps(field.X.data() + k0);
    const __m128 yj = _mm_loadu_ps(field.Y.data() + k0);
    const __m256d dx = _mm256_sub_pd(_mm256_cvtps_pd(xj), xi4);
    const __m256d dy = _mm256_sub_pd(_mm256_cvtps_pd(yj), yi4);
    const __m256d distance = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)));
    const __m128 D = _mm256_cvtpd_ps(distance);
    const __m256d Dd = _mm256_cvtps_pd(D);
    const __m256d inverse = _mm256_div_pd(_mm256_set1_pd(1.0), Dd);
    const __m256d ca = _mm256_mul_pd(dx, inverse);
    const __m256d sa = _mm256_mul_pd(dy, inverse);
    const __m256d magnitude = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(Strength), inverse), inverse);
    const __m256d repels =
        _mm256_and_pd(_mm256_cmp_pd(Dd, _mm256_set1_pd(Range), _CMP_LE_OQ), _mm256_set1_pd(-0.0));
    const __m256d ag = _mm256_xor_pd(magnitude, repels);
    // Coincident particles, and particle I itself, add nothing: zero terms.
    const __m128 none = _mm_cmpeq_ps(D, _mm_setzero_ps());
    const __m128 CA = _mm_andnot_ps(none, _mm256_cvtpd_ps(ca));
    const __m128 SA = _mm_andnot_ps(none, _mm256_cvtpd_ps(sa));
    const __m128 AG = _mm_andnot_ps(none, _mm256_cvtpd_ps(ag));
    _mm_store_ps(t.CS.data() + 2 * k0, _mm_unpacklo_ps(CA, SA));
    _mm_store_ps(t.CS.data() + 2 * k0 + 4, _mm_unpackhi_ps(CA, SA));
    _mm_store_ps(t.GG.data() + 2 * k0, _mm_unpacklo_ps(AG, AG));
    _mm_store_ps(t.GG.data() + 2 * k0 + 4, _mm_unpackhi_ps(AG, AG));

    const int fast = AllFast ? 0xF : rowFast ? fastCoordinates4(xj) & fastCoordinates4(yj) : 0;
    const __m256i nearAny = _mm256_or_si256(_mm256_or_si256(nearMidpoint4(distance), nearMidpoint4(ca)),
                                            _mm256_or_si256(nearMidpoint4(sa), nearMidpoint4(ag)));
    const int near = _mm256_movemask_pd(_mm256_castsi256_pd(nearAny));
    const int coincident = _mm_movemask_ps(none) & fast;
    const int redo = (~fast | (near & ~coincident)) & 0xF;
    if (redo) [[unlikely]] {
        for (int lane = 0; lane < 4; ++lane) {
            if ((redo >> lane & 1) && k0 + lane < field.N)
                exactTerms(field, I, k0 + lane, t);
        }
    }
}

} // namespace

namespace {

template <bool AllFast>
__attribute__((target("avx2,fma"))) void stepAvx2(ParticleField &field, int width, int height, bool everyPairExact)
{
    Scratch &s = scratch();
    const int N = field.N;
    const int blocks = (N + 3) / 4;
    const auto rowFast = [&](int I) {
        return !everyPairExact && FastCoordinate(field.X[I]) && FastCoordinate(field.Y[I]);
    };

    // Particle 1's terms first; from then on each particle's sums run while
    // the next particle's terms are worked out.
    if (N >= 1) {
        const __m256d xi4 = _mm256_set1_pd(field.X[1]);
        const __m256d yi4 = _mm256_set1_pd(field.Y[1]);
        for (int b = 0; b < blocks; ++b)
            termsBlock<AllFast>(field, 1, b, rowFast(1), xi4, yi4, s.terms[0]);
    }
    for (int I = 1; I <= N; ++I) {
        Terms &t = s.terms[(I - 1) & 1];
        Terms &next = s.terms[I & 1];
        t.set(I - 1, 0, 0, 0);
        const bool hasNext = I < N;
        const int nextI = hasNext ? I + 1 : I;
        const bool nextFast = hasNext && rowFast(nextI);
        const __m256d xn4 = _mm256_set1_pd(field.X[nextI]);
        const __m256d yn4 = _mm256_set1_pd(field.Y[nextI]);

        // The sums, x and y side by side, one fused multiply-add per pair:
        // the critical path. Each block's accumulations are checked as they
        // go, and the next particle's terms are worked out alongside.
        __m128 sum = _mm_setzero_ps();
        __m256i anyNear = _mm256_setzero_si256();
        const int whole = N / 4;
        for (int b = 0; b < blocks; ++b) {
            const int k0 = 4 * b;
            const __m128 csA = _mm_load_ps(t.CS.data() + 2 * k0);
            const __m128 csB = _mm_load_ps(t.CS.data() + 2 * k0 + 4);
            const __m128 ggA = _mm_load_ps(t.GG.data() + 2 * k0);
            const __m128 ggB = _mm_load_ps(t.GG.data() + 2 * k0 + 4);
            if (b < whole) {
                const __m128 s0 = sum;
                const __m128 s1 = _mm_fmadd_ps(csA, ggA, s0);
                const __m128 s2 = _mm_fmadd_ps(_mm_movehl_ps(csA, csA), _mm_movehl_ps(ggA, ggA), s1);
                const __m128 s3 = _mm_fmadd_ps(csB, ggB, s2);
                sum = _mm_fmadd_ps(_mm_movehl_ps(csB, csB), _mm_movehl_ps(ggB, ggB), s3);
                const __m256d exactA = _mm256_add_pd(_mm256_cvtps_pd(_mm_movelh_ps(s0, s1)),
                                                     _mm256_mul_pd(_mm256_cvtps_pd(csA), _mm256_cvtps_pd(ggA)));
                const __m256d exactB = _mm256_add_pd(_mm256_cvtps_pd(_mm_movelh_ps(s2, s3)),
                                                     _mm256_mul_pd(_mm256_cvtps_pd(csB), _mm256_cvtps_pd(ggB)));
                anyNear = _mm256_or_si256(anyNear, _mm256_or_si256(nearBoundarySums4<AllFast>(exactA),
                                                                   nearBoundarySums4<AllFast>(exactB)));
            }
            if (hasNext)
                termsBlock<AllFast>(field, nextI, b, nextFast, xn4, yn4, next);
        }
        // The pairs after the last whole block, one at a time.
        bool tailNear = false;
        for (int k = 4 * whole; k < N; ++k) {
            const __m128 cs = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(t.CS.data() + 2 * k)));
            const __m128 gg = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(t.GG.data() + 2 * k)));
            for (int c = 0; c < 2; ++c) {
                const double exact = static_cast<double>(sum[c])
                                     + static_cast<double>(t.CS[2 * k + c]) * static_cast<double>(t.GG[2 * k + c]);
                tailNear = tailNear || NearBoundary(exact);
            }
            sum = _mm_fmadd_ps(cs, gg, sum);
        }
        float ax, ay;
        if (everyPairExact || tailNear || !_mm256_testz_si256(anyNear, anyNear)) [[unlikely]] {
            settleRow(t, N, everyPairExact, ax, ay);
        } else {
            ax = _mm_cvtss_f32(sum);
            ay = _mm_cvtss_f32(_mm_shuffle_ps(sum, sum, 1));
        }
        field.AX[I] = ax;
        field.AY[I] = ay;
        MoveAndBounce(field, I, width, height);
        // The next particle's pair with this one, now that it has moved.
        if (hasNext)
            exactTerms(field, nextI, I - 1, next);
    }
}

} // namespace

__attribute__((target("avx2,fma"))) void StepAvx2(ParticleField &field, int width, int height, bool everyPairExact)
{
    // With every coordinate fast at the start, every margin M in [1, 2^24) and
    // an area below 2^24 on each side, the walls keep every new position in
    // [M, W - M] or at M, fast too: none needs testing during the step.
    bool allFast = !everyPairExact && width < (1 << 24) && height < (1 << 24);
    for (int i = 1; i <= field.N && allFast; ++i)
        allFast = FastCoordinate(field.X[i]) && FastCoordinate(field.Y[i]) && field.M[i] >= 1 && field.M[i] < 0x1p24f;
    if (allFast)
        stepAvx2<true>(field, width, height, false);
    else
        stepAvx2<false>(field, width, height, everyPairExact);
}

} // namespace watersim::detail
