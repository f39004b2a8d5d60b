#pragma once

#include "brownsim/closeset.h"

#include <array>
#include <cstdint>
#include <string>

namespace brownsim {

namespace detail {
inline constexpr int SweepEntries = (Capacity + SweepWidth - 1) / SweepWidth * SweepWidth; // padded
}

/// Every particle's packed position in one array in index order, compared
/// with the moving one's eight at a time with AVX2 (32 with AVX-512), the
/// close ones' indices drawn out of each vector in order, so that no sorting
/// is needed; its cost is a fixed read of 40 kB at 10000 particles.
class SweepArray
{
public:
    /// True where the sweep can hold a width x height area at radius: the
    /// processor has AVX2, each side is below 8192 pixels and the radius lies
    /// in 0..min(width, height).
    static bool Hold(int width, int height, std::int32_t radius);

    /// Files particles 1..count of records; false where Hold() is false or
    /// a position lies outside 0..8191.
    bool Build(const TParticle *records, int count, int width, int height, std::int32_t radius);
    /// Files record i (i <= count) at its new position, once it has moved.
    void Moved(int i, const TParticle *records)
    {
        const TParticle &p = detail::Record(records, i);
        m_position[static_cast<std::size_t>(i - 1)] = detail::Packed(p.PosX, p.PosY);
    }
    /// Writes the particles close to record i (whose position must lie in
    /// 0..8191) in ascending order to buffers, as 16-bit indices (narrow),
    /// and gives how many.
    int CloseTo(int i, const TParticle *records, detail::CloseBuffers &buffers);
    /// A description of the first way the array disagrees with the records, or empty.
    std::string Validate(const TParticle *records) const;

private:
    int m_count = 0;
    std::int64_t m_limit = 0;
    bool m_avx512 = false; // swept 32 at a time with AVX-512, else eight with AVX2
    // Entry k the packed position of particle k + 1, EmptySlot past the count.
    alignas(64) std::array<std::uint32_t, detail::SweepEntries> m_position{};
};

} // namespace brownsim
