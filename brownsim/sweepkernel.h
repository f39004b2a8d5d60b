#pragma once

// The AVX-512 kernels of the close-particle index: the sweep, every filed
// particle's packed position in index order against the moving one's, and
// the bands' scan of one run of the rows' array. Internal to the index.

#include <cstdint>

namespace brownsim::detail {

/// Entries a sweep reads at a time; the positions are padded to a multiple.
inline constexpr int SweepWidth = 32;

/// True where the processor runs SweepAvx512(): AVX-512 F, BW and VBMI2.
bool SweepKernelAvailable();

/// Writes to found, in ascending order, k + 1 for each entry k in
/// [0, entries) whose packed position (Packed()) lies at a squared distance
/// below limit from the packed position `at`, and gives how many. entries is
/// a multiple of SweepWidth, at most 65504; positions is 64-byte aligned;
/// `at` and every position are in slot range or EmptySlot; limit is at most
/// ExchangeLimit(SlotRange - 1); found has room for entries + SweepWidth
/// values. AVX-512 only.
int SweepAvx512(const std::uint32_t *positions, int entries, std::uint32_t at, std::int32_t limit,
                std::uint16_t *found);

/// Entries past a run that ScanRunAvx512() may read.
inline constexpr int RunOverread = 15;

/// Appends to close, from close[found] on, index[k] for each entry k in
/// [begin, end) whose packed position lies at a squared distance below
/// limit from `at`, in entry order, and gives the new count. As
/// SweepAvx512() for the positions and the limit; positions and index are
/// read up to RunOverread entries past end, and close must have room for 16
/// more entries than are found. AVX-512 (F and BW) only.
int ScanRunAvx512(const std::uint32_t *positions, const std::int32_t *index, int begin, int end, std::uint32_t at,
                  std::int32_t limit, std::int32_t *close, int found);

} // namespace brownsim::detail
