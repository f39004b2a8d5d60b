#pragma once

// What every search of the close-particle index gives, and the buffers the
// searches share to give it.

#include "brownsim/closekernels.h"
#include "brownsim/instructionsets.h"
#include "brownsim/particle.h"

#include <array>
#include <cstdint>
#include <span>

namespace brownsim {

/// The particles close to a moving one, in ascending order of index: 32-bit
/// indices from most searches, 16-bit ones from the AVX-512 sweep. One of
/// the two is empty.
struct CloseSet
{
    std::span<const std::int32_t> wide;
    std::span<const std::uint16_t> narrow;
    std::size_t size() const { return wide.size() + narrow.size(); }
};

namespace detail {

/// Entries past the last that a vector scan may read or write.
inline constexpr int ScanPadding = RunOverread + 1 + SweepWidth;

/// The buffers a search writes the close indices to: found in any order,
/// then put in order, with room for the vector scans' last whole stores.
struct CloseBuffers
{
    // It starts a page of its own: the scans' vector stores land at any
    // offset in its first entries, and a store straddling two pages costs
    // several times a plain one.
    alignas(4096) std::array<std::int32_t, Capacity + ScanPadding> found{};
    alignas(64) std::array<std::int32_t, Capacity + ScanPadding> ordered{};
    alignas(64) std::array<std::uint16_t, Capacity + ScanPadding> narrow{};
};

/// Record i of records, whose entry 0 is particle 1.
inline const TParticle &Record(const TParticle *records, int i) { return records[i - 1]; }

/// True where the vector searches can hold a width x height area at radius:
/// the processor has AVX2, each side is below SlotRange and the radius lies
/// in 0..min(width, height). Each structure may ask more.
inline bool HoldsPacked(int width, int height, std::int32_t radius)
{
    return HasAvx2() && width < SlotRange && height < SlotRange && radius >= 0 && radius <= width && radius <= height;
}

/// True where a position can be packed into 16-bit halves for the vector scans.
inline bool InSlotRange(const TParticle &p)
{
    return p.PosX >= 0 && p.PosX < SlotRange && p.PosY >= 0 && p.PosY < SlotRange;
}

} // namespace detail
} // namespace brownsim
