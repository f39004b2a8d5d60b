#include "brownsim/bandcells.h"

#include "brownsim/instructionsets.h"
#include "common/cpufeatures.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <vector>

namespace brownsim {

using detail::EmptySlot;
using detail::InSlotRange;
using detail::Packed;
using detail::Record;
using detail::SlotRange;

static_assert(detail::MarkWords * 64 > Capacity, "a bit for every particle index");

namespace {

// The bands: a quarter of the exchange distance high, as wide as the area;
// higher where square cells of that height would be too many for the
// area; and how many bands the distance reaches.
struct Grid
{
    int size; // the bands' height
    int rows; // the bands
    int reachCells;
};
Grid gridFor(int width, int height, std::int32_t radius)
{
    const std::int64_t reach = 2 * std::int64_t{radius} + 1;
    std::int64_t size = std::max<std::int64_t>((reach + 3) / 4, 1);
    const auto cells = [&](std::int64_t s) { return ((width + s - 1) / s) * ((height + s - 1) / s); };
    while (cells(size) > detail::MaxBandCells)
        size += size / 2 + 1;
    // Cells d apart are at least (d - 1) size + 1 pixels apart; with cells
    // of a quarter of the reach or wider, d is at most 4.
    int reachCells = 0;
    while ((reachCells * size + 1) < reach)
        ++reachCells;
    return Grid{static_cast<int>(size), static_cast<int>((height + size - 1) / size), reachCells};
}

} // namespace

bool BandCells::Hold(int width, int height, std::int32_t radius)
{
    if (!detail::HoldsPacked(width, height, radius))
        return false;
    // The reach within the bands' room, and y / size exact through its
    // reciprocal (Build()).
    const Grid grid = gridFor(width, height, radius);
    return grid.reachCells <= detail::MaxReachCells
           && std::uint64_t{SlotRange} * static_cast<std::uint64_t>(grid.size) <= (std::uint64_t{1} << 32);
}

bool BandCells::Build(const TParticle *records, int count, int width, int height, std::int32_t radius)
{
    if (!Hold(width, height, radius))
        return false;
    m_count = count;
    m_height = height;
    m_limit = ExchangeLimit(radius);
    const Grid grid = gridFor(width, height, radius);
    m_size = grid.size;
    m_rows = grid.rows;
    m_reachCells = grid.reachCells;
    // x * m >> 32 is x / w for x below 2^32 / w: the product overshoots
    // x / w by less than x / 2^32 < 1 / w, and the fraction of x / w is at
    // most 1 - 1 / w.
    m_rowReciprocal = (std::uint64_t{1} << 32) / static_cast<std::uint64_t>(m_size) + 1;

    // A counting sort of the particles by cell, each particle's cell kept
    // in its entry slot meanwhile.
    const int cells = m_rows;
    std::fill_n(m_start.begin(), cells + 1, 0);
    for (int i = 1; i <= count; ++i) {
        const TParticle &p = Record(records, i);
        if (!InSlotRange(p))
            return false;
        const int cell = rowOf(p.PosY);
        m_entry[static_cast<std::size_t>(i)] = cell;
        ++m_start[static_cast<std::size_t>(cell + 1)];
    }
    for (int cell = 0; cell < cells; ++cell)
        m_start[static_cast<std::size_t>(cell + 1)] += m_start[static_cast<std::size_t>(cell)];
    // Filing moves each cell's start to its end, the next cell's start.
    for (int i = 1; i <= count; ++i) {
        const TParticle &p = Record(records, i);
        const int entry = m_start[static_cast<std::size_t>(m_entry[static_cast<std::size_t>(i)])]++;
        m_position[static_cast<std::size_t>(entry)] = Packed(p.PosX, p.PosY);
        m_index[static_cast<std::size_t>(entry)] = i;
        m_entry[static_cast<std::size_t>(i)] = entry;
    }
    std::copy_backward(m_start.begin(), m_start.begin() + cells, m_start.begin() + cells + 1);
    m_start[0] = 0;
    std::fill_n(m_position.begin() + count, detail::RunPadding, EmptySlot);
    std::fill_n(m_index.begin() + count, detail::RunPadding, 0);
    m_runsAvx512 = HasAvx512();
    return true;
}

std::span<const std::int32_t> BandCells::CloseTo(int i, const TParticle *records, detail::CloseBuffers &buffers)
{
    std::int32_t *close = buffers.found.data();
    if (m_limit == 0)
        return {};
    const TParticle &p = Record(records, i);
    assert(InSlotRange(p));
    int found = 0;
    const std::int32_t *order = close;
    // The kernels are built for x86-64 alone, where Hold() can be true.
    if constexpr (cpufeatures::X86_64) {
        // Records beyond the count are filed nowhere.
        const int self = i <= m_count ? m_entry[static_cast<std::size_t>(i)] : -1;
        const int row = rowOf(p.PosY);
        const std::uint32_t at = Packed(p.PosX, p.PosY);
        const auto limit = static_cast<std::int32_t>(m_limit);
        // The bands within reach are one run. The moving particle's entry is
        // emptied for the scan, as for the sweep, so that it does not find
        // itself.
        const int begin = m_start[static_cast<std::size_t>(std::max(row - m_reachCells, 0))];
        const int end = m_start[static_cast<std::size_t>(std::min(row + m_reachCells, m_rows - 1) + 1)];
        const std::uint32_t own = self >= 0 ? m_position[static_cast<std::size_t>(self)] : 0;
        if (self >= 0)
            m_position[static_cast<std::size_t>(self)] = EmptySlot;
        found = m_runsAvx512
                    ? detail::ScanRunAvx512(m_position.data(), m_index.data(), begin, end, at, limit, close, 0)
                    : detail::ScanRunAvx2(m_position.data(), m_index.data(), begin, end, at, limit, -1, close, 0);
        if (self >= 0)
            m_position[static_cast<std::size_t>(self)] = own;
        if (found > 2 * detail::CellSlots) {
            detail::OrderByMarksAvx2(close, found, m_count, m_marks.data(), m_summary.data(), buffers.ordered.data());
            order = buffers.ordered.data();
        } else if (found >= 2) {
            detail::SortSixteenAvx2(close, found, buffers.ordered.data());
            order = buffers.ordered.data();
        }
        for (int k = 0; k < std::min(found, 2 * detail::CellSlots); ++k)
            __builtin_prefetch(&Record(records, order[k]));
    }
    return {order, static_cast<std::size_t>(found)};
}

void BandCells::Moved(int i, const TParticle *records)
{
    const TParticle &p = Record(records, i);
    // A particle just moved lies on the area, which the cells were built to hold.
    assert(InSlotRange(p));
    const int entry = m_entry[static_cast<std::size_t>(i)];
    const std::uint32_t was = m_position[static_cast<std::size_t>(entry)];
    const int old = rowOf(static_cast<std::int32_t>(was >> 16));
    const int cell = rowOf(p.PosY);
    m_position[static_cast<std::size_t>(entry)] = Packed(p.PosX, p.PosY);
    // The particle passes the cells between, in array order, as each one's
    // last or first entry: a swap and a moved boundary a cell. Order within
    // a cell does not matter.
    for (int c = old; c < cell; ++c) {
        const int last = m_start[static_cast<std::size_t>(c + 1)] - 1;
        swapEntries(m_entry[static_cast<std::size_t>(i)], last);
        m_start[static_cast<std::size_t>(c + 1)] = last;
    }
    for (int c = old; c > cell; --c) {
        const int first = m_start[static_cast<std::size_t>(c)];
        swapEntries(m_entry[static_cast<std::size_t>(i)], first);
        m_start[static_cast<std::size_t>(c)] = first + 1;
    }
}

void BandCells::swapEntries(int a, int b)
{
    const auto ea = static_cast<std::size_t>(a);
    const auto eb = static_cast<std::size_t>(b);
    std::swap(m_position[ea], m_position[eb]);
    std::swap(m_index[ea], m_index[eb]);
    m_entry[static_cast<std::size_t>(m_index[ea])] = a;
    m_entry[static_cast<std::size_t>(m_index[eb])] = b;
}

std::string BandCells::Validate(const TParticle *records) const
{
    const auto particle = [](int i) { return "particle " + std::to_string(i); };
    const int cells = m_rows;
    if (m_start[0] != 0 || m_start[static_cast<std::size_t>(cells)] != m_count)
        return "the cells do not span the particles";
    std::vector<int> seen(static_cast<std::size_t>(m_count) + 1);
    for (int cell = 0; cell < cells; ++cell) {
        const int begin = m_start[static_cast<std::size_t>(cell)];
        const int end = m_start[static_cast<std::size_t>(cell + 1)];
        if (end < begin)
            return "cell " + std::to_string(cell) + " ends before it starts";
        for (int e = begin; e < end; ++e) {
            const int j = m_index[static_cast<std::size_t>(e)];
            if (j < 1 || j > m_count)
                return "entry " + std::to_string(e) + " holds " + particle(j) + ", beyond the count";
            if (++seen[static_cast<std::size_t>(j)] > 1)
                return particle(j) + " is filed twice";
            const TParticle &p = Record(records, j);
            if (rowOf(p.PosY) != cell)
                return particle(j) + " is filed in a cell other than its position's";
            if (m_entry[static_cast<std::size_t>(j)] != e)
                return particle(j) + " does not record its entry";
            if (m_position[static_cast<std::size_t>(e)] != Packed(p.PosX, p.PosY))
                return particle(j) + "'s entry holds another position than its record";
        }
    }
    for (int e = m_count; e < m_count + detail::RunPadding; ++e)
        if (m_position[static_cast<std::size_t>(e)] != EmptySlot || m_index[static_cast<std::size_t>(e)] != 0)
            return "the padding past the last entry is not empty";
    for (int i = 1; i <= m_count; ++i)
        if (seen[static_cast<std::size_t>(i)] == 0)
            return particle(i) + " is filed nowhere";
    const auto set = [](std::uint64_t word) { return word != 0; };
    if (std::any_of(m_marks.begin(), m_marks.end(), set) || std::any_of(m_summary.begin(), m_summary.end(), set))
        return "the bitmap of close indices is not clear";
    return {};
}

} // namespace brownsim
