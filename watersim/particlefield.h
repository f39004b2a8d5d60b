#pragma once

#include "common/extended.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <random>

namespace watersim {

/// Fixed-capacity array indexed from 1 to Size, as the field's tables are.
template <typename T, int Size>
class Table1
{
public:
    /// Entry i, 1 <= i <= Size.
    T &operator[](int i)
    {
        assert(i >= 1 && i <= Size);
        return m_data[i - 1];
    }
    const T &operator[](int i) const
    {
        assert(i >= 1 && i <= Size);
        return m_data[i - 1];
    }
    /// Entries 1..Size, contiguous.
    T *data() { return m_data.data(); }
    const T *data() const { return m_data.data(); }

private:
    std::array<T, Size> m_data{};
};

/// The program's one uniform generator: MT19937 seeded with 0 at its first
/// use and never reseeded, so every launch draws the same sequence.
class UniformSource
{
public:
    /// Next draw U = output / 2^32, 0 <= U < 1, exact in extended precision.
    Extended next() { return Extended(m_engine()) * Extended(0x1p-32); }
    /// The generator shared by the whole program.
    static UniformSource &program();

private:
    std::mt19937 m_engine{0u};
};

/// Euclidean distance between (X1, Y1) and (X2, Y2) in pixels: evaluated in
/// extended precision and rounded once to a 32-bit float.
float D2(float X1, float Y1, float X2, float Y2);

/// How a step is evaluated. Every path gives the same bits.
enum class StepPath {
    Literal,     ///< the arithmetic as written: extended right-hand sides, pair by pair
    Avx2,        ///< four pairs at a time in double precision with AVX2 and FMA, redoing in
                 ///< extended precision whatever might round otherwise
    Portable,    ///< pair terms in double precision in portable C++, redoing whatever might
                 ///< round otherwise in the software extended type
    SoftLiteral, ///< the literal step with every right-hand side in the software extended
                 ///< type, the reference where long double is not the x87 format
};

/// True when this machine can run path.
bool Available(StepPath path);
/// The fastest path this machine can run, the one StepParticles takes: Avx2
/// where the processor has AVX2 and FMA, else Literal where long double is
/// the x87 format and Portable elsewhere; the path PARTICLESIMS_PATH forces
/// (watersim:literal, avx2, portable or soft-literal; "literal", "portable"),
/// or Literal with PARTICLESIMS_LITERAL set. Read once; a refused value ends
/// the program with one line and exit code 2 (ForcedPath()).
StepPath Fastest();

/// Up to 1000 mutually repelling particles in a box. Members are open so the
/// window can draw them and tests can inspect every quantity; entries above N
/// are never read.
struct ParticleField
{
    static constexpr int Capacity = 1000;
    using Floats = Table1<float, Capacity>;

    Floats M;           ///< size factor: wall margin and a fifth of the drawn radius
    Floats X;           ///< x position in pixels, growing to the right
    Floats Y;           ///< y position in pixels, growing downwards
    Floats AX;          ///< x acceleration of the last step, pixels per step per step
    Floats AY;          ///< y acceleration of the last step
    Floats VX;          ///< x velocity in pixels per step
    Floats VY;          ///< y velocity in pixels per step
    std::int32_t N = 0; ///< particles in use: 0 before the first seeding, then 1..1000

    /// Places count particles at rest at random positions in [0, 512]^2,
    /// drawing x then y for each from source; a count outside 1..1000 gives one particle.
    void SeedParticles(std::int32_t count, UniformSource &source = UniformSource::program());

    /// Advances particles 1..N by one step in an area of width x height pixels
    /// (both at least 2); each particle is fully moved before the next one feels it.
    void StepParticles(int width, int height);
    /// As StepParticles, by path (which must be available).
    void StepParticlesBy(StepPath path, int width, int height);
};

} // namespace watersim
