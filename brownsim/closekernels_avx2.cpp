// The AVX2 code of the close-particle index: the scan of a particle's 3 x 3
// slotted cells, eight slots at a time, the same scan over a run of the
// rows' entries, the sweep over every entry, and the sorting network and
// bitmap that put what a scan found into exchange order. Built only for
// x86-64 (see CMakeLists.txt); every function here runs only where
// HasAvx2(), which the index sees to.
#include "brownsim/closekernels.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <limits>

namespace brownsim::detail {

// The scan's 16-bit arithmetic is exact only for positions below 2^13 and
// an empty slot's halves below 2^15 (see ScanSlotsAvx2).
static_assert(SlotRange <= 1 << 13 && (EmptySlot & 0xFFFFu) < 1u << 15 && EmptySlot >> 16 < 1u << 15);

namespace {

// For each 8-bit mask, the lanes of its set bits in ascending order, a byte each.
constexpr std::array<std::uint64_t, 256> PackedLanes = [] {
    std::array<std::uint64_t, 256> lanes{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        int k = 0;
        for (unsigned lane = 0; lane < 8; ++lane)
            if (mask >> lane & 1u)
                lanes[mask] |= std::uint64_t{lane} << (8 * k++);
    }
    return lanes;
}();

// One compare-exchange step of a bitonic network over eight lanes: each lane
// meets the lane `distance` away, and the lanes in Max take the larger value.
template <int Distance, int Max>
__attribute__((target("avx2"))) inline __m256i exchangeStep(__m256i v)
{
    __m256i partner;
    if constexpr (Distance == 1)
        partner = _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1));
    else if constexpr (Distance == 2)
        partner = _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
    else
        partner = _mm256_permute4x64_epi64(v, _MM_SHUFFLE(1, 0, 3, 2));
    return _mm256_blend_epi32(_mm256_min_epi32(v, partner), _mm256_max_epi32(v, partner), Max);
}

// Sorts a bitonic run of eight lanes ascending.
__attribute__((target("avx2"))) inline __m256i mergeEight(__m256i v)
{
    v = exchangeStep<4, 0b11110000>(v);
    v = exchangeStep<2, 0b11001100>(v);
    return exchangeStep<1, 0b10101010>(v);
}

// Sorts eight lanes ascending. Building blocks of size k at distance j, lane
// l takes the larger of its pair when l & j and l & k differ: blocks with
// l & k set sort descending, so that each pair of blocks is a bitonic run.
__attribute__((target("avx2"))) inline __m256i sortEight(__m256i v)
{
    v = exchangeStep<1, 0b01100110>(v); // pairs: up, down, up, down
    v = exchangeStep<2, 0b00111100>(v); // fours: up, down
    v = exchangeStep<1, 0b01011010>(v);
    return mergeEight(v);
}

} // namespace

// Positions in range differ by less than 2^13 in each half, and an empty
// slot's by less than 2^15, so each 16-bit difference is exact and
// dx dx + dy dy (at most 2 * 24576^2 < 2^31) is exact in 32 bits, as is the
// limit, (2R + 1)^2 with R below the range.
__attribute__((target("avx2"))) int ScanSlotsAvx2(const SlotCell *cells, int centre, int stride, std::uint32_t at,
                                                  std::int32_t limit, int self, std::int32_t *close)
{
    const __m256i here = _mm256_set1_epi32(static_cast<int>(at));
    const __m256i bound = _mm256_set1_epi32(limit);
    int found = 0;
    // The moving particle's own slot, if any, is in the centre cell.
    const auto selfOffset = static_cast<unsigned>(self - centre * CellSlots);
    const unsigned centreKeep = selfOffset < 8 ? ~(1u << selfOffset) : ~0u;
#pragma GCC unroll 3
    for (int row = -1; row <= 1; ++row) {
#pragma GCC unroll 3
        for (int column = -1; column <= 1; ++column) {
            const SlotCell &cell = cells[centre + row * stride + column];
            const __m256i d =
                _mm256_sub_epi16(_mm256_load_si256(reinterpret_cast<const __m256i *>(cell.position.data())), here);
            const __m256i squared = _mm256_madd_epi16(d, d);
            unsigned bits =
                static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(bound, squared))));
            if (row == 0 && column == 0)
                bits &= centreKeep;
            // Left-pack the close lanes' indices onto the end of the list.
            const __m256i lanes = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(PackedLanes[bits])));
            const __m256i indices =
                _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(cell.index.data())));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(close + found),
                                _mm256_permutevar8x32_epi32(indices, lanes));
            found += std::popcount(bits);
        }
    }
    return found;
}

