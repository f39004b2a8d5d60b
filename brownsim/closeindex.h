#pragma once

#include "brownsim/particle.h"
#include "brownsim/slotkernels.h"
#include "brownsim/sweepkernel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace brownsim {

namespace detail {
inline constexpr int MaxListCells = 1 << 16; // cells of the lists
inline constexpr int MaxSlotCells = 8192;    // slotted cells, padding included
inline constexpr int MaxReachCells = 8;      // the rows' cells to the exchange distance, at most
inline constexpr int SweepEntries = (Capacity + SweepWidth - 1) / SweepWidth * SweepWidth; // the sweep's, padded
inline constexpr int RunPadding = RunOverread + 1; // empty entries past the rows' last, for the runs' scans
} // namespace detail

/// How the particles close to a moving one are found. Every search finds the
/// same particles and gives them in ascending order of index.
enum class NeighbourSearch {
    Scan,  ///< every other particle in index order: the literal search
    Lists, ///< a linked list of particles per cell of a grid at least as wide as the exchange distance
    Slots, ///< the same cells as eight slots each, scanned with AVX2, where SlotsServe() allows;
           ///< the lists serve elsewhere
    Rows,  ///< cells a quarter of the exchange distance wide, all particles in one array in row
           ///< order, a round stencil's rows scanned as runs with AVX2 and the close set put in
           ///< order through a bitmap over indices, where RowsServe() allows; elsewhere as Slots
    Bands, ///< the rows' array with each row one cell as wide as the area: the bands within
           ///< the exchange distance are one run, where BandsServe() allows; elsewhere as Rows
    Sweep, ///< every particle's position in one array in index order, swept 32 at a time with
           ///< AVX-512 and the close ones drawn out in order, where SweepServes() allows;
           ///< elsewhere as Bands
};

/// True when this machine can run search.
bool Available(NeighbourSearch search);
/// The fastest search this machine can run, the one a new table takes:
/// Sweep with AVX-512, else Bands with AVX2, else Lists; Scan while the
/// literal paths are forced (LiteralPathsForced()).
NeighbourSearch Fastest();

/// The rule for when the slots serve a table that asks for them: where the
/// processor has AVX2, each side of the width x height area is below 8192
/// pixels, the radius lies in 0..min(width, height), and the cells, 2R + 1
/// pixels wide, number at most 8192 with a padding cell on every side. On
/// the window's 840 x 568 area that is every radius from 4 up: radii 1 to 3
/// make too many cells and run on the lists. Also, every particle filed must
/// lie within 0..8191 on each axis when the index is built.
bool SlotsServe(int width, int height, std::int32_t radius);

/// The radius from which the rows serve: below it the close sets are a few
/// particles, the slots' 3 x 3 cells find them with fewer reads, and the
/// rows' moves between cells cost more.
inline constexpr std::int32_t RowsFromRadius = 9;

/// The rule for when the rows serve a table that asks for them: where the
/// processor has AVX2, each side of the width x height area is below 8192
/// pixels and the radius lies in RowsFromRadius..min(width, height). On the
/// window's area that is every radius from 9 up. Also, every particle filed
/// must lie within 0..8191 on each axis when the index is built; where the
/// rows do not serve, the table is served as one asking for Slots.
bool RowsServe(int width, int height, std::int32_t radius);

/// Where the bands serve. A band search reads the bands within the exchange
/// distance, about 2.25 times the distance over the area's height of all
/// particles, in one run, and puts the close ones in order; the sweep reads
/// every particle but needs no ordering; the rows read fewer particles, in
/// more runs; the slots read a cache line for each of nine cells. The bands
/// are the fastest up to BandsUpToRadius where their runs are scanned with
/// AVX-512, and up to BandsUpToRadiusAvx2 where with AVX2, but for the
/// slots' best: radii SlotsKeepFromRadius..SlotsKeepUpToRadius above
/// SlotsKeepAbove particles, where each slotted cell holds a few.
inline constexpr std::int32_t BandsUpToRadius = 16;
inline constexpr std::int32_t BandsUpToRadiusAvx2 = 12;
inline constexpr std::int32_t SlotsKeepFromRadius = 4;
inline constexpr std::int32_t SlotsKeepUpToRadius = 7;
inline constexpr int SlotsKeepAbove = 3000;

