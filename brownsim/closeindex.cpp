/*
 * Finds which particles are close enough to one particle to exchange with it. Build() files the
 * records for the search asked for, or for a fallback where the area, radius, count or positions
 * do not suit it; m_serving names the one in use. After a record changes, Moved() must be called
 * to refile it; for slots, rows and bands it also finds the next particle's close set ahead.
 * Results lie in buffers the searches share, so a later search overwrites them. Validate() checks
 * the filing against the records.
 */
#include "brownsim/closeindex.h"

#include "common/literalpaths.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

namespace brownsim {

using detail::CellSlots;
using detail::EmptySlot;
using detail::MaxListCells;
using detail::MaxSlotCells;
using detail::Packed;
using detail::SlotCell;
using detail::SlotRange;

// Index i has bit i and indices start at 1, so bit Capacity itself must exist: hence greater than,
// not equal. Ten words, for example, hold bits 0 to 639 and so serve indices up to 639.
static_assert(detail::MarkWords * 64 > Capacity, "a bit for every particle index");

namespace {

// Particle indices run from 1, which leaves 0 free to end the lists and overflow chains and to
// mark an unused slot.
const TParticle &record(const TParticle *records, int i) { return records[i - 1]; }

// Packed positions keep x in the low 16 bits and y in the high 16, so a record must pass this test
// before its position is packed.
bool inSlotRange(const TParticle &p) { return p.PosX >= 0 && p.PosX < SlotRange && p.PosY >= 0 && p.PosY < SlotRange; }

// Cells at least as wide as the exchange distance, so close particles are in
// the same or adjacent cells; wider where the area would need too many.
struct CellGrid
{
    int size;
    int columns;
    int rows;
};
CellGrid gridFor(int width, int height, std::int32_t radius)
{
    // Taken in 64 bits: for a very large radius the distance need not fit an int, and the sums
    // below add it to the width and height.
    const auto reach = static_cast<std::int64_t>(std::sqrt(static_cast<double>(ExchangeLimit(radius))));
    std::int64_t size = std::max<std::int64_t>(reach, 1);
    const auto cells = [&](std::int64_t s) { return ((width + s - 1) / s) * ((height + s - 1) / s); };
    // Grows the cells by about half until the grid fits. The added 1 guarantees progress from the
    // smallest size: 1 becomes 2, then 4, then 7. Growing never breaks the search, since wider
    // cells still keep close particles in adjacent ones.
    while (cells(size) > MaxListCells)
        size += size / 2 + 1;
    // Columns and rows are rounded up, so a partial cell at the far edge is counted. An area of
    // 840 by 568 with cells of 41 gives 21 columns and 14 rows.
    return CellGrid{static_cast<int>(std::min<std::int64_t>(size, std::numeric_limits<int>::max())),
                    static_cast<int>((width + size - 1) / size), static_cast<int>((height + size - 1) / size)};
}

// The rows' cells: a quarter of the exchange distance high, and as wide or,
// for the bands, as wide as the area; larger where the area would need too
// many; and how many rows of cells the distance reaches.
struct FineGrid
{
    int size;      // the cells' height, and the rows' cells' width
    int cellWidth; // size, or the area's width for the bands
    int columns;
    int rows;
    int reachCells;
};
FineGrid fineGridFor(int width, int height, std::int32_t radius, bool bands)
{
    const std::int64_t reach = 2 * std::int64_t{radius} + 1;
    // A quarter of the reach, rounded up. Radius 20 gives a reach of 41 and cells of 11.
    std::int64_t size = std::max<std::int64_t>((reach + 3) / 4, 1);
    const auto cells = [&](std::int64_t s) { return ((width + s - 1) / s) * ((height + s - 1) / s); };
    while (cells(size) > MaxListCells)
        size += size / 2 + 1;
    // Cells d apart are at least (d - 1) size + 1 pixels apart; with cells
    // of a quarter of the reach or wider, d is at most 4.
    int reachCells = 0;
    // Stops at the first count whose next cell lies out of reach. With a reach of 41 and cells of
    // 11 the tested gaps are 1, 12, 23, 34 and 45, so four rows of cells are reached on either
    // side.
    while ((reachCells * size + 1) < reach)
        ++reachCells;
    // The bands keep the height worked out for square cells and merge each row into a single
    // column.
    return FineGrid{static_cast<int>(size), bands ? width : static_cast<int>(size),
                    bands ? 1 : static_cast<int>((width + size - 1) / size),
                    static_cast<int>((height + size - 1) / size), reachCells};
}

// True where the bands' runs are scanned with AVX-512 (ScanRunAvx512()),
// which runs wherever the sweep does.
bool bandRunsAvx512() { return detail::SweepKernelAvailable(); }

// True when the index can hold the grid: its reach within the stencil's
// room, and x / width and y / size exact through their reciprocals, as the
// lists' cells' are (Build()).
bool fineGridFits(const FineGrid &grid)
{
    // Both divisors matter, because the bands' cells are as wide as the area while their height
    // stays small; the larger one decides whether the reciprocals stay exact.
    return grid.reachCells <= detail::MaxReachCells
           && std::uint64_t{SlotRange} * static_cast<std::uint64_t>(std::max(grid.size, grid.cellWidth))
                  <= (std::uint64_t{1} << 32);
}

// The least distance, in pixels along one axis, between whole positions in
// two cells `cells` apart.
std::int64_t cellGap(int cells, int size) { return cells == 0 ? 0 : (std::int64_t{std::abs(cells)} - 1) * size + 1; }

// The slots' search in plain integers, for a record anywhere, in slot range
// or not. Rare: kept out of the caller, whose common path it would
// otherwise weigh down.
[[gnu::noinline, gnu::cold]] int scanSlots(const SlotCell *cells, int centre, int stride, std::int32_t x,
                                           std::int32_t y, std::int64_t limit, int self, std::int32_t *close)
{
    // Results are written from the start of close, in the order the cells are visited, so the
    // caller still has to sort them.
    int found = 0;
    for (int row = -1; row <= 1; ++row)
        for (int column = -1; column <= 1; ++column) {
            // The ring of padding cells around the grid keeps all nine cells inside the array,
            // even when the centre is on the edge of the area.
            const int c = centre + row * stride + column;
            for (int k = 0; k < cells[c].count; ++k) {
                // Slots are numbered through the whole array, CellSlots to a cell. A negative
                // self, as for a particle that is unfiled or waits in an overflow, matches no
                // slot.
                if (c * CellSlots + k == self)
                    continue;
                const std::uint32_t position = cells[c].position[static_cast<std::size_t>(k)];
                if (Exchanges(x, y, position & 0xFFFFu, position >> 16, limit))
                    close[found++] = cells[c].index[static_cast<std::size_t>(k)];
            }
        }
    return found;
}

} // namespace

// The scan and the lists need no vector kernel, so they are available on any processor. The last
// return answers for a value cast from an integer that matches no enumerator.
bool Available(NeighbourSearch search)
{
    switch (search) {
    case NeighbourSearch::Scan:
    case NeighbourSearch::Lists: return true;
    case NeighbourSearch::Slots:
    case NeighbourSearch::Rows:
    case NeighbourSearch::Bands: return detail::SlotKernelsAvailable();
    case NeighbourSearch::Sweep: return detail::SweepKernelAvailable();
    }
    return false;
}

// Decided once, at the first call, and kept for the life of the process. Rows and slots are not
// named because Build() goes on to them itself when the sweep or the bands cannot serve.
NeighbourSearch Fastest()
{
    static const NeighbourSearch fastest = LiteralPathsForced()                ? NeighbourSearch::Scan
                                           : Available(NeighbourSearch::Sweep) ? NeighbourSearch::Sweep
                                           : Available(NeighbourSearch::Bands) ? NeighbourSearch::Bands
                                                                               : NeighbourSearch::Lists;
    return fastest;
}

bool SlotsServe(int width, int height, std::int32_t radius)
{
    // An area of SlotRange or more in either direction could hold positions that do not pack, so
    // it is refused before a grid is worked out.
    if (!Available(NeighbourSearch::Slots) || width >= SlotRange || height >= SlotRange || radius < 0 || radius > width
        || radius > height)
        return false;
    const CellGrid grid = gridFor(width, height, radius);
    // The 2 added each way is the ring of padding cells, which takes room in the array as well.
    // The second condition keeps the multiplication by the reciprocal equal to a division over the
    // whole slot range.
    return (grid.columns + 2) * (grid.rows + 2) <= MaxSlotCells
           && std::uint64_t{SlotRange} * static_cast<std::uint64_t>(grid.size) <= (std::uint64_t{1} << 32);
}

bool RowsServe(int width, int height, std::int32_t radius)
{
    if (!Available(NeighbourSearch::Rows) || width >= SlotRange || height >= SlotRange || radius < RowsFromRadius
        || radius > width || radius > height)
        return false;
    // Passing false asks for the grid of square cells, the same one fillRows() lays out while
    // m_serving is Rows.
    return fineGridFits(fineGridFor(width, height, radius, false));
}

bool BandsServe(int width, int height, std::int32_t radius, int count)
{
    // The largest radius depends on which kernel scans the runs. Within the range of radii kept
    // for the slots, a count above SlotsKeepAbove is refused as well, and Build() then goes on to
    // try the rows and after them the slots.
    if (!Available(NeighbourSearch::Bands) || width >= SlotRange || height >= SlotRange || radius < 0 || radius > width
        || radius > height || radius > (bandRunsAvx512() ? BandsUpToRadius : BandsUpToRadiusAvx2)
        || (radius >= SlotsKeepFromRadius && radius <= SlotsKeepUpToRadius && count > SlotsKeepAbove))
        return false;
    return fineGridFits(fineGridFor(width, height, radius, true));
}

bool SweepServes(int width, int height, std::int32_t radius, int count)
{
    // The smallest radius served depends on the table: up to SweepFromRowsRadiusUpTo particles it
    // is the rows' own lower bound, and above that SweepFromRadius.
    const std::int32_t from = count <= SweepFromRowsRadiusUpTo ? RowsFromRadius : SweepFromRadius;
    return Available(NeighbourSearch::Sweep) && width < SlotRange && height < SlotRange && radius >= from
           && radius <= width && radius <= height;
}

// Tries the searches in a fixed order: sweep, bands, rows, slots, lists. A request enters at its
// own place and only moves down, so asking for slots never yields rows, and asking for the scan or
// the lists yields exactly that. A fill that meets a record outside slot range returns false and
// leaves its arrays half written, which does no harm because m_serving moves on.
void CloseIndex::Build(const TParticle *records, int count, int width, int height, std::int32_t radius,
                       NeighbourSearch search)
{
    assert(width >= 1 && height >= 1 && count >= 0 && count <= Capacity);
    // The fills and the cell lookups read the area, radius and count from m_key, so it has to be
    // set before them.
    m_key = Key{width, height, radius, count, search};
    m_limit = ExchangeLimit(radius);
    // A new generation makes any close set found ahead out of date, as it was found for the
    // previous filing.
    ++m_generation;
    const CellGrid grid = gridFor(width, height, radius);
    m_cellSize = grid.size;
    m_columns = grid.columns;
    m_rows = grid.rows;
    // x * m >> 32 is x / size for x below 2^32 / size: the product overshoots
    // x / size by less than x / 2^32 < 1 / size, and the fraction of x / size
    // is at most 1 - 1 / size.
    m_cellReciprocal = (std::uint64_t{1} << 32) / static_cast<std::uint64_t>(m_cellSize) + 1;

    m_serving = search;
    if (search == NeighbourSearch::Scan)
        return;
    if (search == NeighbourSearch::Sweep && SweepServes(width, height, radius, count) && fillSweep(records))
        return;
    // Set before fillRows(), which reads m_serving to choose between one column across the area
    // and square cells. With the old value it would lay out the wrong grid.
    m_serving = NeighbourSearch::Bands;
    if ((search == NeighbourSearch::Bands || search == NeighbourSearch::Sweep)
        && BandsServe(width, height, radius, count) && fillRows(records))
        return;
    // The same fill as for the bands, now with square cells. A table refused as bands because a
    // record lies outside slot range is refused here too and falls to the lists.
    m_serving = NeighbourSearch::Rows;
    if ((search == NeighbourSearch::Rows || search == NeighbourSearch::Bands || search == NeighbourSearch::Sweep)
        && RowsServe(width, height, radius) && fillRows(records))
        return;
    m_serving = NeighbourSearch::Slots;
    if (search != NeighbourSearch::Lists && SlotsServe(width, height, radius) && fillSlots(records))
        return;
    // The lists take any area and any position, since cellOf() clamps, so this last step cannot
    // fail.
    m_serving = NeighbourSearch::Lists;
    linkAll(records);
}

// Expects the record to hold its new position already. What is filed for i still describes the old
// one, and that is how the particle is found and taken out of its former place.
void CloseIndex::Moved(int i, const TParticle *records)
{
    ++m_generation;
    if (i > m_key.count)
        return; // records beyond the count are filed nowhere
    const TParticle &p = record(records, i);
    switch (m_serving) {
    case NeighbourSearch::Scan: return;
    case NeighbourSearch::Lists:
        // Staying within a cell needs no work, because the lists hold indices and read positions
        // from the records.
        if (const int cell = cellOf(p.PosX, p.PosY); cell != m_cell[static_cast<std::size_t>(i)]) {
            unlink(i);
            link(i, cell);
        }
        return;
    case NeighbourSearch::Slots:
        moveInSlots(i, records);
        // Nothing moves before the next particle's turn but by Moved() or
        // Build(), each of which counts a new generation: its close set can
        // be found now, and the records it will exchange with fetched while
        // the caller draws and handles events.
        if (i < m_key.count) {
            // The set stays in m_close or m_order. Ahead keeps just the particle, the generation,
            // the number found and which of the two buffers holds the sorted indices.
            const int found = collectInSlots(i + 1, records);
            m_ahead = Ahead{i + 1, m_generation, found, sortCloseAndFetch(found, records) == m_order.data()};
        }
        return;
    case NeighbourSearch::Sweep:
        // A particle just moved lies on the area, which the sweep was built to hold.
        assert(inSlotRange(p));
        m_sweepPosition[static_cast<std::size_t>(i - 1)] = Packed(p.PosX, p.PosY);
        return;
    case NeighbourSearch::Rows:
    case NeighbourSearch::Bands:
        moveInRows(i, records);
        // As for the slots.
        if (int found = 0; i < m_key.count) {
            const std::int32_t *order = nullptr;
            // False means that the next particle lies outside slot range. Nothing is then kept
            // ahead, and its set is left to closeInRows(), which scans.
            if (collectInRows(i + 1, records, found, order))
                m_ahead = Ahead{i + 1, m_generation, found, order == m_order.data()};
        }
        return;
    }
}

// Tests the particle against the whole count. It needs no filing and walks the indices upwards, so
// the result is ascending without a sort, and it works for positions anywhere. The rows and the
// sweep fall back on it for a record they cannot pack.
std::span<const std::int32_t> CloseIndex::closeByScan(int i, const TParticle *records)
{
    const TParticle &p = record(records, i);
    int found = 0;
    for (int j = 1; j <= m_key.count; ++j) {
        if (j != i && Exchanges(p, record(records, j), m_limit))
            m_close[static_cast<std::size_t>(found++)] = j;
    }
    return {m_close.data(), static_cast<std::size_t>(found)};
}

// Looks through the particle's own cell and the eight around it, which is enough because cells are
// at least as wide as the exchange distance.
std::span<const std::int32_t> CloseIndex::closeInLists(int i, const TParticle *records)
{
    if (m_limit == 0)
        return {};
    const TParticle &p = record(records, i);
    const int home = cellOf(p.PosX, p.PosY);
    const int column = home % m_columns;
    const int row = home / m_columns;
    int found = 0;
    // The lists have no padding cells, so the ranges are cut off at the grid's edges. A particle
    // in the corner cell looks through four cells instead of nine.
    for (int r = std::max(row - 1, 0); r <= std::min(row + 1, m_rows - 1); ++r) {
        for (int c = std::max(column - 1, 0); c <= std::min(column + 1, m_columns - 1); ++c) {
            for (int j = m_cellHead[static_cast<std::size_t>(r * m_columns + c)]; j != 0;
                 j = m_next[static_cast<std::size_t>(j)]) {
                if (j != i && Exchanges(p, record(records, j), m_limit))
                    m_close[static_cast<std::size_t>(found++)] = j;
            }
        }
    }
    // link() puts a moved particle at the head of its list, so the lists do not stay ascending
    // after the first moves, and the cells are visited by place rather than by index.
    std::sort(m_close.begin(), m_close.begin() + found);
    return {m_close.data(), static_cast<std::size_t>(found)};
}

std::span<const std::int32_t> CloseIndex::closeInSlots(int i, const TParticle *records)
{
    const int found = collectInSlots(i, records);
    return {sortCloseAndFetch(found, records), static_cast<std::size_t>(found)};
}

// Leaves the close indices unsorted in m_close and returns their number; sortCloseAndFetch() has
// to follow.
int CloseIndex::collectInSlots(int i, const TParticle *records)
{
    if (m_limit == 0)
        return 0;
    const TParticle &p = record(records, i);
    // Records beyond the count are filed nowhere.
    const bool filed = i <= m_key.count;
    // A filed particle's cell is read back from where it is filed. One beyond the count has no
    // such entry, so its cell is worked out from its position.
    const int centre = filed ? slotCellHolding(i) : slotCellOf(p);
    const int self = filed ? m_slotOf[static_cast<std::size_t>(i)] : -1;
    // The kernel compares packed positions, so a record outside slot range takes the plain loop,
    // which gives the same kind of result from full coordinates.
    int found = inSlotRange(p)
                    ? detail::ScanSlotsAvx2(m_slots.data(), centre, m_slotStride, Packed(p.PosX, p.PosY),
                                            static_cast<std::int32_t>(m_limit), self, m_close.data())
                    : scanSlots(m_slots.data(), centre, m_slotStride, p.PosX, p.PosY, m_limit, self, m_close.data());
    // crowdedNear counts the cells with an overflow among this one and its eight neighbours. At
    // zero the slots hold every particle nearby and the chains need no visit.
    if (m_slots[static_cast<std::size_t>(centre)].crowdedNear != 0)
        found = collectCrowded(centre, i, records, found);
    return found;
}

// Adds the particles waiting in the overflow chains of the nine cells after the found ones already
// in m_close, and returns the new total. A waiting particle has no packed position, so its record
// is read.
int CloseIndex::collectCrowded(int centre, int i, const TParticle *records, int found)
{
    const TParticle &p = record(records, i);
    for (int row = -1; row <= 1; ++row) {
        for (int cell = centre + row * m_slotStride - 1; cell <= centre + row * m_slotStride + 1; ++cell) {
            for (int j = m_slots[static_cast<std::size_t>(cell)].overflowHead; j != 0;
                 j = m_overflowNext[static_cast<std::size_t>(j)]) {
                if (j != i && Exchanges(p, record(records, j), m_limit))
                    m_close[static_cast<std::size_t>(found++)] = j;
            }
        }
    }
    return found;
}

// Returns whichever buffer holds the ascending result: m_close if there was nothing to sort or too
// much for the kernel, m_order otherwise. Moved() compares the pointer to remember which one it
// was.
const std::int32_t *CloseIndex::sortCloseAndFetch(int found, const TParticle *records)
{
    // Fetching starts before the sort so that the records can arrive while it runs. At most the
    // first 2 * CellSlots are asked for.
    for (int k = 0; k < std::min(found, 2 * CellSlots); ++k)
        __builtin_prefetch(&record(records, m_close[static_cast<std::size_t>(k)]));
    if (found < 2)
        return m_close.data();
    if (found <= 2 * CellSlots) {
        detail::SortSixteenAvx2(m_close.data(), found, m_order.data());
        return m_order.data();
    }
    std::sort(m_close.begin(), m_close.begin() + found);
    return m_close.data();
}

std::span<const std::int32_t> CloseIndex::closeInRows(int i, const TParticle *records)
{
    int found = 0;
    const std::int32_t *order = nullptr;
    if (!collectInRows(i, records, found, order))
        return closeByScan(i, records);
    return {order, static_cast<std::size_t>(found)};
}

// Returns false only for a record outside slot range, which has no packed form. Otherwise found is
// the number of close particles and order points to them in ascending order, in m_close or in
// m_order.
bool CloseIndex::collectInRows(int i, const TParticle *records, int &found, const std::int32_t *&order)
{
    found = 0;
    order = m_close.data();
    if (m_limit == 0)
        return true;
    const TParticle &p = record(records, i);
    if (!inSlotRange(p))
        return false;
    // Records beyond the count are filed nowhere.
    const int self = i <= m_key.count ? m_fineEntry[static_cast<std::size_t>(i)] : -1;
    // The position lies in slot range but, for a record beyond the count, perhaps off the area.
    // Its row or column may then lie past the grid, which is why the ranges below are clamped.
    const int column = fineColumnOf(p.PosX);
    const int row = fineRowOf(p.PosY);
    const std::uint32_t at = Packed(p.PosX, p.PosY);
    const auto limit = static_cast<std::int32_t>(m_limit);
    if (m_serving == NeighbourSearch::Bands) {
        // The bands within reach are one run. The moving particle's entry is
        // emptied for the scan, as for the sweep, so that it does not find
        // itself.
        const int begin = m_fineStart[static_cast<std::size_t>(std::max(row - m_reachCells, 0))];
        // The start of the row after the last one in reach is the end of the run. m_fineStart has
        // one element more than there are cells, so this also holds for the last row.
        const int end = m_fineStart[static_cast<std::size_t>(std::min(row + m_reachCells, m_fineRows - 1) + 1)];
        // Kept to be put back right after the scan. An entry left empty would hide this particle
        // from the others and make moveInRows() work out a wrong old cell.
        const std::uint32_t own = self >= 0 ? m_finePosition[static_cast<std::size_t>(self)] : 0;
        if (self >= 0)
            m_finePosition[static_cast<std::size_t>(self)] = EmptySlot;
        found = m_runsAvx512 ? detail::ScanRunAvx512(m_finePosition.data(), m_fineIndex.data(), begin, end, at, limit,
                                                     m_close.data(), 0)
                             : detail::ScanRunAvx2(m_finePosition.data(), m_fineIndex.data(), begin, end, at, limit, -1,
                                                   m_close.data(), 0);
        if (self >= 0)
            m_finePosition[static_cast<std::size_t>(self)] = own;
    } else {
        for (int d = -m_reachCells; d <= m_reachCells; ++d) {
            const int r = row + d;
            if (r < 0 || r >= m_fineRows)
                continue;
            // The further the row is from the particle's own, the fewer columns of it can be in
            // reach, so the width is looked up by row offset.
            const int reach = m_stencil[static_cast<std::size_t>(d + m_reachCells)];
            const int first = r * m_fineColumns + std::max(column - reach, 0);
            const int last = r * m_fineColumns + std::min(column + reach, m_fineColumns - 1);
            // Cells next to each other in a row are next to each other in the arrays, so one scan
            // covers them. Passing found in and taking it back makes each row's results follow the
            // last.
            found = detail::ScanRunAvx2(
                m_finePosition.data(), m_fineIndex.data(), m_fineStart[static_cast<std::size_t>(first)],
                m_fineStart[static_cast<std::size_t>(last + 1)], at, limit, self, m_close.data(), found);
        }
    }
    if (found > 2 * CellSlots) {
        // Beyond what the small sort takes, the indices are ordered through a bitmap with a bit
        // for each index. The bitmap has to be clear again between calls, which validateRows()
        // checks.
        detail::OrderByMarksAvx2(m_close.data(), found, m_key.count, m_marks.data(), m_markSummary.data(),
                                 m_order.data());
        order = m_order.data();
    } else if (found >= 2) {
        detail::SortSixteenAvx2(m_close.data(), found, m_order.data());
        order = m_order.data();
    }
    // Done after ordering, so that the records fetched are those with the lowest indices, the
    // first ones in the result.
    for (int k = 0; k < std::min(found, 2 * CellSlots); ++k)
        __builtin_prefetch(&record(records, order[k]));
    return true;
}

// The two parts of the result are alternatives: a list of indices when the scan had to step in, or
// what the sweep found. With no exchange distance both are empty.
CloseSet CloseIndex::closeBySweep(int i, const TParticle *records)
{
    const TParticle &p = record(records, i);
    if (m_limit == 0)
        return {};
    if (!inSlotRange(p))
        return {closeByScan(i, records), {}};
    // The moving particle's own entry is emptied for the sweep, so that it
    // does not find itself; records beyond the count have none.
    const std::size_t self = static_cast<std::size_t>(i - 1);
    const std::uint32_t own = m_sweepPosition[self];
    if (i <= m_key.count)
        m_sweepPosition[self] = EmptySlot;
    // Rounded up to whole vectors. The entries past the count were emptied by fillSweep(), so
    // reading them adds no particle.
    const int entries = (m_key.count + detail::SweepWidth - 1) / detail::SweepWidth * detail::SweepWidth;
    const int found = detail::SweepAvx512(m_sweepPosition.data(), entries, Packed(p.PosX, p.PosY),
                                          static_cast<std::int32_t>(m_limit), m_sweepFound.data());
    // For a particle beyond the count this writes back the value just read, so the empty tail
    // stays empty.
    m_sweepPosition[self] = own;
    return {{}, {m_sweepFound.data(), static_cast<std::size_t>(found)}};
}

// Particle i has entry i - 1 and no cells are involved, so a move later rewrites one entry. The
// rest of the array is emptied, which the rounding up in closeBySweep() relies on.
bool CloseIndex::fillSweep(const TParticle *records)
{
    for (int i = 1; i <= m_key.count; ++i) {
        const TParticle &p = record(records, i);
        if (!inSlotRange(p))
            return false;
        m_sweepPosition[static_cast<std::size_t>(i - 1)] = Packed(p.PosX, p.PosY);
    }
    std::fill(m_sweepPosition.begin() + m_key.count, m_sweepPosition.end(), EmptySlot);
    return true;
}

bool CloseIndex::fillRows(const TParticle *records)
{
    const FineGrid grid = fineGridFor(m_key.width, m_key.height, m_key.radius, m_serving == NeighbourSearch::Bands);
    m_fineSize = grid.size;
    m_fineColumns = grid.columns;
    m_fineRows = grid.rows;
    m_reachCells = grid.reachCells;
    // As m_cellReciprocal.
    m_fineColumnReciprocal = (std::uint64_t{1} << 32) / static_cast<std::uint64_t>(grid.cellWidth) + 1;
    m_fineRowReciprocal = (std::uint64_t{1} << 32) / static_cast<std::uint64_t>(m_fineSize) + 1;
    // For each row offset, works out how many columns to either side can hold a close particle.
    // With cells of 11 and a limit of 1681, the own row reaches 4 columns, since 34 squared is
    // 1156 and 45 squared is 2025. Four rows away the gap is already 34, and 1156 plus 12 squared
    // still fits while 1156 plus 23 squared does not, so 2 columns remain.
    for (int d = -m_reachCells; d <= m_reachCells; ++d) {
        const std::int64_t across = cellGap(d, m_fineSize);
        int reach = 0;
        while (reach + 1 < m_fineColumns
               && across * across + cellGap(reach + 1, m_fineSize) * cellGap(reach + 1, m_fineSize) < m_limit)
            ++reach;
        m_stencil[static_cast<std::size_t>(d + m_reachCells)] = reach;
    }

    // A counting sort of the particles by cell, each particle's cell kept
    // in its entry slot meanwhile.
    const int cells = m_fineColumns * m_fineRows;
    // One element more than there are cells, because counts go in one place to the right and the
    // last element ends as the total.
    std::fill_n(m_fineStart.begin(), cells + 1, 0);
    for (int i = 1; i <= m_key.count; ++i) {
        const TParticle &p = record(records, i);
        if (!inSlotRange(p))
            return false;
        const int cell = fineCellOf(p.PosX, p.PosY);
        m_fineEntry[static_cast<std::size_t>(i)] = cell;
        ++m_fineStart[static_cast<std::size_t>(cell + 1)];
    }
    // Running sums turn the counts into starts. Cells with 2, 0 and 3 particles are counted as 0,
    // 2, 0, 3 and become 0, 2, 2, 5.
    for (int cell = 0; cell < cells; ++cell)
        m_fineStart[static_cast<std::size_t>(cell + 1)] += m_fineStart[static_cast<std::size_t>(cell)];
    // Filing moves each cell's start to its end, the next cell's start.
    for (int i = 1; i <= m_key.count; ++i) {
        const TParticle &p = record(records, i);
        // Takes the next place in the particle's cell and advances it. After this m_fineEntry
        // holds the entry rather than the cell, and is the inverse of m_fineIndex from then on.
        const int entry = m_fineStart[static_cast<std::size_t>(m_fineEntry[static_cast<std::size_t>(i)])]++;
        m_finePosition[static_cast<std::size_t>(entry)] = Packed(p.PosX, p.PosY);
        m_fineIndex[static_cast<std::size_t>(entry)] = i;
        m_fineEntry[static_cast<std::size_t>(i)] = entry;
    }
    // Undoes the advance by shifting the starts one place up. In the example of 2, 0 and 3
    // particles, filing leaves 2, 2, 5, 5, and the shift with a first 0 restores 0, 2, 2, 5.
    std::copy_backward(m_fineStart.begin(), m_fineStart.begin() + cells, m_fineStart.begin() + cells + 1);
    m_fineStart[0] = 0;
    // A scan by whole vectors can read beyond the last entry; what it meets there must be empty
    // rather than left from an earlier, larger table.
    std::fill_n(m_finePosition.begin() + m_key.count, detail::RunPadding, EmptySlot);
    std::fill_n(m_fineIndex.begin() + m_key.count, detail::RunPadding, 0);
    m_runsAvx512 = bandRunsAvx512();
    return true;
}

// Keeps the entries sorted by cell without a new sort. The cost grows with the number of cells
// passed, so a step to the next row costs about one swap for each column, and in the bands a
// single swap.
void CloseIndex::moveInRows(int i, const TParticle *records)
{
    const TParticle &p = record(records, i);
    // A particle just moved lies on the area, which the rows were built to hold.
    assert(inSlotRange(p));
    const int entry = m_fineEntry[static_cast<std::size_t>(i)];
    const std::uint32_t was = m_finePosition[static_cast<std::size_t>(entry)];
    // The old cell is not stored. It follows from the packed position, which therefore has to be
    // read before the new one is written.
    const int old = fineCellOf(static_cast<std::int32_t>(was & 0xFFFFu), static_cast<std::int32_t>(was >> 16));
    const int cell = fineCellOf(p.PosX, p.PosY);
    m_finePosition[static_cast<std::size_t>(entry)] = Packed(p.PosX, p.PosY);
    // The particle passes the cells between, in array order, as each one's
    // last or first entry: a swap and a moved boundary a cell. Order within
    // a cell does not matter.
    for (int c = old; c < cell; ++c) {
        // With starts 0, 2, 2, 5, a particle going from cell 0 to cell 2 is first swapped to entry
        // 1, and cell 1 then starts at 1. Cell 1 now holds just this particle, so the next swap
        // changes nothing and cell 2 starts at 1. The starts end as 0, 1, 1, 5.
        const int last = m_fineStart[static_cast<std::size_t>(c + 1)] - 1;
        swapEntries(m_fineEntry[static_cast<std::size_t>(i)], last);
        m_fineStart[static_cast<std::size_t>(c + 1)] = last;
    }
    for (int c = old; c > cell; --c) {
        // The mirror image: the particle becomes its cell's first entry, and moving that cell's
        // start up by one hands it to the cell before.
        const int first = m_fineStart[static_cast<std::size_t>(c)];
        swapEntries(m_fineEntry[static_cast<std::size_t>(i)], first);
        m_fineStart[static_cast<std::size_t>(c)] = first + 1;
    }
}

// Exchanges two entries and then rewrites both particles' records of where they are, so that
// m_fineEntry and m_fineIndex stay inverse. Equal arguments change nothing.
void CloseIndex::swapEntries(int a, int b)
{
    const auto ea = static_cast<std::size_t>(a);
    const auto eb = static_cast<std::size_t>(b);
    std::swap(m_finePosition[ea], m_finePosition[eb]);
    std::swap(m_fineIndex[ea], m_fineIndex[eb]);
    m_fineEntry[static_cast<std::size_t>(m_fineIndex[ea])] = a;
    m_fineEntry[static_cast<std::size_t>(m_fineIndex[eb])] = b;
}

int CloseIndex::fineCellOf(std::int32_t x, std::int32_t y) const
{
    return fineRowOf(y) * m_fineColumns + fineColumnOf(x);
}

// Called when a cell's overflow gains its first particle or loses its last, not for those between,
// so the count is of crowded cells rather than of waiting particles. It stays between 0 and 9.
void CloseIndex::markCrowded(int cell, bool crowded)
{
    for (int row = -1; row <= 1; ++row) {
        for (int column = -1; column <= 1; ++column) {
            std::uint8_t &near = m_slots[static_cast<std::size_t>(cell + row * m_slotStride + column)].crowdedNear;
            near = static_cast<std::uint8_t>(near + (crowded ? 1 : -1));
        }
    }
}

bool CloseIndex::fillSlots(const TParticle *records)
{
    // A column of padding on each side, and with it a row above and below, so that looking at a
    // cell's neighbours needs no bounds test.
    m_slotStride = m_columns + 2;
    const auto cells = static_cast<std::size_t>(m_slotStride * (m_rows + 2));
    SlotCell empty{};
    empty.position.fill(EmptySlot);
    // Clears the counts, overflow heads and crowded counts along with the slots. enterSlotCell()
    // adds to these, so anything left from an earlier build would be taken for particles.
    std::fill_n(m_slots.begin(), cells, empty);
    for (int i = 1; i <= m_key.count; ++i) {
        const TParticle &p = record(records, i);
        if (!inSlotRange(p))
            return false;
        enterSlotCell(i, slotCellOf(p), p);
    }
    return true;
}

void CloseIndex::moveInSlots(int i, const TParticle *records)
{
    const TParticle &p = record(records, i);
    // A particle just moved lies on the area, which the slots were built to hold.
    assert(inSlotRange(p));
    const int cell = slotCellOf(p);
    const int old = slotCellHolding(i);
    if (cell == old) {
        const int slot = m_slotOf[static_cast<std::size_t>(i)];
        // A particle waiting in the overflow has no slot to update; collectCrowded() reads its
        // record.
        if (slot >= 0)
            slotPosition(slot) = Packed(p.PosX, p.PosY);
        return;
    }
    // Leaving comes first because it needs m_slotOf to find the old place, and entering overwrites
    // it.
    leaveSlotCell(i, old, records);
    enterSlotCell(i, cell, p);
}

void CloseIndex::fileInSlot(int i, int slot, const TParticle &p)
{
    slotPosition(slot) = Packed(p.PosX, p.PosY);
    slotIndex(slot) = static_cast<std::uint16_t>(i);
    m_slotOf[static_cast<std::size_t>(i)] = slot;
}

// Uses the first free slot, the one at count. When the cell is full the particle is put at the
// head of its overflow chain.
void CloseIndex::enterSlotCell(int i, int cell, const TParticle &p)
{
    const auto c = static_cast<std::size_t>(cell);
    if (m_slots[c].count < CellSlots) {
        fileInSlot(i, cell * CellSlots + m_slots[c].count++, p);
        return;
    }
    if (m_slots[c].overflowHead == 0)
        markCrowded(cell, true);
    m_overflowNext[static_cast<std::size_t>(i)] = m_slots[c].overflowHead;
    m_slots[c].overflowHead = i;
    // A negative value means waiting and still names the cell: cell 0 is stored as -1 and cell 7
    // as -8.
    m_slotOf[static_cast<std::size_t>(i)] = -1 - cell;
}

// Takes i out of a cell while keeping the used slots together at the front and letting no particle
// wait while a slot is free. m_slotOf for i itself is left out of date, so the caller must file it
// again at once.
void CloseIndex::leaveSlotCell(int i, int cell, const TParticle *records)
{
    const auto c = static_cast<std::size_t>(cell);
    const int slot = m_slotOf[static_cast<std::size_t>(i)];
    if (slot < 0) {
        // Walks the links rather than the particles, so removing the head and removing from the
        // middle are the same assignment. i must be in this chain for the loop to end at it.
        std::int32_t *link = &m_slots[c].overflowHead;
        while (*link != i)
            link = &m_overflowNext[static_cast<std::size_t>(*link)];
        *link = m_overflowNext[static_cast<std::size_t>(i)];
        if (m_slots[c].overflowHead == 0)
            markCrowded(cell, false);
        return;
    }
    // The cell's last occupant takes the freed slot.
    const int last = cell * CellSlots + --m_slots[c].count;
    // If i is itself the last occupant, it is copied onto itself and the clearing below then
    // empties its slot.
    const std::uint16_t moved = slotIndex(last);
    slotPosition(slot) = slotPosition(last);
    slotIndex(slot) = moved;
    m_slotOf[moved] = slot;
    slotPosition(last) = EmptySlot;
    slotIndex(last) = 0;
    // And the first waiting in the overflow takes the slot left free.
    if (const std::int32_t waiting = m_slots[c].overflowHead; waiting != 0) {
        m_slots[c].overflowHead = m_overflowNext[static_cast<std::size_t>(waiting)];
        if (m_slots[c].overflowHead == 0)
            markCrowded(cell, false);
        // The waiting particle gets its packed position here for the first time since it began to
        // wait, so it is taken from the record.
        fileInSlot(waiting, cell * CellSlots + m_slots[c].count++, record(records, waiting));
    }
}

// With cells of 41 the reciprocal is 104755300: an x of 81 gives column 1 and 82 gives column 2,
// just as division does. For a row stride of 23, the position 82, 100 lies in column 2 and row 2,
// and one step further in each direction for the padding makes it cell 3 * 23 + 3 = 72.
int CloseIndex::slotCellOf(const TParticle &p) const
{
    // Positions in slot range: division by the cell size as a multiplication.
    const auto column =
        static_cast<int>(static_cast<std::uint64_t>(std::clamp(p.PosX, 0, m_key.width - 1)) * m_cellReciprocal >> 32);
    const auto row =
        static_cast<int>(static_cast<std::uint64_t>(std::clamp(p.PosY, 0, m_key.height - 1)) * m_cellReciprocal >> 32);
    return (row + 1) * m_slotStride + column + 1;
}

// Divides outright instead of using the reciprocal, since the lists also serve areas and cells too
// large for it to be exact.
int CloseIndex::cellOf(std::int32_t x, std::int32_t y) const
{
    // Clamping keeps positions off the area in the edge cells; it never moves
    // two positions further apart in cells, so no close pair is missed.
    const int column = std::clamp(x, 0, m_key.width - 1) / m_cellSize;
    const int row = std::clamp(y, 0, m_key.height - 1) / m_cellSize;
    return std::min(row, m_rows - 1) * m_columns + std::min(column, m_columns - 1);
}

// Overwrites the particle's cell and both its links, so one that is already listed must be
// unlinked first.
void CloseIndex::link(int i, int cell)
{
    const auto index = static_cast<std::size_t>(i);
    const auto c = static_cast<std::size_t>(cell);
    m_cell[index] = cell;
    m_prev[index] = 0;
    m_next[index] = m_cellHead[c];
    if (m_cellHead[c] != 0)
        m_prev[static_cast<std::size_t>(m_cellHead[c])] = i;
    m_cellHead[c] = i;
}

void CloseIndex::unlink(int i)
{
    const auto index = static_cast<std::size_t>(i);
    const std::int32_t prev = m_prev[index];
    const std::int32_t next = m_next[index];
    if (prev != 0)
        m_next[static_cast<std::size_t>(prev)] = next;
    else
        m_cellHead[static_cast<std::size_t>(m_cell[index])] = next;
    if (next != 0)
        m_prev[static_cast<std::size_t>(next)] = prev;
}

void CloseIndex::linkAll(const TParticle *records)
{
    // Clearing the heads is enough: link() sets both links of each particle it adds, so nothing of
    // an earlier filing can be reached.
    std::fill(m_cellHead.begin(), m_cellHead.begin() + m_columns * m_rows, 0);
    // Linking from the highest index down leaves each cell's list ascending.
    for (int i = m_key.count; i >= 1; --i)
        link(i, cellOf(record(records, i).PosX, record(records, i).PosY));
}

// Counts the cells that have particles waiting for a slot, padding included though it holds none.
// Any other search has no slots and gives 0.
int CloseIndex::CrowdedCells() const
{
    if (m_serving != NeighbourSearch::Slots)
        return 0;
    const auto cells = m_slots.begin() + m_slotStride * (m_rows + 2);
    return static_cast<int>(
        std::count_if(m_slots.begin(), cells, [](const SlotCell &cell) { return cell.overflowHead != 0; }));
}

// Gives an empty string when the serving search's filing agrees with the records, and otherwise
// describes the first disagreement. The scan files nothing and so has nothing to check.
std::string CloseIndex::Validate(const TParticle *records) const
{
    switch (m_serving) {
    case NeighbourSearch::Scan: return {};
    case NeighbourSearch::Lists: return validateLists(records);
    case NeighbourSearch::Slots: return validateSlots(records);
    case NeighbourSearch::Rows:
    case NeighbourSearch::Bands: return validateRows(records);
    case NeighbourSearch::Sweep: return validateSweep(records);
    }
    return "serving an unknown search";
}

std::string CloseIndex::validateRows(const TParticle *records) const
{
    const auto particle = [](int i) { return "particle " + std::to_string(i); };
    const int cells = m_fineColumns * m_fineRows;
    // The cells must begin at entry 0 and end at the count. Together with the check that no cell
    // ends before it starts, this keeps the entries read below within the count.
    if (m_fineStart[0] != 0 || m_fineStart[static_cast<std::size_t>(cells)] != m_key.count)
        return "the cells do not span the particles";
    std::vector<int> seen(static_cast<std::size_t>(m_key.count) + 1);
    for (int cell = 0; cell < cells; ++cell) {
        const int begin = m_fineStart[static_cast<std::size_t>(cell)];
        const int end = m_fineStart[static_cast<std::size_t>(cell + 1)];
        if (end < begin)
            return "cell " + std::to_string(cell) + " ends before it starts";
        for (int e = begin; e < end; ++e) {
            const int j = m_fineIndex[static_cast<std::size_t>(e)];
            // Checked before the index is used, since it selects an element of seen and a record.
            if (j < 1 || j > m_key.count)
                return "entry " + std::to_string(e) + " holds " + particle(j) + ", beyond the count";
            if (++seen[static_cast<std::size_t>(j)] > 1)
                return particle(j) + " is filed twice";
            const TParticle &p = record(records, j);
            if (fineCellOf(p.PosX, p.PosY) != cell)
                return particle(j) + " is filed in a cell other than its position's";
            if (m_fineEntry[static_cast<std::size_t>(j)] != e)
                return particle(j) + " does not record its entry";
            // Compared with the full packed value, because a move within a cell that was not
            // reported would pass the test of the cell.
            if (m_finePosition[static_cast<std::size_t>(e)] != Packed(p.PosX, p.PosY))
                return particle(j) + "'s entry holds another position than its record";
        }
    }
    // A particle left in the padding could be found by a scan that reads past the last entry.
    for (int e = m_key.count; e < m_key.count + detail::RunPadding; ++e)
        if (m_finePosition[static_cast<std::size_t>(e)] != EmptySlot || m_fineIndex[static_cast<std::size_t>(e)] != 0)
            return "the padding past the last entry is not empty";
    for (int i = 1; i <= m_key.count; ++i)
        if (seen[static_cast<std::size_t>(i)] == 0)
            return particle(i) + " is filed nowhere";
    const auto set = [](std::uint64_t word) { return word != 0; };
    if (std::any_of(m_marks.begin(), m_marks.end(), set)
        || std::any_of(m_markSummary.begin(), m_markSummary.end(), set))
        return "the bitmap of close indices is not clear";
    return {};
}

std::string CloseIndex::validateSweep(const TParticle *records) const
{
    // An unreported move shows up here as a difference between the entry and the record.
    for (int i = 1; i <= m_key.count; ++i)
        if (m_sweepPosition[static_cast<std::size_t>(i - 1)]
            != Packed(record(records, i).PosX, record(records, i).PosY))
            return "particle " + std::to_string(i) + "'s entry holds another position than its record";
    if (std::any_of(m_sweepPosition.begin() + m_key.count, m_sweepPosition.end(),
                    [](std::uint32_t position) { return position != EmptySlot; }))
        return "the entries past the count are not empty";
    return {};
}

std::string CloseIndex::validateLists(const TParticle *records) const
{
    const auto particle = [](int i) { return "particle " + std::to_string(i); };
    std::vector<int> seen(static_cast<std::size_t>(m_key.count) + 1);
    for (int cell = 0; cell < m_columns * m_rows; ++cell) {
        int prev = 0;
        for (int j = m_cellHead[static_cast<std::size_t>(cell)]; j != 0; j = m_next[static_cast<std::size_t>(j)]) {
            if (j < 1 || j > m_key.count)
                return "cell " + std::to_string(cell) + " lists " + particle(j) + ", beyond the count";
            // This also ends the walk if the links form a loop, since the first particle met again
            // is reported.
            if (++seen[static_cast<std::size_t>(j)] > 1)
                return particle(j) + " is listed twice";
            // prev is the particle just visited, or 0 at the head, so the backward links are
            // checked against the forward ones.
            if (m_prev[static_cast<std::size_t>(j)] != prev)
                return particle(j) + " has the wrong predecessor";
            if (m_cell[static_cast<std::size_t>(j)] != cell)
                return particle(j) + " is listed in a cell it does not record";
            if (cellOf(record(records, j).PosX, record(records, j).PosY) != cell)
                return particle(j) + " is listed in a cell other than its position's";
            prev = j;
        }
    }
    for (int i = 1; i <= m_key.count; ++i)
        if (seen[static_cast<std::size_t>(i)] == 0)
            return particle(i) + " is listed nowhere";
    return {};
}

std::string CloseIndex::validateSlots(const TParticle *records) const
{
    const auto particle = [](int i) { return "particle " + std::to_string(i); };
    const auto where = [](int cell) { return "cell " + std::to_string(cell); };
    const int cells = m_slotStride * (m_rows + 2);
    std::vector<int> seen(static_cast<std::size_t>(m_key.count) + 1);
    // Holds the checks that apply to a particle in a slot and to one waiting in the overflow
    // alike; both count in seen, so being in two places at once is noticed.
    const auto filed = [&](int j, int cell) -> std::string {
        if (j < 1 || j > m_key.count)
            return where(cell) + " holds " + particle(j) + ", beyond the count";
        if (++seen[static_cast<std::size_t>(j)] > 1)
            return particle(j) + " is filed twice";
        if (slotCellOf(record(records, j)) != cell)
            return particle(j) + " is filed in a cell other than its position's";
        return {};
    };
    for (int cell = 0; cell < cells; ++cell) {
        const SlotCell &c = m_slots[static_cast<std::size_t>(cell)];
        const int column = cell % m_slotStride;
        const int row = cell / m_slotStride;
        // The outermost rows and columns. They are searched as neighbours like any other cell, so
        // a particle there would be found where none can be.
        const bool padding = column == 0 || column == m_slotStride - 1 || row == 0 || row == m_rows + 1;
        if (padding && (c.count != 0 || c.overflowHead != 0))
            return "padding " + where(cell) + " holds particles";
        if (c.count > CellSlots)
            return where(cell) + " counts more particles than it has slots";
        for (int k = 0; k < CellSlots; ++k) {
            const int j = c.index[static_cast<std::size_t>(k)];
            const std::uint32_t position = c.position[static_cast<std::size_t>(k)];
            // Slots from count on must be cleared, because the vector search is not told how many
            // slots of a cell are in use.
            if (k >= c.count) {
                if (j != 0 || position != EmptySlot)
                    return where(cell) + " has a free slot that is not empty";
                continue;
            }
            if (std::string error = filed(j, cell); !error.empty())
                return error;
            if (m_slotOf[static_cast<std::size_t>(j)] != cell * CellSlots + k)
                return particle(j) + " does not record its slot";
            if (position != Packed(record(records, j).PosX, record(records, j).PosY))
                return particle(j) + "'s slot holds another position than its record";
        }
        // leaveSlotCell() moves a waiting particle into the slot it frees, so an overflow can
        // exist only beside a full cell.
        if (c.overflowHead != 0 && c.count != CellSlots)
            return where(cell) + " has waiting particles while slots are free";
        for (int j = c.overflowHead; j != 0; j = m_overflowNext[static_cast<std::size_t>(j)]) {
            if (std::string error = filed(j, cell); !error.empty())
                return error;
            if (m_slotOf[static_cast<std::size_t>(j)] != -1 - cell)
                return particle(j) + " does not record the overflow it waits in";
        }
        // Padding cells are left out, as some of their neighbours would lie outside the array.
        if (!padding) {
            int crowded = 0;
            for (int r = -1; r <= 1; ++r)
                for (int k = -1; k <= 1; ++k)
                    crowded += m_slots[static_cast<std::size_t>(cell + r * m_slotStride + k)].overflowHead != 0;
            // Too low a count would let collectInSlots() skip a chain that holds close particles.
            if (c.crowdedNear != crowded)
                return where(cell) + " miscounts the crowded cells around it";
        }
    }
    for (int i = 1; i <= m_key.count; ++i)
        if (seen[static_cast<std::size_t>(i)] == 0)
            return particle(i) + " is filed nowhere";
    return {};
}

} // namespace brownsim