// The same arithmetic as ScanSlotsAvx2, over a run of entries eight at a
// time; the lanes past the run's end are dropped.
__attribute__((target("avx2"))) int ScanRunAvx2(const std::uint32_t *positions, const std::int32_t *index, int begin,
                                                int end, std::uint32_t at, std::int32_t limit, int self,
                                                std::int32_t *close, int found)
{
    const __m256i here = _mm256_set1_epi32(static_cast<int>(at));
    const __m256i bound = _mm256_set1_epi32(limit);
    for (int k = begin; k < end; k += 8) {
        const __m256i d = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(positions + k)), here);
        const __m256i squared = _mm256_madd_epi16(d, d);
        unsigned bits =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(bound, squared))));
        if (end - k < 8)
            bits &= (1u << (end - k)) - 1u;
        if (const auto selfLane = static_cast<unsigned>(self - k); selfLane < 8)
            bits &= ~(1u << selfLane);
        const __m256i lanes = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(PackedLanes[bits])));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i *>(close + found),
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(index + k)), lanes));
        found += std::popcount(bits);
    }
    return found;
}

namespace {
// The lanes of eight packed positions closer to `here` than bound, as bits.
// The difference is taken as here - position, which squares the same, so
// that the load folds into the subtraction.
__attribute__((target("avx2"))) inline unsigned closeLanes(const std::uint32_t *positions, __m256i here, __m256i bound)
{
    const __m256i d = _mm256_sub_epi16(here, _mm256_load_si256(reinterpret_cast<const __m256i *>(positions)));
    return static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(bound, _mm256_madd_epi16(d, d)))));
}

// For each 8-bit mask, a byte shuffle that moves the 16-bit lanes of its set
// bits, in ascending order, to the front.
struct alignas(16) LaneShuffle
{
    std::array<std::uint8_t, 16> bytes;
};
constexpr std::array<LaneShuffle, 256> PackedWordLanes = [] {
    std::array<LaneShuffle, 256> lanes{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        lanes[mask].bytes.fill(0x80);
        int k = 0;
        for (unsigned lane = 0; lane < 8; ++lane)
            if (mask >> lane & 1u) {
                lanes[mask].bytes[static_cast<std::size_t>(2 * k)] = static_cast<std::uint8_t>(2 * lane);
                lanes[mask].bytes[static_cast<std::size_t>(2 * k + 1)] = static_cast<std::uint8_t>(2 * lane + 1);
                ++k;
            }
    }
    return lanes;
}();

// Writes the 16-bit lanes of indices that bits marks to out, left-packed, and gives how many.
__attribute__((target("avx2,popcnt"))) inline int packWordLanes(unsigned bits, __m128i indices, std::uint16_t *out)
{
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i *>(PackedWordLanes[bits].bytes.data()));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(indices, shuffle));
    return std::popcount(bits);
}
} // namespace