/// The rule for when the bands serve a table of count particles that asks
/// for them: where the processor has AVX2, each side of the width x height
/// area is below 8192 pixels, the radius lies in 0..min(width, height) and
/// up to BandsUpToRadius (BandsUpToRadiusAvx2 without AVX-512), and the
/// slots do not keep it. Also, every particle filed must lie within
/// 0..8191 on each axis when the index is built; where the bands do not
/// serve, the table is served as one asking for Rows.
bool BandsServe(int width, int height, std::int32_t radius, int count);

/// Where the sweep serves in place of the bands and the rows. Its cost is a
/// read of every position, the count's, and has no part that grows with
/// the close set but the exchanges. From SweepFromRadius the sweep is the
/// faster at any count; from RowsFromRadius up, for up to
/// SweepFromRowsRadiusUpTo particles.
inline constexpr std::int32_t SweepFromRadius = BandsUpToRadius + 1;
inline constexpr int SweepFromRowsRadiusUpTo = 500;

/// The rule for when the sweep serves a table of count particles that asks
/// for it: where the processor has AVX-512 (AVX-512 F, BW and VBMI2), each
/// side of the width x height area is below 8192 pixels and the radius lies
/// in SweepFromRadius..min(width, height), or from RowsFromRadius for a
/// count up to SweepFromRowsRadiusUpTo. Also, every particle filed must lie
/// within 0..8191 on each axis when the index is built; where the sweep does
/// not serve, the table is served as one asking for Bands.
bool SweepServes(int width, int height, std::int32_t radius, int count);

/// The particles close to a moving one, in ascending order of index: 32-bit
/// indices from the searches over cells and the scan, 16-bit ones from the
/// sweep. One of the two is empty.
struct CloseSet
{
    std::span<const std::int32_t> wide;
    std::span<const std::uint16_t> narrow;
    std::size_t size() const { return wide.size() + narrow.size(); }
};

/// The close-particle index of a table of particles: the cells of a grid,
/// with per-cell lists or slotted cells and their overflow lists, or the
/// rows' finer cells in one array, and the
/// next particle's close set found ahead. It is given the records (records[k]
/// is particle k + 1, Capacity of them) on every call and keeps no pointer to
/// them; a particle's position may change only through Moved() or a new Build().
class CloseIndex
{
public:
    /// Files particles 1..count (0 <= count <= Capacity) for search, on an
    /// area of width x height pixels (both at least 1), with the exchange
    /// distance of radius.
    void Build(const TParticle *records, int count, int width, int height, std::int32_t radius, NeighbourSearch search);
    /// True when the last Build() had these arguments.
    bool BuiltFor(int count, int width, int height, std::int32_t radius, NeighbourSearch search) const
    {
        return m_key == Key{width, height, radius, count, search};
    }

    /// The particles close enough to exchange with record i (1 <= i <= Capacity;
    /// records beyond the count are no one's neighbour but have neighbours),
    /// in ascending order of index; valid until the next call.
    CloseSet CloseTo(int i, const TParticle *records)
    {
        if (m_serving == NeighbourSearch::Sweep)
            return closeBySweep(i, records);
        return {closeInCells(i, records), {}};
    }
    /// Files record i at its new position, once it has moved.
    void Moved(int i, const TParticle *records);

    /// The search that serves: the one built for, except Bands where Sweep
    /// was asked for and SweepServes() (or a position) did not allow it,
    /// Rows where Bands was and BandsServe() (or a position) did not,
    /// Slots where Rows was and RowsServe() (or a position) did not, and
    /// Lists where Slots was and SlotsServe() (or a position) did not.
    NeighbourSearch Serving() const { return m_serving; }

    /// For tests: a description of the first way the index disagrees with
    /// the records, or empty. Every particle 1..count must be filed once, in
    /// the cell of its position, each list and slot agreeing with the records
    /// and the cells' counts, overflow and crowding marks with one another;
    /// for the rows, the array in cell order, each entry and each particle's
    /// entry agreeing with the records, and the bitmap clear; for the sweep,
    /// each entry agreeing with its record and the padding empty.
    std::string Validate(const TParticle *records) const;
    /// For tests: cells holding more particles than they have slots, while the slots serve.
    int CrowdedCells() const;

private:
    static constexpr int CellSlots = detail::CellSlots;
    using SlotCell = detail::SlotCell;

