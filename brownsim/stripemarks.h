#pragma once

#include "brownsim/closeset.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brownsim {

/// A bitmap over particle indices for each window of horizontal stripes and
/// for each window of vertical stripes: the window of a stripe marks the
/// particles whose stripe lies within the exchange distance of it. The
/// moving particle's two windows, one word at a time ANDed, mark the
/// particles in a box around it, in index order by construction; only the
/// blocks of eight positions holding one are compared, eight at a time with
/// AVX2, so that a turn reads a fraction of the positions and sorts nothing. A particle crossing into another stripe
/// flips its bit in the windows it leaves and enters.
class StripeMarks
{
public:
    /// True where the marks can hold a width x height area at radius: the
    /// processor has AVX2, each side is below 8192 pixels and the radius lies
    /// in 0..min(width, height).
    static bool Hold(int width, int height, std::int32_t radius);

    /// Files particles 1..count of records; false where Hold() is false or
    /// a position lies outside 0..8191.
    bool Build(const TParticle *records, int count, int width, int height, std::int32_t radius);
    /// Files record i (i <= count) at its new position, once it has moved.
    void Moved(int i, const TParticle *records);
    /// The particles close to record i (whose position must lie in
    /// 0..8191), in ascending order, written to buffers.
    std::span<const std::int32_t> CloseTo(int i, const TParticle *records, detail::CloseBuffers &buffers);
    /// A description of the first way the marks disagree with the records, or empty.
    std::string Validate(const TParticle *records) const;

private:
    // The stripe a coordinate lies in, of sides stripes of m_stripe pixels;
    // one off the area is taken as the nearest.
    int stripeOf(std::int32_t v, int side) const;
    void restripe(std::vector<std::uint64_t> &windows, int stripes, int from, int to, int i);
    bool onArea(std::uint32_t packed) const;

    int m_count = 0;
    int m_width = 1, m_height = 1;
    std::int64_t m_limit = 0;
    int m_stripe = 1;  // pixels a stripe is wide
    int m_reach = 0;   // stripes either side of a stripe within the exchange distance
    int m_rows = 1;    // horizontal stripes
    int m_columns = 1; // vertical stripes
    int m_words = 1;   // bitmap words holding indices 0..count
    // Filed particles off the area, whose stripes are clamped: while any
    // is, the close sets are found by testing every particle.
    int m_offArea = 0;
    // Window r's bitmap at words [r * MarkWordsRead, ...); bit j particle j.
    std::vector<std::uint64_t> m_rowWindows;
    std::vector<std::uint64_t> m_columnWindows;
    std::vector<std::int16_t> m_row, m_column; // each filed particle's stripes, by index
    // Packed positions by index (entry 0 and those past the count empty),
    // padded to the windows' last word.
    alignas(64) std::array<std::uint32_t, detail::MarkBlocks * 8> m_position{};
};

} // namespace brownsim
