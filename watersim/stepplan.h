#pragma once

// The plan of the fast steps, written once: each fast path is this plan in
// its instruction set, four lanes of doubles with AVX2 and FMA
// (faststep.cpp) or two lanes in portable C++ (portablestep.cpp).
//
// - The pair terms of a row (particle I against every J) are worked out in
//   double precision and each kept only where it provably rounds to the float
//   that the literal step's extended evaluation stores: where no float
//   rounding boundary lies within the tolerance of NearBoundary(). Whatever
//   is not kept is redone exactly (ExactTerms, in the extended type or the
//   software one). The proof is at the top of faststep.cpp; portablestep.cpp
//   says what it changes.
// - That argument needs the differences of two coordinates to be exact in
//   double: it holds for fast coordinates (FastCoordinate()). A step whose
//   every coordinate is fast at its start keeps them all fast
//   (EveryCoordinateFast()), so its lanes test none; otherwise a row with a
//   coordinate that is not fast is redone.
// - A row's terms are worked out in stages a block of lanes apart, three
//   blocks deep: root (differences and square roots), divide (the distance
//   rounded to float and its inverse), finish (unit vector and force, tested
//   against the boundaries). The stages over a whole row are its terms, and
//   the sums of the particle before run between its rounds: the sums
//   (accumulations a + c g, tested as they go, a sum whose term is itself a
//   float exempt) are the step's critical path.
// - A particle at the place of one shortly before it in the same step takes
//   that one's terms from one of the kept sets (KeptSets), redoing only its
//   pairs with the particles that have moved in between.

#include "watersim/literalstep.h"

#include <array>
#include <bit>
#include <cstdint>

namespace watersim {

struct ParticleField;

namespace detail {

// The constants of NearBoundary() and its plain form; the paths test their
// lanes with the same constants.
inline constexpr std::uint64_t BelowFloat = (std::uint64_t{1} << 29) - 1; // double bits a float drops
inline constexpr std::uint64_t Midpoint = std::uint64_t{1} << 28;
inline constexpr std::uint64_t Units = 16;                 // the tolerance, in last places
inline constexpr std::uint64_t SmallExponent = 1023 - 126; // below: redo
static_assert((2 * Units & (2 * Units - 1)) == 0, "the lanes test the tolerance with a mask");

// The error bounds of both paths (at the top of faststep.cpp) assume this
// law: Q Q K is Strength exactly and the force is Strength (1 / D) (1 / D)
// with one rounding of each product; a strength of 9 keeps the force of fast
// pairs a normal float, and the range is exact as a float. A change of the
// law must revisit them.
static_assert(Q == 1.0f && K == 9 && Strength == 9.0f, "the force's error argument assumes the strength 9 = 9 * 1^2");
static_assert(Range == 1000, "the range is compared exactly with the float distance; revisit the argument for another");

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

/// True for a coordinate whose differences with others of its kind are
/// exact in double: a whole multiple of 2^-23 in [0, 2^24). Every float from
/// 1 up is one, and so is every seeded position (a draw k 2^-32 times 512);
/// below 1, v 2^23 is exact and below 2^23, so it is whole when it survives a
/// round trip through int32.
inline bool FastCoordinate(float v)
{
    if (v >= 1)
        return v < 0x1p24f;
    return v >= 0 && static_cast<float>(static_cast<std::int32_t>(v * 0x1p23f)) == v * 0x1p23f;
}

/// True when a step of field in a width x height area may take every
/// coordinate as fast: every one is at its start, every margin M lies in
/// [1, 2^24) and each side is below 2^24, so the walls keep every new
/// position in [M, W - M] or at M, fast too.
template <typename Field>
bool EveryCoordinateFast(const Field &field, int width, int height)
{
    bool fast = width < (1 << 24) && height < (1 << 24);
    for (int i = 1; i <= field.N && fast; ++i)
        fast = FastCoordinate(field.X[i]) && FastCoordinate(field.Y[i]) && field.M[i] >= 1 && field.M[i] < 0x1p24f;
    return fast;
}

/// Sets of pair terms kept during a step: this particle's, the next one's,
/// and those of the last few places particles were at.
inline constexpr int Sets = 6;

/// Which set holds whose terms. A set is that of a particle at some place
/// against every particle where it stood once particles 1..R-1 had moved. A
/// later particle at the same place (a settled field piles most particles
/// into the corners) has the same terms but for its pairs with particles
/// R..I that have moved since, which are redone, so a set is kept with its
/// place and R and serves again while no more than MaxStale pairs need
/// redoing. Terms depend only on the positions, so they have the same bits
/// whichever way they were found.
template <int MaxStale>
class KeptSets
{
public:
    /// Marks set as in use by particle I.
    void Use(int set, int I) { m_kept[set].used = I; }
    /// The set for particle I at (x, y) while current is in use: a kept one at
    /// its place (reuse true) where mayReuse, else the one used longest ago.
    int Choose(int I, float x, float y, int current, bool mayReuse, bool &reuse) const
    {
        reuse = false;
        int set = current;
        for (int k = 0; k < Sets && mayReuse && !reuse; ++k) {
            reuse = m_kept[k].R > 0 && m_kept[k].x == bits(x) && m_kept[k].y == bits(y) && I - m_kept[k].R <= MaxStale;
            if (reuse)
                set = k;
        }
        for (int k = 0; k < Sets && !reuse; ++k) {
            if (k != current && (set == current || m_kept[k].used < m_kept[set].used))
                set = k;
        }
        return set;
    }
    /// The first particle whose pair set's terms may have changed since it was worked out.
    int Since(int set) const { return m_kept[set].R; }
    /// Records set as particle I's terms at (x, y), with its pairs with 1..I-1 up to date.
    void Keep(int set, float x, float y, int I) { m_kept[set] = {bits(x), bits(y), I, I}; }

private:
    static std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
    struct Kept
    {
        std::uint32_t x = 0, y = 0; // the place, as bits
        int R = 0;                  // 0: holds nothing
        int used = 0;               // the last particle that used it
    };
    std::array<Kept, Sets> m_kept{};
};

/// What a fast step redoes in extended precision: the pairs and sums it
/// cannot trust, or (for the tests, built only with WATERSIM_STEP_SEAMS)
/// every one of them, to show that redoing is exact.
enum class Redo {
    Flagged,
    EveryPair
};

/// The step by the portable double-precision path, redoing in the software
/// extended type what it cannot trust.
template <Redo redo>
void StepPortable(ParticleField &field, int width, int height);

/// The step by the AVX2 and FMA path; built for x86-64 alone, and run only
/// where the processor has both.
template <Redo redo>
void StepAvx2(ParticleField &field, int width, int height);

} // namespace detail
} // namespace watersim