    // CloseTo() for every search but the sweep.
    std::span<const std::int32_t> closeInCells(int i, const TParticle *records)
    {
        if (m_serving != NeighbourSearch::Slots && m_serving != NeighbourSearch::Rows
            && m_serving != NeighbourSearch::Bands)
            return m_serving == NeighbourSearch::Lists ? closeInLists(i, records) : closeByScan(i, records);
        // The slots the next particle's search reads are fetched meanwhile;
        // its cell is known, since it moves only in its own turn.
        if (i < m_key.count && m_serving == NeighbourSearch::Slots)
            prefetchSlots(i + 1);
        if (m_ahead.index == i && m_ahead.generation == m_generation)
            return {m_ahead.inOrder ? m_order.data() : m_close.data(), static_cast<std::size_t>(m_ahead.count)};
        return m_serving == NeighbourSearch::Slots ? closeInSlots(i, records) : closeInRows(i, records);
    }
    std::span<const std::int32_t> closeByScan(int i, const TParticle *records);
    std::span<const std::int32_t> closeInLists(int i, const TParticle *records);
    std::span<const std::int32_t> closeInSlots(int i, const TParticle *records);
    int collectInSlots(int i, const TParticle *records);
    int collectCrowded(int centre, int i, const TParticle *records, int found);
    // Sorts the found indices into exchange order and starts fetching their records.
    const std::int32_t *sortCloseAndFetch(int found, const TParticle *records);
    std::span<const std::int32_t> closeInRows(int i, const TParticle *records);
    CloseSet closeBySweep(int i, const TParticle *records);
    bool fillSweep(const TParticle *records);
    // Finds record i's close set in the rows, in exchange order; false
    // (nothing found) for a record outside slot range, which the scan serves.
    bool collectInRows(int i, const TParticle *records, int &found, const std::int32_t *&order);
    bool fillRows(const TParticle *records);
    void moveInRows(int i, const TParticle *records);
    int fineCellOf(std::int32_t x, std::int32_t y) const; // for positions in slot range
    int fineColumnOf(std::int32_t x) const
    {
        return static_cast<int>(static_cast<std::uint64_t>(std::clamp(x, 0, m_key.width - 1)) * m_fineColumnReciprocal
                                >> 32);
    }
    int fineRowOf(std::int32_t y) const
    {
        return static_cast<int>(static_cast<std::uint64_t>(std::clamp(y, 0, m_key.height - 1)) * m_fineRowReciprocal
                                >> 32);
    }
    void swapEntries(int a, int b);
    void prefetchSlots(int i) const
    {
        const int centre = slotCellHolding(i);
        for (int row = -1; row <= 1; ++row)
            for (int column = -1; column <= 1; ++column)
                __builtin_prefetch(&m_slots[static_cast<std::size_t>(centre + row * m_slotStride + column)]);
    }

    int cellOf(std::int32_t x, std::int32_t y) const;
    void link(int i, int cell);
    void unlink(int i);
    void linkAll(const TParticle *records);

    int slotCellOf(const TParticle &p) const; // the padded slotted cell for p's position
    int slotCellHolding(int i) const          // the padded cell particle i is filed in
    {
        const int slot = m_slotOf[static_cast<std::size_t>(i)];
        return slot >= 0 ? slot / CellSlots : -1 - slot;
    }
    bool fillSlots(const TParticle *records);
    void moveInSlots(int i, const TParticle *records);
    void leaveSlotCell(int i, int cell, const TParticle *records);
    void enterSlotCell(int i, int cell, const TParticle &p);
    void fileInSlot(int i, int slot, const TParticle &p);
    void markCrowded(int cell, bool crowded); // the cell's overflow list became (non-)empty
    // Slot s is slot s % CellSlots of cell s / CellSlots.
    SlotCell &cellOfSlot(int slot) { return m_slots[static_cast<std::size_t>(slot / CellSlots)]; }
    std::uint32_t &slotPosition(int slot)
    {
        return cellOfSlot(slot).position[static_cast<std::size_t>(slot % CellSlots)];
    }
    std::uint16_t &slotIndex(int slot) { return cellOfSlot(slot).index[static_cast<std::size_t>(slot % CellSlots)]; }

    std::string validateLists(const TParticle *records) const;
    std::string validateSlots(const TParticle *records) const;
    std::string validateRows(const TParticle *records) const;
    std::string validateSweep(const TParticle *records) const;

    // What the index was built for.
    struct Key
    {
        int width = -1, height = -1;
        std::int32_t radius = -1;
        int count = -1;
        NeighbourSearch search = NeighbourSearch::Scan;
        bool operator==(const Key &) const = default;
    };
    Key m_key;
    NeighbourSearch m_serving = NeighbourSearch::Scan;
    std::int64_t m_limit = 0; // ExchangeLimit(radius)

