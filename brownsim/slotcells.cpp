/*
 * Files particles in a grid of square cells with a border of padding, so that those close to a
 * particle are found by looking at its cell and the eight around it. A cell keeps packed positions
 * and indices in a fixed number of slots; further particles wait in a list linked through
 * m_overflowNext, and m_slotOf records where each particle went. Build must succeed before the
 * searches are used, and Moved must follow each later change of a filed particle's position,
 * because CloseTo compares the slots' copies. Entering and leaving a cell keep its slots full
 * while anyone waits, and keep the crowdedNear counts that let CloseTo skip the lists.
 */
#include "brownsim/slotcells.h"

#include "brownsim/instructionsets.h"
#include "common/cpufeatures.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace brownsim {

using detail::CellSlots;
using detail::EmptySlot;
using detail::InSlotRange;
using detail::Packed;
using detail::Record;
using detail::SlotCell;
using detail::SlotRange;

namespace {

// The slots' search in plain integers, for a record anywhere, in slot range
// or not. Rare: kept out of the caller, whose common path it would
// otherwise weigh down.
[[gnu::noinline, gnu::cold]] int scanSlots(const SlotCell *cells, int centre, int stride, std::int32_t x,
                                           std::int32_t y, std::int64_t limit, int self, std::int32_t *close)
{
    int found = 0;
    for (int row = -1; row <= 1; ++row)
        for (int column = -1; column <= 1; ++column) {
            const int c = centre + row * stride + column;
            for (int k = 0; k < cells[c].count; ++k) {
                // A particle that waits in the overflow or is not filed has a negative self, which
                // equals no slot number, so nothing is skipped for it.
                if (c * CellSlots + k == self)
                    continue;
                // The low 16 bits are x and the high 16 bits are y.
                const std::uint32_t position = cells[c].position[static_cast<std::size_t>(k)];
                if (Exchanges(x, y, position & 0xFFFFu, position >> 16, limit))
                    close[found++] = cells[c].index[static_cast<std::size_t>(k)];
            }
        }
    return found;
}

} // namespace

bool SlotCells::Hold(int width, int height, std::int32_t radius)
{
    if (!detail::HoldsPacked(width, height, radius))
        return false;
    const detail::CellGrid grid = detail::CellGridFor(width, height, radius);
    // The padding adds a cell on each side, hence the + 2. The second condition keeps every
    // coordinate below SlotRange within the bound that Build's reciprocal needs to divide exactly.
    return (grid.columns + 2) * (grid.rows + 2) <= detail::MaxSlotCells
           && std::uint64_t{SlotRange} * static_cast<std::uint64_t>(grid.size) <= (std::uint64_t{1} << 32);
}

bool SlotCells::Build(const TParticle *records, int count, int width, int height, std::int32_t radius)
{
    if (!Hold(width, height, radius))
        return false;
    m_count = count;
    m_width = width;
    m_height = height;
    m_limit = ExchangeLimit(radius);
    m_grid = detail::CellGridFor(width, height, radius);
    // x * m >> 32 is x / size for x below 2^32 / size: the product overshoots
    // x / size by less than x / 2^32 < 1 / size, and the fraction of x / size
    // is at most 1 - 1 / size.
    m_cellReciprocal = (std::uint64_t{1} << 32) / static_cast<std::uint64_t>(m_grid.size) + 1;
    m_stride = m_grid.columns + 2;
    const auto cells = static_cast<std::size_t>(m_stride * (m_grid.rows + 2));
    // Indices are 1 based, so 0 is free to mean the end of an overflow list. m_slotOf and
    // m_overflowNext need no clearing, since enterCell writes a particle's entries before they are
    // read.
    SlotCell empty{};
    empty.position.fill(EmptySlot);
    std::fill_n(m_slots.begin(), cells, empty);
    for (int i = 1; i <= count; ++i) {
        const TParticle &p = Record(records, i);
        // The grid is only partly filled on this return, so it must not be searched until a later
        // Build succeeds.
        if (!InSlotRange(p))
            return false;
        enterCell(i, cellOf(p), p);
    }
    return true;
}

void SlotCells::Moved(int i, const TParticle *records)
{
    const TParticle &p = Record(records, i);
    // A particle just moved lies on the area, which the slots were built to hold.
    assert(InSlotRange(p));
    const int cell = cellOf(p);
    const int old = cellHolding(i);
    if (cell == old) {
        const int slot = m_slotOf[static_cast<std::size_t>(i)];
        // A waiting particle has no copy of its position to update: collectCrowded reads it from
        // the record.
        if (slot >= 0)
            slotPosition(slot) = Packed(p.PosX, p.PosY);
        return;
    }
    // Leaving comes first because it finds the particle through its m_slotOf and m_overflowNext
    // entries, which entering overwrites.
    leaveCell(i, old, records);
    enterCell(i, cell, p);
}

