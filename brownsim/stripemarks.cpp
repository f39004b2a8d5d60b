#include "brownsim/stripemarks.h"

#include "common/cpufeatures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace brownsim {

using detail::EmptySlot;
using detail::InSlotRange;
using detail::Packed;
using detail::Record;

namespace {
// Each window's words, whole groups of eight as CloseInMarksAvx2() reads them.
constexpr int WindowWords = (detail::MarkWords + 7) / 8 * 8;
// From radius 25 on with 7500 particles or more, stripes of four pixels
// rather than eight, and the diagonals: the windows reach 2R rounded up to
// whole stripes, so the narrower the stripe the closer the box to the 4R + 1
// pixels it must span (at radius 25, 108 pixels in place of 120 each way, of
// 101), and the diagonal windows cut the box's corners; together about 10 %
// less time a turn with its move at radii 25 to 50 and 10000 particles. The
// diagonal stripes are twice as wide as the rows', which measured as fast
// at half the memory. Below that radius, or with fewer particles, where a
// turn reads fewer blocks and the windows' fourfold memory weighs more when
// a pass starts on cold caches, the wider stripes and two windows alone
// measured faster. The windows take about 225 KB on an 840 x 568 area, 900 KB with
// the narrow stripes and the diagonals.
constexpr int NarrowestStripe = 8;
constexpr int NarrowStripe = 4;
constexpr std::int32_t FineFromRadius = 25;
constexpr int FineFromCount = 7500;
constexpr int DiagonalShift = 1;
constexpr int MostStripes = 256; // per side; wider stripes on a larger area
constexpr std::uint64_t Bit(int i) { return std::uint64_t{1} << (i & 63); }
} // namespace

bool StripeMarks::Hold(int width, int height, std::int32_t radius)
{
    return detail::HoldsPacked(width, height, radius);
}

std::int64_t StripeMarks::coordinate(Kind k, std::int32_t x, std::int32_t y, int height)
{
    switch (k) {
    case Row: return y;
    case Column: return x;
    case Sum: return std::int64_t{x} + y;
    case Difference: return std::int64_t{x} - y + height - 1;
    case Kinds: break;
    }
    return 0;
}

int StripeMarks::stripeOf(const Family &family, Kind k, const TParticle &p) const
{
    return static_cast<int>(std::clamp<std::int64_t>(coordinate(k, p.PosX, p.PosY, m_height), 0, family.side - 1)
                            >> family.shift);
}

bool StripeMarks::onArea(std::uint32_t packed) const
{
    return static_cast<int>(packed & 0xFFFFu) < m_width && static_cast<int>(packed >> 16) < m_height;
}

