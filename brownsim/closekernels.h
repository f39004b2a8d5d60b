#pragma once

// The close-particle index's packed positions and slotted cells, and the
// kernels that read them: the AVX2 ones (closekernels_avx2.cpp) and the
// AVX-512 ones (closekernels_avx512.cpp), built only for x86-64 and run only
// where HasAvx2() or HasAvx512() (instructionsets.h). Internal to the index.

#include "brownsim/particle.h"

#include <array>
#include <cstdint>

namespace brownsim::detail {

inline constexpr int CellSlots = 8;
inline constexpr int SlotRange = 8192;                  // positions must lie in [0, SlotRange)
inline constexpr std::uint32_t EmptySlot = 0x60006000u; // far from any position in range

/// One cell, a cache line: its first `count` slots hold a particle each, its
/// particles beyond the slots wait in an overflow list read from their records.
struct alignas(64) SlotCell
{
    std::array<std::uint32_t, CellSlots> position; ///< packed (Packed()), EmptySlot where free
    std::array<std::uint16_t, CellSlots> index;    ///< particle index, 0 where free
    std::int32_t overflowHead;                     ///< first particle waiting beyond the slots, 0 if none
    std::uint8_t count;                            ///< slots in use
    std::uint8_t crowdedNear;                      ///< cells with waiting particles among the 3 x 3 around this one
};
static_assert(sizeof(SlotCell) == 64 && CellSlots == 8, "a cell is one cache line of eight slots");

/// A position in range as a slot holds it: x in the low 16 bits, y in the high.
inline std::uint32_t Packed(std::int32_t x, std::int32_t y)
{
    return static_cast<std::uint32_t>(x) | static_cast<std::uint32_t>(y) << 16;
}

/// Writes to close the indices of the particles in the 3 x 3 cells around
/// `centre` (rows `stride` cells apart) whose squared distance from the
/// packed position `at` is below limit, leaving out the slot `self` (none if
/// negative), and gives how many. `at` must be in slot range, limit at most
/// ExchangeLimit(SlotRange - 1), and close must have room for 8 more entries
/// than are found. AVX2 only.
int ScanSlotsAvx2(const SlotCell *cells, int centre, int stride, std::uint32_t at, std::int32_t limit, int self,
                  std::int32_t *close);

/// Appends to close the indices (index[k]) of the entries k in [begin, end)
/// whose packed position (positions[k]) is at a squared distance below limit
/// from the packed position `at`, leaving out entry `self` (none if
/// negative), and gives the new count, from found. `at` and every position
/// must be in slot range or EmptySlot, limit at most ExchangeLimit(SlotRange
/// - 1); positions and index are read up to 7 entries past end, and close
/// must have room for 8 more entries than are found. AVX2 only.
int ScanRunAvx2(const std::uint32_t *positions, const std::int32_t *index, int begin, int end, std::uint32_t at,
                std::int32_t limit, int self, std::int32_t *close, int found);

/// Words of the bitmap over particle indices 0..Capacity, and of its
/// summary: a bit for each bitmap word that has any bit set.
inline constexpr int MarkWords = (Capacity + 64) / 64;
inline constexpr int SummaryWords = (MarkWords + 63) / 64;
inline constexpr int MarkWordsRead = (MarkWords + 3) / 4 * 4; // the marks' words, padded for four at a time

/// Writes the found distinct indices of close (each in 0..largest, largest
/// at most Capacity) to out in ascending order, by marking each in marks (and
/// its word in summary) and reading the marks back; leaves marks and summary
/// clear, as they must be on entry. marks must have room for MarkWords
/// rounded up to a multiple of 4. Writes up to 7 entries past out[found].
/// AVX2 only.
void OrderByMarksAvx2(const std::int32_t *close, int found, int largest, std::uint64_t *marks, std::uint64_t *summary,
                      std::int32_t *out);

/// The blocks of eight indices that marks over MarkWords words, padded to
/// whole groups of eight words, hold.
inline constexpr int MarkBlocks = (MarkWords + 7) / 8 * 8 * 8;

/// Writes to close, in ascending order, each index j in a block of eight
/// (8k to 8k + 7) with a bit set in windows[k][w] for every k < kinds (2
/// or 4) and w < words (bit j of word j / 64) whose packed position
/// positions[j] lies at a squared distance below limit from the packed
/// position `at`, and gives how many. The windows are read in whole groups
/// of eight words; positions is 32-byte aligned and has words * 64 rounded
/// up to 512 entries, each in slot range or EmptySlot, as is `at`; limit is
/// at most ExchangeLimit(SlotRange - 1); close has room for 8 more entries
/// than are found. AVX2 only.
int CloseInMarksAvx2(const std::uint64_t *const *windows, int kinds, int words, const std::uint32_t *positions,
                     std::uint32_t at, std::int32_t limit, std::int32_t *close);

/// Writes values[0..n) in ascending order to out[0..n), for n <= 16 values
/// below INT32_MAX; reads 16 values and writes 8 or 16, the padding last.
/// AVX2 only.
void SortSixteenAvx2(const std::int32_t *values, int n, std::int32_t *out);

/// Writes to found, in ascending order, k + 1 for each entry k in
/// [0, entries) whose packed position lies at a squared distance below limit
/// from the packed position `at`, and gives how many. entries is a multiple
/// of SweepWidth, at most 65504; positions is 64-byte aligned; `at` and
/// every position are in slot range or EmptySlot; limit is at most
/// ExchangeLimit(SlotRange - 1); found has room for entries + SweepWidth
/// values. AVX2 only.
int SweepAvx2(const std::uint32_t *positions, int entries, std::uint32_t at, std::int32_t limit, std::uint16_t *found);

/// Entries a sweep reads at a time; the positions are padded to a multiple.
inline constexpr int SweepWidth = 32;

/// As SweepAvx2(), 32 entries at a time with AVX-512 (F, BW, VBMI2).
/// AVX-512 only.
int SweepAvx512(const std::uint32_t *positions, int entries, std::uint32_t at, std::int32_t limit,
                std::uint16_t *found);

/// Entries past a run that ScanRunAvx512() may read.
inline constexpr int RunOverread = 15;

/// As ScanRunAvx2() with no entry left out, sixteen entries at a time;
/// positions and index are read up to RunOverread entries past end, and close
/// must have room for 16 more entries than are found. AVX-512 (F and BW) only.
int ScanRunAvx512(const std::uint32_t *positions, const std::int32_t *index, int begin, int end, std::uint32_t at,
                  std::int32_t limit, std::int32_t *close, int found);

} // namespace brownsim::detail
