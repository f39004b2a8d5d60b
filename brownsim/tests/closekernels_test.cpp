/*
 * Holds the vector kernels of the close-particle index to plain code: each test builds its input
 * by rule, works out the answer with a scalar loop or a standard sort, and compares as many
 * entries as the kernel was to give. The run scans and the sweeps pick out close positions, in an
 * AVX2 form and then an AVX-512 one over the same data; the sorting network and the bitmap put
 * indices in ascending order. Without AVX2 a test skips itself.
 */
#include "brownsim/closekernels.h"

#include "brownsim/instructionsets.h"
#include "brownsim/particletable.h"
#include "brownsim/bandcells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brownsim {
namespace {

TEST(CloseKernels, RunScansReportTheCloseEntriesOfTheirRunAlone)
{
    // Every entry here is close to the moving position but one in three,
    // so any entry read outside the run, or skipped inside it, shows.
    if (!HasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";
    constexpr int Entries = 64;
    constexpr std::int32_t X = 300;
    constexpr std::int32_t Y = 200;
    alignas(64) std::array<std::uint32_t, Entries + detail::RunPadding> positions{};
    alignas(64) std::array<std::int32_t, Entries + detail::RunPadding> index{};
    // The padding is filled by the same rule as the run, close entries included, so a kernel that
    // reports what it read past the end gives extra indices.
    for (int k = 0; k < Entries + detail::RunPadding; ++k) {
        // Close entries lie at most 4 across and 6 up, 52 squared (k = 34); each third one is 40
        // across, at least 1600 squared.
        positions[static_cast<std::size_t>(k)] = detail::Packed(X + (k % 3 == 2 ? 40 : k % 5), Y - k % 7);
        // Offset by 1000, so that a kernel giving the entry's number in place of index[k] cannot
        // match.
        index[static_cast<std::size_t>(k)] = 1000 + k;
    }
    const auto limit = static_cast<std::int32_t>(ExchangeLimit(5));
    // An empty run, a single entry, one short of 16, 16 from an odd start, 16 from an aligned one,
    // 33 from an odd start, and all 64, which ends where the padding begins.
    for (const auto &[begin, end] : {std::pair{0, 0}, std::pair{3, 4}, std::pair{0, 15}, std::pair{1, 17},
                                     std::pair{16, 32}, std::pair{5, 38}, std::pair{0, Entries}}) {
        SCOPED_TRACE(std::to_string(begin) + ".." + std::to_string(end));
        std::vector<std::int32_t> expected;
        for (int k = begin; k < end; ++k)
            if (k % 3 != 2)
                expected.push_back(1000 + k);
        // The full run finds 43 of its 64 entries, which leaves more than the 16 spare places the
        // AVX-512 scan asks for.
        std::vector<std::int32_t> found(Entries + detail::RunPadding);
        const int avx2 = detail::ScanRunAvx2(positions.data(), index.data(), begin, end, detail::Packed(X, Y), limit,
                                             -1, found.data(), 0);
        EXPECT_EQ(std::vector(found.begin(), found.begin() + avx2), expected);
        if (!HasAvx512())
            continue;
        const int avx512 = detail::ScanRunAvx512(positions.data(), index.data(), begin, end, detail::Packed(X, Y),
                                                 limit, found.data(), 0);
        EXPECT_EQ(std::vector(found.begin(), found.begin() + avx512), expected);
    }
}

TEST(CloseKernels, SweepsReportTheCloseEntriesInOrderAtEveryLimit)
{
    // Positions scattered about the moving one to a little past the
    // exchange distance, so that distances fall on both sides of each
    // limit, with empty entries and the moving position itself among them;
    // limits from the least to the largest allowed, 16-bit squares and
    // sums beyond 16 bits among them.
    if (!HasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";
    // Three whole AVX-512 steps, as the sweep takes only multiples of SweepWidth.
    constexpr int Entries = 3 * detail::SweepWidth;
    constexpr std::int32_t X = 4000;
    constexpr std::int32_t Y = 4100;
    for (const std::int32_t limit : {std::int32_t{1}, std::int32_t{ExchangeLimit(5)}, std::int32_t{ExchangeLimit(50)},
                                     std::int32_t{0xFFFF}, std::int32_t{0x10000}, std::int32_t{ExchangeLimit(300)},
                                     static_cast<std::int32_t>(ExchangeLimit(detail::SlotRange - 1))}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        // The root of the limit plus 2 reaches just past the edge: limit 0x10000 gives 258. The
        // cap of 4000 keeps X - spread at 0 or above, and both sums below 8192.
        const int spread = std::min(static_cast<int>(std::sqrt(static_cast<double>(limit))) + 2, 4000);
        // Seeded by the limit, so each limit has its own positions and a failure repeats.
        Generator random;
        random.Seed(static_cast<std::uint32_t>(limit));
        alignas(64) std::array<std::uint32_t, Entries> positions{};
        std::vector<std::int32_t> expected;
        for (int k = 0; k < Entries; ++k) {
            // The empty entry is decided first: k = 65 meets both conditions and stays empty,
            // while k = 0, 13 and 26 hold the moving position itself.
            const std::uint32_t at = k % 11 == 10  ? detail::EmptySlot
                                     : k % 13 == 0 ? detail::Packed(X, Y)
                                                   : detail::Packed(X + random.Range(-spread, spread + 1),
                                                                    Y + random.Range(-spread, spread + 1));
            positions[static_cast<std::size_t>(k)] = at;
            // X is unpacked from the low 16 bits and Y from the high ones, then put to the scalar
            // rule, so the expectation owes nothing to the kernels.
            if (Exchanges(X, Y, at & 0xFFFFu, at >> 16, limit))
                expected.push_back(k + 1);
        }
        // The sweep may need SweepWidth places beyond the entries, whatever it finds.
        std::vector<std::uint16_t> found(Entries + detail::SweepWidth);
        const int avx2 = detail::SweepAvx2(positions.data(), Entries, detail::Packed(X, Y), limit, found.data());
        EXPECT_EQ(std::vector<std::int32_t>(found.begin(), found.begin() + avx2), expected);
        if (!HasAvx512())
            continue;
        const int avx512 = detail::SweepAvx512(positions.data(), Entries, detail::Packed(X, Y), limit, found.data());
        EXPECT_EQ(std::vector<std::int32_t>(found.begin(), found.begin() + avx512), expected);
    }
}

TEST(CloseKernels, SortingNetworkOrdersUpToSixteen)
{
    // Descending runs, ties and the largest value allowed, at every length.
    if (!HasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";
    for (int n = 0; n <= 16; ++n) {
        SCOPED_TRACE(n);
        std::array<std::int32_t, 16> values{};
        for (int k = 0; k < 16; ++k)
            values[static_cast<std::size_t>(k)] = k < n ? (k % 3 == 1 ? 2147483646 : 40 - 5 * (k % 7)) : -1;
        std::array<std::int32_t, 16> out{};
        detail::SortSixteenAvx2(values.data(), n, out.data());
        std::vector<std::int32_t> expected(values.begin(), values.begin() + n);
        std::ranges::sort(expected);
        // Only the first n are compared; what lies after them is left open.
        EXPECT_EQ(std::vector(out.begin(), out.begin() + n), expected);
    }
}

TEST(CloseKernels, BitmapOrdersAnySetAndLeavesItselfClear)
{
    // Sets of a few indices in one word, dozens across many, and thousands,
    // to the table's last index.
    if (!HasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";
    // Both bitmaps outlive the loop's turns, as a bit left by one set would add an index to the
    // next.
    std::array<std::uint64_t, detail::MarkWordsRead> marks{};
    std::array<std::uint64_t, detail::SummaryWords> summary{};
    for (const int stride : {1, 7, 64, 97, 3001}) {
        SCOPED_TRACE(stride);
        std::vector<std::int32_t> close;
        // Filed from Capacity downwards, the exact reverse of the order wanted, and always with
        // the last index in the set.
        for (int j = Capacity; j >= 1; j -= stride)
            close.push_back(j);
        std::vector<std::int32_t> out(close.size() + 8);
        detail::OrderByMarksAvx2(close.data(), static_cast<int>(close.size()), Capacity, marks.data(), summary.data(),
                                 out.data());
        std::vector<std::int32_t> expected = close;
        std::ranges::sort(expected);
        EXPECT_EQ(std::vector(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(close.size())), expected);
        EXPECT_TRUE(std::ranges::all_of(marks, [](std::uint64_t w) { return w == 0; }));
        EXPECT_TRUE(std::ranges::all_of(summary, [](std::uint64_t w) { return w == 0; }));
    }
}

} // namespace
} // namespace brownsim