bool StripeMarks::Build(const TParticle *records, int count, int width, int height, std::int32_t radius)
{
    if (!Hold(width, height, radius))
        return false;
    m_count = count;
    m_width = width;
    m_height = height;
    m_limit = ExchangeLimit(radius);
    m_words = count / 64 + 1;
    // How far apart two close particles' coordinates of each kind can lie.
    // Close means dx^2 + dy^2 <= limit - 1 = 4R^2 + 4R < (2R + 1)^2, so
    // |dx| <= 2R and |dy| <= 2R; and (dx +- dy)^2 <= 2 (dx^2 + dy^2) <=
    // 2 (limit - 1), so |dx +- dy| <= floor(sqrt(2 (limit - 1))), the largest
    // d with d^2 <= 2 (limit - 1), found exactly in integers. Each bound is
    // reached by some close pair. Coordinates c and c + d, d <= bound, lie in
    // stripes at most floor((c mod s + d) / s) <= ceil(bound / s) apart, s
    // the stripe: that is the reach.
    const std::int64_t twice = 2 * (m_limit - 1);
    auto diagonal = static_cast<std::int64_t>(std::sqrt(static_cast<double>(std::max<std::int64_t>(twice, 0))));
    while (diagonal * diagonal > twice)
        --diagonal;
    while ((diagonal + 1) * (diagonal + 1) <= twice)
        ++diagonal;
    const std::int64_t bound[Kinds] = {2 * std::int64_t{radius}, 2 * std::int64_t{radius}, diagonal, diagonal};
    const int side[Kinds] = {height, width, width + height - 1, width + height - 1};
    // A power of two, so that a stripe is found by a shift.
    const bool fine = radius >= FineFromRadius && count >= FineFromCount;
    const int shift = std::bit_width(static_cast<unsigned>(
        std::max(fine ? NarrowStripe : NarrowestStripe, (std::max(width, height) + MostStripes - 1) / MostStripes)
        - 1));
    m_kinds = fine ? Kinds : Sum;
    for (int k = 0; k < Kinds; ++k) {
        Family &family = m_families[static_cast<std::size_t>(k)];
        if (k >= m_kinds) {
            family = Family{};
            continue;
        }
        family.shift = shift + (k >= Sum ? DiagonalShift : 0);
        const int stripe = 1 << family.shift;
        family.side = side[k];
        family.stripes = (side[k] + stripe - 1) / stripe;
        family.reach = static_cast<int>((bound[k] + stripe - 1) / stripe);
        family.windows.assign(static_cast<std::size_t>(family.stripes) * WindowWords, 0);
        family.of.assign(Capacity + 1, 0);
    }
    m_position.fill(EmptySlot);
    m_offArea = 0;
    for (int i = 1; i <= count; ++i) {
        const TParticle &p = Record(records, i);
        if (!InSlotRange(p))
            return false;
        const std::uint32_t at = Packed(p.PosX, p.PosY);
        m_position[static_cast<std::size_t>(i)] = at;
        m_offArea += onArea(at) ? 0 : 1;
        for (int k = 0; k < m_kinds; ++k) {
            Family &family = m_families[static_cast<std::size_t>(k)];
            const int to = stripeOf(family, static_cast<Kind>(k), p);
            family.of[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(to);
            restripe(family, -1, to, i);
        }
    }
    return true;
}

// Moves particle i's bit from the windows within reach of stripe `from`
// (none if negative) to those within reach of stripe `to`: only the windows
// within reach of one and not the other change, |to - from| on each side
// where the two reaches overlap.
void StripeMarks::restripe(Family &family, int from, int to, int i)
{
    const auto word = static_cast<std::size_t>(i / 64);
    const int reach = family.reach;
    const auto flip = [&](int lo, int hi) {
        for (int w = std::max(lo, 0); w <= std::min(hi, family.stripes - 1); ++w)
            family.windows[static_cast<std::size_t>(w) * WindowWords + word] ^= Bit(i);
    };
    if (from < 0) {
        flip(to - reach, to + reach);
        return;
    }
    const int lower = std::min(from, to), upper = std::max(from, to);
    flip(lower - reach, std::min(lower + reach, upper - reach - 1)); // within reach of the lower alone
    flip(std::max(upper - reach, lower + reach + 1), upper + reach); // of the upper alone
}

void StripeMarks::Moved(int i, const TParticle *records)
{
    const TParticle &p = Record(records, i);
    const auto k = static_cast<std::size_t>(i);
    const std::uint32_t at = InSlotRange(p) ? Packed(p.PosX, p.PosY) : EmptySlot;
    m_offArea += (onArea(at) ? 0 : 1) - (onArea(m_position[k]) ? 0 : 1);
    m_position[k] = at;
    for (int kind = 0; kind < m_kinds; ++kind) {
        Family &family = m_families[static_cast<std::size_t>(kind)];
        const int to = stripeOf(family, static_cast<Kind>(kind), p);
        if (to != family.of[k]) {
            restripe(family, family.of[k], to, i);
            family.of[k] = static_cast<std::int16_t>(to);
        }
    }
}

std::span<const std::int32_t> StripeMarks::CloseTo(int i, const TParticle *records, detail::CloseBuffers &buffers)
{
    const TParticle &p = Record(records, i);
    std::int32_t *close = buffers.found.data();
    int found = 0;
    const std::uint32_t at = Packed(p.PosX, p.PosY);
    if (m_offArea > 0 || !onArea(at)) {
        // Stripes clamped at the edges no longer bound the distance.
        for (int j = 1; j <= m_count; ++j)
            if (j != i && Exchanges(p, Record(records, j), m_limit))
                close[found++] = j;
        return {close, static_cast<std::size_t>(found)};
    }
    if constexpr (cpufeatures::X86_64) { // the kernel is built there alone, where Hold() can be true
        std::array<const std::uint64_t *, Kinds> windows{};
        for (int k = 0; k < m_kinds; ++k) {
            const Family &family = m_families[static_cast<std::size_t>(k)];
            windows[static_cast<std::size_t>(k)] =
                family.windows.data()
                + static_cast<std::size_t>(stripeOf(family, static_cast<Kind>(k), p)) * WindowWords;
        }
        // Every position in a marked block is compared: the moving particle's
        // own is emptied meanwhile, so that it does not find itself; records
        // beyond the count have none.
        const auto self = static_cast<std::size_t>(i <= m_count ? i : 0);
        const std::uint32_t own = m_position[self];
        m_position[self] = EmptySlot;
        found = detail::CloseInMarksAvx2(windows.data(), m_kinds, m_words, m_position.data(), at,
                                         static_cast<std::int32_t>(m_limit), close);
        m_position[self] = own;
    }
    return {close, static_cast<std::size_t>(found)};
}

std::string StripeMarks::Validate(const TParticle *records) const
{
    static constexpr const char *KindNames[Kinds] = {"row", "column", "x + y", "x - y"};
    int offArea = 0;
    for (int i = 1; i <= m_count; ++i) {
        const TParticle &p = Record(records, i);
        const auto k = static_cast<std::size_t>(i);
        const std::uint32_t at = InSlotRange(p) ? Packed(p.PosX, p.PosY) : EmptySlot;
        if (m_position[k] != at)
            return "particle " + std::to_string(i) + "'s entry holds another position than its record";
        offArea += onArea(at) ? 0 : 1;
        for (int kind = 0; kind < m_kinds; ++kind) {
            const Family &family = m_families[static_cast<std::size_t>(kind)];
            if (family.of[k] != stripeOf(family, static_cast<Kind>(kind), p))
                return "particle " + std::to_string(i) + " is filed in a " + KindNames[kind]
                       + " stripe other than its position's";
        }
    }
    if (offArea != m_offArea)
        return "the count of particles off the area is " + std::to_string(m_offArea) + ", not "
               + std::to_string(offArea);
    for (std::size_t k = 0; k < m_position.size(); ++k)
        if ((k == 0 || k > static_cast<std::size_t>(m_count)) && m_position[k] != EmptySlot)
            return "entry " + std::to_string(k) + " is not empty";
    for (int kind = 0; kind < Kinds; ++kind) {
        const Family &family = m_families[static_cast<std::size_t>(kind)];
        if ((kind < m_kinds) != !family.windows.empty())
            return std::string(KindNames[kind]) + " windows are " + (kind < m_kinds ? "missing" : "kept unused");
        for (int w = 0; w < family.stripes; ++w)
            for (int j = 0; j < WindowWords * 64; ++j) {
                const bool marked = (family.windows[static_cast<std::size_t>(w) * WindowWords
                                                    + static_cast<std::size_t>(j / 64)]
                                     & Bit(j))
                                    != 0;
                const bool within =
                    j >= 1 && j <= m_count && std::abs(family.of[static_cast<std::size_t>(j)] - w) <= family.reach;
                if (marked != within)
                    return std::string(KindNames[kind]) + " window " + std::to_string(w)
                           + (marked ? " marks" : " leaves out") + " particle " + std::to_string(j);
            }
    }
    return {};
}

} // namespace brownsim