// Gives the close particles' indices in ascending order, the order in which steps are passed
// along. The span points into buffers, so it holds only until they are used again.
std::span<const std::int32_t> SlotCells::CloseTo(int i, const TParticle *records, detail::CloseBuffers &buffers) const
{
    if (m_limit == 0)
        return {};
    const TParticle &p = Record(records, i);
    // Records beyond the count are filed nowhere.
    const bool filed = i <= m_count;
    const int centre = filed ? cellHolding(i) : cellOf(p);
    const int self = filed ? m_slotOf[static_cast<std::size_t>(i)] : -1;
    std::int32_t *close = buffers.found.data();
    int found = 0;
    // The kernels are built for x86-64 alone, where Hold() can be true.
    bool scanned = false;
    if constexpr (cpufeatures::X86_64) {
        // Packing leaves 16 bits for a coordinate, so a record outside the slot range goes to the
        // plain scan, which takes full integers.
        if (InSlotRange(p)) {
            found = detail::ScanSlotsAvx2(m_slots.data(), centre, m_stride, Packed(p.PosX, p.PosY),
                                          static_cast<std::int32_t>(m_limit), self, close);
            scanned = true;
        }
    }
    if (!scanned)
        found = scanSlots(m_slots.data(), centre, m_stride, p.PosX, p.PosY, m_limit, self, close);
    // One count read from the centre cell tells whether any of the nine has an overflow list. A
    // particle is either in a slot or in a list, so the lists add no duplicates.
    if (m_slots[static_cast<std::size_t>(centre)].crowdedNear != 0)
        found = collectCrowded(centre, i, records, close, found);

    for (int k = 0; k < std::min(found, 2 * CellSlots); ++k)
        __builtin_prefetch(&Record(records, close[k]));
    if (found < 2)
        return {close, static_cast<std::size_t>(found)};
    if constexpr (cpufeatures::X86_64) {
        if (found <= 2 * CellSlots) {
            detail::SortSixteenAvx2(close, found, buffers.ordered.data());
            return {buffers.ordered.data(), static_cast<std::size_t>(found)};
        }
    }
    std::sort(close, close + found);
    return {close, static_cast<std::size_t>(found)};
}

// Appends to the found ones already in close and returns the new total. The particle itself may be
// waiting in one of these lists, hence the test against i.
int SlotCells::collectCrowded(int centre, int i, const TParticle *records, std::int32_t *close, int found) const
{
    const TParticle &p = Record(records, i);
    for (int row = -1; row <= 1; ++row) {
        for (int cell = centre + row * m_stride - 1; cell <= centre + row * m_stride + 1; ++cell) {
            for (int j = m_slots[static_cast<std::size_t>(cell)].overflowHead; j != 0;
                 j = m_overflowNext[static_cast<std::size_t>(j)]) {
                if (j != i && Exchanges(p, Record(records, j), m_limit))
                    close[found++] = j;
            }
        }
    }
    return found;
}

// To be called only when a cell's overflow turns from empty to occupied or back; otherwise the
// counts drift. Particles are filed in inner cells alone, so the nine cells exist, and a count
// stays within 0 to 9.
void SlotCells::markCrowded(int cell, bool crowded)
{
    for (int row = -1; row <= 1; ++row) {
        for (int column = -1; column <= 1; ++column) {
            std::uint8_t &near = m_slots[static_cast<std::size_t>(cell + row * m_stride + column)].crowdedNear;
            near = static_cast<std::uint8_t>(near + (crowded ? 1 : -1));
        }
    }
}

// Writes the slot and the particle's way back to it together; the cell's count is left to the
// caller.
void SlotCells::fileInSlot(int i, int slot, const TParticle &p)
{
    slotPosition(slot) = Packed(p.PosX, p.PosY);
    slotIndex(slot) = static_cast<std::uint16_t>(i);
    m_slotOf[static_cast<std::size_t>(i)] = slot;
}

void SlotCells::enterCell(int i, int cell, const TParticle &p)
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
    // Negative for every cell, so it cannot be taken for a slot number, and the cell can be
    // recovered: cell 7 is stored as -8, and -1 - (-8) is 7.
    m_slotOf[static_cast<std::size_t>(i)] = -1 - cell;
}