    // The grid's cells, at least as wide as the exchange distance.
    int m_cellSize = 1;
    std::uint64_t m_cellReciprocal = 1; // floor(2^32 / m_cellSize) + 1: x / size for x < SlotRange
    int m_columns = 1;
    int m_rows = 1;

    // The lists: a linked list of particle indices per cell.
    std::array<std::int32_t, detail::MaxListCells> m_cellHead{};
    std::array<std::int32_t, Capacity + 1> m_next{};
    std::array<std::int32_t, Capacity + 1> m_prev{};
    std::array<std::int32_t, Capacity + 1> m_cell{};

    // The slots: the same cells as a few slots each, holding particle
    // indices and their packed positions, a cell to a cache line with its
    // counts, padded by an empty cell on every side. A cell's particles
    // beyond its slots wait in an overflow list, read from their records.
    int m_slotStride = 0; // padded cells per row
    // Counts every change of positions or of the grid.
    std::uint64_t m_generation = 0;
    // The next particle's close set, found at the end of a turn, while no
    // generation has passed.
    struct Ahead
    {
        int index = 0;
        std::uint64_t generation = 0;
        int count = 0;
        bool inOrder = false; // sorted into m_order, else left in m_close
    };
    Ahead m_ahead;
    std::array<SlotCell, detail::MaxSlotCells> m_slots{};
    std::array<std::int32_t, Capacity + 1> m_overflowNext{};
    // Each particle's slot, or -1 - cell for one in the cell's overflow list.
    std::array<std::int32_t, Capacity + 1> m_slotOf{};
    // The rows: cells m_fineSize high and wide (the bands: as wide as the
    // area), a quarter of the exchange distance or more, in row-major
    // order; the entries of all particles filed, sorted by cell, cell c
    // holding entries m_fineStart[c] up to m_fineStart[c + 1], so that the
    // cells of a row next to one another are one run. Each entry is a
    // packed position and an index, padded with empty entries for the
    // scans' last whole vector.
    int m_fineSize = 1;
    std::uint64_t m_fineColumnReciprocal = 1; // as m_cellReciprocal, for the cells' width
    std::uint64_t m_fineRowReciprocal = 1;    // and for their height
    int m_fineColumns = 1;
    int m_fineRows = 1;
    int m_reachCells = 0; // rows of the stencil above and below the centre
    // Cells either side of the centre for each row of the stencil, the
    // centre's m_reachCells: the cells some point of which lies closer than
    // the exchange distance to some point of the centre cell.
    std::array<int, 2 * detail::MaxReachCells + 1> m_stencil{};
    std::array<std::int32_t, detail::MaxListCells + 1> m_fineStart{};
    std::array<std::int32_t, Capacity + 1> m_fineEntry{}; // each filed particle's entry
    alignas(64) std::array<std::uint32_t, Capacity + detail::RunPadding> m_finePosition{};
    alignas(64) std::array<std::int32_t, Capacity + detail::RunPadding> m_fineIndex{};
    bool m_runsAvx512 = false; // the bands' runs are scanned with AVX-512, else with AVX2
    // More than a sorting network's worth of found indices are marked by
    // index, one bit each, and read back in order (OrderByMarksAvx2()); clear
    // between searches.
    std::array<std::uint64_t, detail::MarkWordsRead> m_marks{};
    std::array<std::uint64_t, detail::SummaryWords> m_markSummary{};
    // The sweep: entry k the packed position of particle k + 1, EmptySlot
    // past the count, and the 16-bit indices it finds.
    alignas(64) std::array<std::uint32_t, detail::SweepEntries> m_sweepPosition{};
    alignas(64) std::array<std::uint16_t, detail::SweepEntries + detail::SweepWidth> m_sweepFound{};

    // Indices found close to the moving particle, with room for the last
    // whole vector of the slots' and the runs' scans. It starts a page of
    // its own: the scans' vector stores land at any offset in its first
    // entries, and a store straddling two pages costs several times a plain
    // one.
    alignas(4096) std::array<std::int32_t, Capacity + detail::RunPadding> m_close{};
    // The close indices in exchange order, when sorted apart from m_close.
    alignas(64) std::array<std::int32_t, Capacity + 2 * CellSlots> m_order{};
};

} // namespace brownsim
