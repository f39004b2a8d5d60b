#include "brownsim/stripemarks.h"

#include "brownsim/instructionsets.h"
#include "common/cpufeatures.h"

#include <algorithm>
#include <cstdlib>

namespace brownsim {

using detail::EmptySlot;
using detail::InSlotRange;
using detail::Packed;
using detail::Record;
using detail::SlotRange;

namespace {
// Each window's words, whole groups of eight as CloseInMarksAvx2() reads them.
constexpr int WindowWords = (detail::MarkWords + 7) / 8 * 8;
// Four pixels rather than eight: the windows reach 2R rounded up to whole
// stripes, so the narrower the stripe the closer the box to the 4R + 1
// pixels it must span, and the fewer blocks it marks (at radius 25, 108
// pixels in place of 120 each way, of 101), for twice the windows' memory,
// about 450 KB on an 840 x 568 area. Two pixels measured no faster.
constexpr int NarrowestStripe = 4;
constexpr int MostStripes = 256; // per side; wider stripes on a larger area
constexpr std::uint64_t Bit(int i) { return std::uint64_t{1} << (i & 63); }
} // namespace

bool StripeMarks::Hold(int width, int height, std::int32_t radius)
{
    return HasAvx2() && width < SlotRange && height < SlotRange && radius >= 0 && radius <= width && radius <= height;
}

int StripeMarks::stripeOf(std::int32_t v, int side) const { return std::clamp(v, 0, side - 1) / m_stripe; }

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
    m_stripe = std::max(NarrowestStripe, (std::max(width, height) + MostStripes - 1) / MostStripes);
    // Close particles differ by at most 2R in each coordinate.
    m_reach = (2 * radius + m_stripe - 1) / m_stripe;
    m_rows = (height + m_stripe - 1) / m_stripe;
    m_columns = (width + m_stripe - 1) / m_stripe;
    m_words = count / 64 + 1;
    m_rowWindows.assign(static_cast<std::size_t>(m_rows) * WindowWords, 0);
    m_columnWindows.assign(static_cast<std::size_t>(m_columns) * WindowWords, 0);
    m_row.assign(Capacity + 1, 0);
    m_column.assign(Capacity + 1, 0);
    m_position.fill(EmptySlot);
    m_offArea = 0;
    for (int i = 1; i <= count; ++i) {
        const TParticle &p = Record(records, i);
        if (!InSlotRange(p))
            return false;
        const std::uint32_t at = Packed(p.PosX, p.PosY);
        m_position[static_cast<std::size_t>(i)] = at;
        m_offArea += onArea(at) ? 0 : 1;
        const int row = stripeOf(p.PosY, height);
        const int column = stripeOf(p.PosX, width);
        m_row[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(row);
        m_column[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(column);
        restripe(m_rowWindows, m_rows, -1, row, i);
        restripe(m_columnWindows, m_columns, -1, column, i);
    }
    return true;
}

// Moves particle i's bit from the windows within reach of stripe `from`
// (none if negative) to those within reach of stripe `to`.
void StripeMarks::restripe(std::vector<std::uint64_t> &windows, int stripes, int from, int to, int i)
{
    const auto word = static_cast<std::size_t>(i / 64);
    const auto within = [&](int window, int stripe) {
        return stripe >= 0 && window >= stripe - m_reach && window <= stripe + m_reach;
    };
    const auto flip = [&](int lo, int hi) {
        for (int w = std::max(lo, 0); w <= std::min(hi, stripes - 1); ++w)
            if (within(w, from) != within(w, to))
                windows[static_cast<std::size_t>(w) * WindowWords + word] ^= Bit(i);
    };
    if (from >= 0)
        flip(from - m_reach, from + m_reach);
    // The windows within reach of both were left as they are by the first
    // loop; the second marks those within reach of `to` alone.
    for (int w = std::max(to - m_reach, 0); w <= std::min(to + m_reach, stripes - 1); ++w)
        if (!within(w, from))
            windows[static_cast<std::size_t>(w) * WindowWords + word] ^= Bit(i);
}

void StripeMarks::Moved(int i, const TParticle *records)
{
    const TParticle &p = Record(records, i);
    const auto k = static_cast<std::size_t>(i);
    const std::uint32_t at = InSlotRange(p) ? Packed(p.PosX, p.PosY) : EmptySlot;
    m_offArea += (onArea(at) ? 0 : 1) - (onArea(m_position[k]) ? 0 : 1);
    m_position[k] = at;
    const int row = stripeOf(p.PosY, m_height);
    const int column = stripeOf(p.PosX, m_width);
    if (row != m_row[k]) {
        restripe(m_rowWindows, m_rows, m_row[k], row, i);
        m_row[k] = static_cast<std::int16_t>(row);
    }
    if (column != m_column[k]) {
        restripe(m_columnWindows, m_columns, m_column[k], column, i);
        m_column[k] = static_cast<std::int16_t>(column);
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
        const std::uint64_t *rows = m_rowWindows.data() + static_cast<std::size_t>(stripeOf(p.PosY, m_height)) * WindowWords;
        const std::uint64_t *columns =
            m_columnWindows.data() + static_cast<std::size_t>(stripeOf(p.PosX, m_width)) * WindowWords;
        // Every position in a marked block is compared: the moving particle's
        // own is emptied meanwhile, so that it does not find itself; records
        // beyond the count have none.
        const auto self = static_cast<std::size_t>(i <= m_count ? i : 0);
        const std::uint32_t own = m_position[self];
        m_position[self] = EmptySlot;
        found = detail::CloseInMarksAvx2(rows, columns, m_words, m_position.data(), at, static_cast<std::int32_t>(m_limit),
                                         close);
        m_position[self] = own;
    }
    return {close, static_cast<std::size_t>(found)};
}

std::string StripeMarks::Validate(const TParticle *records) const
{
    int offArea = 0;
    for (int i = 1; i <= m_count; ++i) {
        const TParticle &p = Record(records, i);
        const auto k = static_cast<std::size_t>(i);
        const std::uint32_t at = InSlotRange(p) ? Packed(p.PosX, p.PosY) : EmptySlot;
        if (m_position[k] != at)
            return "particle " + std::to_string(i) + "'s entry holds another position than its record";
        offArea += onArea(at) ? 0 : 1;
        if (m_row[k] != stripeOf(p.PosY, m_height) || m_column[k] != stripeOf(p.PosX, m_width))
            return "particle " + std::to_string(i) + " is filed in a stripe other than its position's";
    }
    if (offArea != m_offArea)
        return "the count of particles off the area is " + std::to_string(m_offArea) + ", not "
               + std::to_string(offArea);
    for (std::size_t k = 0; k < m_position.size(); ++k)
        if ((k == 0 || k > static_cast<std::size_t>(m_count)) && m_position[k] != EmptySlot)
            return "entry " + std::to_string(k) + " is not empty";
    const auto check = [&](const std::vector<std::uint64_t> &windows, int stripes, const std::vector<std::int16_t> &of,
                           const char *kind) -> std::string {
        for (int w = 0; w < stripes; ++w)
            for (int j = 0; j < WindowWords * 64; ++j) {
                const bool marked = (windows[static_cast<std::size_t>(w) * WindowWords + static_cast<std::size_t>(j / 64)]
                                     & Bit(j)) != 0;
                const bool within = j >= 1 && j <= m_count && std::abs(of[static_cast<std::size_t>(j)] - w) <= m_reach;
                if (marked != within)
                    return std::string(kind) + " window " + std::to_string(w) + (marked ? " marks" : " leaves out")
                           + " particle " + std::to_string(j);
            }
        return {};
    };
    if (std::string fault = check(m_rowWindows, m_rows, m_row, "row"); !fault.empty())
        return fault;
    return check(m_columnWindows, m_columns, m_column, "column");
}

} // namespace brownsim
