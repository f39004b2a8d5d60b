#pragma once

#include "brownsim/closeset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace brownsim {

namespace detail {
inline constexpr int MaxBandCells = 1 << 16;       // square cells of the band height over the area, at most
inline constexpr int MaxReachCells = 8;            // bands to the exchange distance, at most
inline constexpr int RunPadding = RunOverread + 1; // empty entries past the last, for the runs' scans
} // namespace detail

/// Bands as wide as the area and a quarter of the exchange distance high,
/// every particle's entry (packed position and index) in one array sorted
/// by band, so that the bands within the exchange distance lie next to one
/// another, one run, scanned eight entries at a time with AVX2 (sixteen
/// with AVX-512); a particle moving to another band is passed along the
/// bands between, one swap each. Close sets of more than sixteen are put
/// into index order by marking them in a bitmap over particle indices and
/// reading it back, smaller ones by a sorting network.
class BandCells
{
public:
    /// True where bands can hold a width x height area at radius: the
    /// processor has AVX2, each side is below 8192 pixels, the radius lies in
    /// 0..min(width, height), and the bands' reach and divisions fit.
    static bool Hold(int width, int height, std::int32_t radius);

    /// Files particles 1..count of records in bands; false, filing nothing
    /// usable, where Hold() is false or a position lies outside 0..8191.
    bool Build(const TParticle *records, int count, int width, int height, std::int32_t radius);
    /// Files record i (i <= count) at its new position, once it has moved.
    void Moved(int i, const TParticle *records);
    /// The particles close to record i (whose position must lie in 0..8191),
    /// in ascending order, written to buffers, their records fetched meanwhile.
    std::span<const std::int32_t> CloseTo(int i, const TParticle *records, detail::CloseBuffers &buffers);
    /// A description of the first way the cells disagree with the records, or empty.
    std::string Validate(const TParticle *records) const;

private:
    int rowOf(std::int32_t y) const
    {
        return static_cast<int>(static_cast<std::uint64_t>(std::clamp(y, 0, m_height - 1)) * m_rowReciprocal >> 32);
    }
    void swapEntries(int a, int b);

    int m_count = 0;
    int m_height = 1;
    std::int64_t m_limit = 0;
    int m_size = 1;                       // the bands' height
    std::uint64_t m_rowReciprocal = 1; // floor(2^32 / m_size) + 1: y / m_size for y < SlotRange
    int m_rows = 1; // the bands
    int m_reachCells = 0; // rows of cells above and below the centre within reach
    // Cell c holds entries m_start[c] up to m_start[c + 1].
    std::array<std::int32_t, detail::MaxBandCells + 1> m_start{};
    std::array<std::int32_t, Capacity + 1> m_entry{}; // each filed particle's entry
    alignas(64) std::array<std::uint32_t, Capacity + detail::RunPadding> m_position{};
    alignas(64) std::array<std::int32_t, Capacity + detail::RunPadding> m_index{};
    bool m_runsAvx512 = false; // the bands' runs are scanned with AVX-512, else with AVX2
    // More than a sorting network's worth of found indices are marked by
    // index, one bit each, and read back in order (OrderByMarksAvx2()); clear
    // between searches.
    std::array<std::uint64_t, detail::MarkWordsRead> m_marks{};
    std::array<std::uint64_t, detail::SummaryWords> m_summary{};
};

} // namespace brownsim