// As the run's scan, over every entry, the lanes' 16-bit indices k + 1
// counted in a register; the output moves on as a pointer.
__attribute__((target("avx2,popcnt"))) int SweepAvx2(const std::uint32_t *positions, int entries, std::uint32_t at,
                                                     std::int32_t limit, std::uint16_t *found)
{
    const __m256i here = _mm256_set1_epi32(static_cast<int>(at));
    const __m256i bound = _mm256_set1_epi32(limit);
    const __m128i eight = _mm_set1_epi16(8);
    const __m128i sixteen = _mm_set1_epi16(16);
    __m128i index = _mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    std::uint16_t *out = found;
    // entries is a multiple of SweepWidth: four vectors a step, their
    // comparisons ahead of the four stores.
    static_assert(SweepWidth % 32 == 0);
    for (int k = 0; k < entries; k += 32) {
        const unsigned b0 = closeLanes(positions + k, here, bound);
        const unsigned b1 = closeLanes(positions + k + 8, here, bound);
        const unsigned b2 = closeLanes(positions + k + 16, here, bound);
        const unsigned b3 = closeLanes(positions + k + 24, here, bound);
        out += packWordLanes(b0, index, out);
        out += packWordLanes(b1, _mm_add_epi16(index, eight), out);
        index = _mm_add_epi16(index, sixteen);
        out += packWordLanes(b2, index, out);
        out += packWordLanes(b3, _mm_add_epi16(index, eight), out);
        index = _mm_add_epi16(index, sixteen);
    }
    return static_cast<int>(out - found);
}

namespace {
// Reads back one marked word: its first Unrolled bits are written whether
// set or not and the count moved on by those set, since a branch on each
// word's bits would go wrong about once a word.
template <int Unrolled>
__attribute__((target("avx2,bmi"))) inline int readWord(std::uint64_t bits, int base, std::int32_t *out)
{
    const int set = std::popcount(bits);
#pragma GCC unroll 8
    for (int k = 0; k < Unrolled; ++k) {
        out[k] = base + static_cast<int>(_tzcnt_u64(bits));
        bits = _blsr_u64(bits);
    }
    for (int k = Unrolled; k < set; ++k) {
        out[k] = base + static_cast<int>(_tzcnt_u64(bits));
        bits = _blsr_u64(bits);
    }
    return set;
}

template <int Unrolled>
__attribute__((target("avx2,bmi"))) inline int readMarks(std::uint64_t *marks, std::uint64_t *summary,
                                                         std::int32_t *out)
{
    int n = 0;
    for (int s = 0; s < SummaryWords; ++s) {
        for (std::uint64_t words = summary[s]; words != 0; words = _blsr_u64(words)) {
            const int word = s * 64 + static_cast<int>(_tzcnt_u64(words));
            n += readWord<Unrolled>(marks[word], word * 64, out + n);
            marks[word] = 0;
        }
        summary[s] = 0;
    }
    return n;
}
} // namespace

// About found + count / 64 steps, where sorting takes found log found; the
// summary skips the words with nothing marked, most of them at radii where
// a few dozen are close.
__attribute__((target("avx2,bmi"))) void OrderByMarksAvx2(const std::int32_t *close, int found, int largest,
                                                          std::uint64_t *marks, std::uint64_t *summary,
                                                          std::int32_t *out)
{
    for (int k = 0; k < found; ++k) {
        const auto j = static_cast<unsigned>(close[k]);
        marks[j / 64] |= std::uint64_t{1} << (j % 64);
    }
    // The summary from the marks, four words at a time: marking it along
    // with each index would chain every mark through its few words. Each
    // summary word is gathered in a register and stored once, for the same
    // reason.
    const __m256i zero = _mm256_setzero_si256();
    const int reached = largest / 64 + 1;
    int marked = 0;
    for (int s = 0; s * 64 < reached; ++s) {
        std::uint64_t any = 0;
        for (int w = s * 64; w < std::min(s * 64 + 64, reached); w += 4) {
            const __m256i four = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(marks + w));
            const auto empty =
                static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(four, zero))));
            any |= std::uint64_t{~empty & 0xFu} << (w % 64);
        }
        summary[s] = any;
        marked += std::popcount(any);
    }
    // Four a word where most marked words hold few, eight where they hold many.
    if (found > 3 * marked)
        readMarks<8>(marks, summary, out);
    else
        readMarks<4>(marks, summary, out);
}

