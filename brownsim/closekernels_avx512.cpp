// The AVX-512 code of the close-particle index: the sweep, 32 entries at a
// time, and the bands' scan of a run, sixteen at a time. Built only for
// x86-64 (see CMakeLists.txt); every function here runs only where
// HasAvx512(), which the index sees to.
#include "brownsim/closekernels.h"

#include <immintrin.h>

namespace brownsim::detail {

// As in the slots' scan: positions in range differ by less than 2^13 in each
// half and an empty slot's by less than 2^15, so each 16-bit difference is
// exact and dx dx + dy dy, at most 2 * 24576^2 < 2^31, is exact in the 32
// bits vpmaddwd sums it in. An empty slot is at least 2 * 16385^2 away,
// beyond any limit allowed.
static_assert(SlotRange <= 1 << 13 && (EmptySlot & 0xFFFFu) >= 16384u + SlotRange
              && EmptySlot >> 16 >= 16384u + SlotRange && (EmptySlot & 0xFFFFu) < 1u << 15
              && EmptySlot >> 16 < 1u << 15);

__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) int SweepAvx512(const std::uint32_t *positions,
                                                                               int entries, std::uint32_t at,
                                                                               std::int32_t limit, std::uint16_t *found)
{
    const __m512i from = _mm512_set1_epi32(static_cast<int>(at));
    const __m512i below = _mm512_set1_epi32(limit);
    // The 16-bit indices k + 1 of the 32 entries at hand, lowest lane first.
    __m512i index = _mm512_set_epi16(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12,
                                     11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m512i step = _mm512_set1_epi16(SweepWidth);
    int count = 0;
    for (int k = 0; k < entries; k += SweepWidth) {
        const __m512i low = _mm512_sub_epi16(from, _mm512_load_si512(positions + k));
        const __m512i high = _mm512_sub_epi16(from, _mm512_load_si512(positions + k + 16));
        const __mmask32 close32 = _mm512_kunpackw(_mm512_cmplt_epi32_mask(_mm512_madd_epi16(high, high), below),
                                                  _mm512_cmplt_epi32_mask(_mm512_madd_epi16(low, low), below));
        // A compress of 32 16-bit lanes costs about what one of 16 32-bit
        // lanes does: the indices stay 16-bit, as the table takes them.
        _mm512_storeu_si512(found + count, _mm512_maskz_compress_epi16(close32, index));
        count += __builtin_popcount(close32);
        index = _mm512_add_epi16(index, step);
    }
    return count;
}

__attribute__((target("avx512f,avx512bw,popcnt"))) int ScanRunAvx512(const std::uint32_t *positions,
                                                                     const std::int32_t *index, int begin, int end,
                                                                     std::uint32_t at, std::int32_t limit,
                                                                     std::int32_t *close, int found)
{
    const __m512i from = _mm512_set1_epi32(static_cast<int>(at));
    const __m512i below = _mm512_set1_epi32(limit);
    for (int k = begin; k < end; k += 16) {
        const __m512i d = _mm512_sub_epi16(from, _mm512_loadu_si512(positions + k));
        // The entries past the run belong to other cells: the last block's are dropped.
        const auto inRun = static_cast<__mmask16>(end - k >= 16 ? 0xFFFFu : (1u << (end - k)) - 1u);
        const __mmask16 close16 = _mm512_mask_cmplt_epi32_mask(inRun, _mm512_madd_epi16(d, d), below);
        _mm512_storeu_si512(close + found, _mm512_maskz_compress_epi32(close16, _mm512_loadu_si512(index + k)));
        found += __builtin_popcount(close16);
    }
    return found;
}

} // namespace brownsim::detail