void SlotCells::leaveCell(int i, int cell, const TParticle *records)
{
    const auto c = static_cast<std::size_t>(cell);
    const int slot = m_slotOf[static_cast<std::size_t>(i)];
    if (slot < 0) {
        // Following the links themselves rather than the particles lets the head be unlinked like
        // any other entry. The walk relies on i being in this cell's list.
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
    const std::uint16_t moved = slotIndex(last);
    slotPosition(slot) = slotPosition(last);
    slotIndex(slot) = moved;
    m_slotOf[moved] = slot;
    slotPosition(last) = EmptySlot;
    slotIndex(last) = 0;
    // And the first waiting in the overflow takes the slot left free.
    if (const std::int32_t waiting = m_slots[c].overflowHead; waiting != 0) {
        // The head is the latest to have arrived, as enterCell puts newcomers in front; the order
        // does not matter because CloseTo sorts what it finds.
        m_slots[c].overflowHead = m_overflowNext[static_cast<std::size_t>(waiting)];
        if (m_slots[c].overflowHead == 0)
            markCrowded(cell, false);
        fileInSlot(waiting, cell * CellSlots + m_slots[c].count++, Record(records, waiting));
    }
}

// With cells of 11 pixels the reciprocal is 390451573: x = 21 gives 1.91 before the shift drops
// the fraction, so column 1, and x = 22 gives just over 2, so column 2. Clamping puts a position
// off the area into the nearest edge cell.
int SlotCells::cellOf(const TParticle &p) const
{
    // Positions in slot range: division by the cell size as a multiplication.
    const auto column =
        static_cast<int>(static_cast<std::uint64_t>(std::clamp(p.PosX, 0, m_width - 1)) * m_cellReciprocal >> 32);
    const auto row =
        static_cast<int>(static_cast<std::uint64_t>(std::clamp(p.PosY, 0, m_height - 1)) * m_cellReciprocal >> 32);
    // The padding shifts rows and columns by one, so the area's top left cell is m_stride + 1.
    return (row + 1) * m_stride + column + 1;
}

int SlotCells::CrowdedCells() const
{
    // Only the cells of the current grid were cleared by Build; those beyond may hold leftovers of
    // a larger one.
    const auto cells = m_slots.begin() + m_stride * (m_grid.rows + 2);
    return static_cast<int>(
        std::count_if(m_slots.begin(), cells, [](const SlotCell &cell) { return cell.overflowHead != 0; }));
}

// Describes the first inconsistency found, or returns an empty string when there is none.
std::string SlotCells::Validate(const TParticle *records) const
{
    const auto particle = [](int i) { return "particle " + std::to_string(i); };
    const auto where = [](int cell) { return "cell " + std::to_string(cell); };
    const int cells = m_stride * (m_grid.rows + 2);
    std::vector<int> seen(static_cast<std::size_t>(m_count) + 1);
    const auto filed = [&](int j, int cell) -> std::string {
        // The range comes first, since j then indexes seen and the records.
        if (j < 1 || j > m_count)
            return where(cell) + " holds " + particle(j) + ", beyond the count";
        if (++seen[static_cast<std::size_t>(j)] > 1)
            return particle(j) + " is filed twice";
        if (cellOf(Record(records, j)) != cell)
            return particle(j) + " is filed in a cell other than its position's";
        return {};
    };
    for (int cell = 0; cell < cells; ++cell) {
        const SlotCell &c = m_slots[static_cast<std::size_t>(cell)];
        const int column = cell % m_stride;
        const int row = cell / m_stride;
        const bool padding = column == 0 || column == m_stride - 1 || row == 0 || row == m_grid.rows + 1;
        if (padding && (c.count != 0 || c.overflowHead != 0))
            return "padding " + where(cell) + " holds particles";
        if (c.count > CellSlots)
            return where(cell) + " counts more particles than it has slots";
        for (int k = 0; k < CellSlots; ++k) {
            const int j = c.index[static_cast<std::size_t>(k)];
            const std::uint32_t position = c.position[static_cast<std::size_t>(k)];
            if (k >= c.count) {
                if (j != 0 || position != EmptySlot)
                    return where(cell) + " has a free slot that is not empty";
                continue;
            }
            if (std::string error = filed(j, cell); !error.empty())
                return error;
            if (m_slotOf[static_cast<std::size_t>(j)] != cell * CellSlots + k)
                return particle(j) + " does not record its slot";
            if (position != Packed(Record(records, j).PosX, Record(records, j).PosY))
                return particle(j) + "'s slot holds another position than its record";
        }
        if (c.overflowHead != 0 && c.count != CellSlots)
            return where(cell) + " has waiting particles while slots are free";
        // A list that loops back on itself still ends the walk: the second visit to a particle is
        // reported as filed twice.
        for (int j = c.overflowHead; j != 0; j = m_overflowNext[static_cast<std::size_t>(j)]) {
            if (std::string error = filed(j, cell); !error.empty())
                return error;
            if (m_slotOf[static_cast<std::size_t>(j)] != -1 - cell)
                return particle(j) + " does not record the overflow it waits in";
        }
        // Padding cells are left out because the cells around them would reach outside the grid.
        if (!padding) {
            int crowded = 0;
            for (int r = -1; r <= 1; ++r)
                for (int k = -1; k <= 1; ++k)
                    crowded += m_slots[static_cast<std::size_t>(cell + r * m_stride + k)].overflowHead != 0;
            if (c.crowdedNear != crowded)
                return where(cell) + " miscounts the crowded cells around it";
        }
    }
    // Together with the check for filing twice, this proves that each particle in use is filed
    // exactly once.
    for (int i = 1; i <= m_count; ++i)
        if (seen[static_cast<std::size_t>(i)] == 0)
            return particle(i) + " is filed nowhere";
    return {};
}

} // namespace brownsim
