#pragma once

#include "brownsim/celllists.h"
#include "brownsim/closeset.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace brownsim {

namespace detail {
inline constexpr int MaxSlotCells = 8192; // slotted cells, padding included
}

/// The lists' cells (detail::CellGridFor()) as one cache line of eight
/// slots each, holding indices and packed positions, scanned eight at a
/// time with AVX2; a cell's particles beyond its slots wait in an overflow
/// list, read from their records.
class SlotCells
{
public:
    /// True where the slots can hold a width x height area at radius: the
    /// processor has AVX2, each side is below 8192 pixels, the radius lies
    /// in 0..min(width, height), and the cells, with a padding cell on every
    /// side, number at most 8192 (on the window's area, radii from 4 up).
    static bool Hold(int width, int height, std::int32_t radius);

    /// Files particles 1..count as CellLists::Build() does; false, filing
    /// nothing usable, where Hold() is false or a position lies outside 0..8191.
    bool Build(const TParticle *records, int count, int width, int height, std::int32_t radius);
    /// Files record i (i <= count) at its new position, once it has moved.
    void Moved(int i, const TParticle *records);
    /// The particles close to record i, in ascending order, written to
    /// buffers; their records are fetched meanwhile.
    std::span<const std::int32_t> CloseTo(int i, const TParticle *records, detail::CloseBuffers &buffers) const;
    /// Starts fetching the cells record i's search reads (i <= count).
    void PrefetchAround(int i) const
    {
        const int centre = cellHolding(i);
        for (int row = -1; row <= 1; ++row)
            for (int column = -1; column <= 1; ++column)
                __builtin_prefetch(&m_slots[static_cast<std::size_t>(centre + row * m_stride + column)]);
    }
    /// A description of the first way the slots disagree with the records, or empty.
    std::string Validate(const TParticle *records) const;
    /// Cells holding more particles than they have slots.
    int CrowdedCells() const;

private:
    static constexpr int CellSlots = detail::CellSlots;
    using SlotCell = detail::SlotCell;

    int cellOf(const TParticle &p) const; // the padded cell for p's position
    int cellHolding(int i) const          // the padded cell particle i is filed in
    {
        const int slot = m_slotOf[static_cast<std::size_t>(i)];
        return slot >= 0 ? slot / CellSlots : -1 - slot;
    }
    int collectCrowded(int centre, int i, const TParticle *records, std::int32_t *close, int found) const;
    void leaveCell(int i, int cell, const TParticle *records);
    void enterCell(int i, int cell, const TParticle &p);
    void fileInSlot(int i, int slot, const TParticle &p);
    void markCrowded(int cell, bool crowded); // the cell's overflow list became (non-)empty
    // Slot s is slot s % CellSlots of cell s / CellSlots.
    SlotCell &cellOfSlot(int slot) { return m_slots[static_cast<std::size_t>(slot / CellSlots)]; }
    std::uint32_t &slotPosition(int slot)
    {
        return cellOfSlot(slot).position[static_cast<std::size_t>(slot % CellSlots)];
    }
    std::uint16_t &slotIndex(int slot) { return cellOfSlot(slot).index[static_cast<std::size_t>(slot % CellSlots)]; }

    int m_count = 0;
    int m_width = 1, m_height = 1;
    std::int64_t m_limit = 0;
    detail::CellGrid m_grid{1, 1, 1};
    std::uint64_t m_cellReciprocal = 1; // floor(2^32 / size) + 1: x / size for x < SlotRange
    int m_stride = 0;                   // padded cells per row
    std::array<SlotCell, detail::MaxSlotCells> m_slots{};
    std::array<std::int32_t, Capacity + 1> m_overflowNext{};
    // Each particle's slot, or -1 - cell for one in the cell's overflow list.
    std::array<std::int32_t, Capacity + 1> m_slotOf{};
};

} // namespace brownsim