// A bitonic network of one register, or of two for more than eight values, so
// no comparison branches.
__attribute__((target("avx2"))) void SortSixteenAvx2(const std::int32_t *values, int n, std::int32_t *out)
{
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i count = _mm256_set1_epi32(n);
    const __m256i past = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::max());
    __m256i low = _mm256_blendv_epi8(past, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(values)),
                                     _mm256_cmpgt_epi32(count, lane));
    __m256i high = _mm256_blendv_epi8(past, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(values + 8)),
                                      _mm256_cmpgt_epi32(count, _mm256_add_epi32(lane, _mm256_set1_epi32(8))));
    if (n <= 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), sortEight(low));
        return;
    }
    low = sortEight(low);
    high = sortEight(high);
    // Low ascending against high descending: the smaller of each pair are the
    // eight smallest, as a bitonic run, and the larger the eight largest.
    high = _mm256_permutevar8x32_epi32(high, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    const __m256i smaller = _mm256_min_epi32(low, high);
    const __m256i larger = _mm256_max_epi32(low, high);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), mergeEight(smaller));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 8), mergeEight(larger));
}

namespace {
// Words w to w + 3 of the windows, ANDed.
template <int Kinds>
__attribute__((target("avx2"))) inline __m256i allOf(const std::uint64_t *const *windows, int w)
{
    __m256i all = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(windows[0] + w));
    for (int k = 1; k < Kinds; ++k)
        all = _mm256_and_si256(all, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(windows[k] + w)));
    return all;
}
// First the blocks of eight positions with any mark are listed, 512
// indices (64 blocks) at a time, with no branch; then each listed block is
// compared as the run's scan does, in one loop whose loads do not wait on
// a branch.
template <int Kinds>
__attribute__((target("avx2,bmi,popcnt"))) inline int closeInMarks(const std::uint64_t *const *windows, int words,
                                                                  const std::uint32_t *positions, std::uint32_t at,
                                                                  std::int32_t limit, std::int32_t *close)
{
    const __m256i zero = _mm256_setzero_si256();
    alignas(16) std::array<std::uint16_t, MarkBlocks + 8> listed;
    int blocks = 0;
    for (int w = 0; w < words; w += 8) {
        const __m256i low = allOf<Kinds>(windows, w);
        const __m256i high = allOf<Kinds>(windows, w + 4);
        const std::uint64_t marked =
            ~(static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, zero))))
              | static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, zero))))
                    << 32);
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) {
            const auto byte = static_cast<unsigned>(marked >> (8 * b) & 0xFFu);
            const __m128i lanes = _mm_cvtepu8_epi16(_mm_cvtsi64_si128(static_cast<long long>(PackedLanes[byte])));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(listed.data() + blocks),
                             _mm_add_epi16(lanes, _mm_set1_epi16(static_cast<short>(w * 8 + b * 8))));
            blocks += std::popcount(byte);
        }
    }
    const __m256i here = _mm256_set1_epi32(static_cast<int>(at));
    const __m256i bound = _mm256_set1_epi32(limit);
    const __m256i lanesUp = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int n = 0;
    for (int k = 0; k < blocks; ++k) {
        const int first = listed[static_cast<std::size_t>(k)] * 8;
        const __m256i d =
            _mm256_sub_epi16(_mm256_load_si256(reinterpret_cast<const __m256i *>(positions + first)), here);
        const auto bits = static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(bound, _mm256_madd_epi16(d, d)))));
        const __m256i lanes = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(PackedLanes[bits])));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(close + n),
                            _mm256_permutevar8x32_epi32(_mm256_add_epi32(_mm256_set1_epi32(first), lanesUp), lanes));
        n += std::popcount(bits);
    }
    return n;
}

} // namespace

__attribute__((target("avx2,bmi,popcnt"))) int CloseInMarksAvx2(const std::uint64_t *const *windows, int kinds,
                                                                int words, const std::uint32_t *positions,
                                                                std::uint32_t at, std::int32_t limit,
                                                                std::int32_t *close)
{
    return kinds == 4 ? closeInMarks<4>(windows, words, positions, at, limit, close)
                      : closeInMarks<2>(windows, words, positions, at, limit, close);
}

} // namespace brownsim::detail
