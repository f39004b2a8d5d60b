#pragma once

#include "brownsim/closeset.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brownsim {

/// A bitmap over particle indices for each window of stripes, of four
/// kinds: horizontal, vertical and the two diagonals (x + y and x - y
/// constant along a stripe). The window of a stripe marks the particles
/// whose stripe lies within the exchange distance of it. The moving
/// particle's windows, one word at a time ANDed, mark the particles in an
/// octagon around it (a box at small radii, where the diagonals are left
/// out), in index order by construction; only the blocks of eight positions
/// holding one are compared, eight at a time with AVX2, so that a turn reads
/// a fraction of the positions and sorts nothing. A particle crossing into
/// another stripe flips its bit in the windows it leaves and enters.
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
    // The kinds of stripes, by the coordinate they cut: y, x, x + y and
    // x - y + height - 1, each 0 and up on the area.
    enum Kind { Row, Column, Sum, Difference, Kinds };
    // One kind's windows and the stripe of every filed particle in it.
    struct Family
    {
        int shift = 0;   // a stripe holds 2^shift coordinate values
        int side = 1;    // coordinate values on the area, 0..side - 1
        int stripes = 0; // stripes on the area
        int reach = 0;   // stripes either side of a stripe within the exchange distance
        // Window w's bitmap at words [w * WindowWords, ...); bit j particle j.
        std::vector<std::uint64_t> windows;
        std::vector<std::int16_t> of; // each filed particle's stripe, by index
    };
    // The coordinate of kind k of a position; stripeOf() clamps it to the
    // area, so that one off the area is filed in the nearest stripe.
    static std::int64_t coordinate(Kind k, std::int32_t x, std::int32_t y, int height);
    int stripeOf(const Family &family, Kind k, const TParticle &p) const;
    void restripe(Family &family, int from, int to, int i);
    bool onArea(std::uint32_t packed) const;

    int m_count = 0;
    int m_width = 1, m_height = 1;
    std::int64_t m_limit = 0;
    int m_words = 1; // bitmap words holding indices 0..count
    // Filed particles off the area, whose stripes are clamped: while any
    // is, the close sets are found by testing every particle.
    int m_offArea = 0;
    // The kinds in use, the first two or all four, and their windows.
    int m_kinds = Sum;
    std::array<Family, Kinds> m_families;
    // Packed positions by index (entry 0 and those past the count empty),
    // padded to the windows' last word.
    alignas(64) std::array<std::uint32_t, detail::MarkBlocks * 8> m_position{};
};

} // namespace brownsim
