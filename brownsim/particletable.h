#pragma once

#include <array>
#include <cassert>
#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

namespace brownsim {

/// One particle: whole-pixel position and step, and the heading and speed it
/// was scattered with.
struct TParticle
{
    std::int32_t PosX;  ///< x of the centre in pixels, growing to the right
    std::int32_t PosY;  ///< y of the centre, growing downwards
    std::int32_t StepX; ///< x displacement per pass
    std::int32_t StepY; ///< y displacement per pass
    double Angle;       ///< heading drawn at scattering, radians
    std::uint8_t Speed; ///< speed drawn at scattering, pixels per pass
};

/// The table's capacity.
inline constexpr int Capacity = 10000;

/// The 32-bit linear congruential generator the scattering draws from.
class Generator
{
public:
    /// Restarts the sequence from state.
    void Seed(std::uint32_t state) { m_state = state; }
    std::uint32_t State() const { return m_state; }
    /// A whole number in [0, n), 0 when n = 0; always advances the state.
    std::uint32_t Draw(std::uint32_t n)
    {
        m_state = m_state * 134775813u + 1u;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) * m_state) >> 32);
    }
    /// A whole number in [min(a, b), max(a, b)); exactly a when a = b.
    std::int32_t Range(std::int32_t a, std::int32_t b)
    {
        const std::int64_t low = a < b ? a : b;
        const std::int64_t span = a < b ? std::int64_t{b} - a : std::int64_t{a} - b;
        return static_cast<std::int32_t>(low + Draw(static_cast<std::uint32_t>(span)));
    }

    /// The low 32 bits of the high-resolution clock.
    static std::uint32_t ClockSeed();

private:
    std::uint32_t m_state = 0;
};

/// Steps for a heading of degrees (0 straight down, 90 to the right, below
/// 360) at speed: sin and cos times speed in extended precision, rounded to
/// nearest, ties to even. Also gives the heading in radians.
struct Heading
{
    double Angle;
    std::int32_t StepX;
    std::int32_t StepY;
};
Heading HeadingFor(std::uint32_t degrees, std::uint8_t speed);

/// How AdvanceParticle finds the particles close to the one it moves.
enum class NeighbourSearch {
    Grid, ///< uniform cells at least as wide as the exchange distance
    Scan, ///< every other particle in index order
};

/// The simulation's state: settings, the table of particles and the run flag.
/// The program keeps one (Program()); tests build their own.
class ParticleTable
{
public:
    std::int32_t ParticleRadius = 0; ///< radius of every particle in pixels; the settings allow 1..50
    std::int32_t MaxSpeed = 0;       ///< exclusive upper bound of the speed draw
    std::int32_t ParticleCount = 0;  ///< particles in use, at most Capacity; <= 0 is none
    bool Running = false;            ///< the run loop goes on while set
    Generator Random;
    NeighbourSearch Search = NeighbourSearch::Grid;
    /// Where each start's generator state comes from: the clock, unless a test sets it.
    std::uint32_t (*SeedSource)() = &Generator::ClockSeed;

    /// Record i, 1 <= i <= Capacity.
    TParticle &Particles(int i) { assert(i >= 1 && i <= Capacity); return m_particles[i - 1]; }
    const TParticle &Particles(int i) const { assert(i >= 1 && i <= Capacity); return m_particles[i - 1]; }

    /// Seeds the generator with seed and places particles 1..ParticleCount in
    /// an area of width x height pixels (both at least 1), calling placed(i)
    /// after each.
    template <std::invocable<int> Placed = void (*)(int)>
    void ScatterParticles(int width, int height, std::uint32_t seed, Placed &&placed = [](int) {})
    {
        Random.Seed(seed);
        for (int i = 1; i <= count(); ++i) {
            scatterOne(i, width, height);
            placed(i);
        }
        Reindex(width, height);
    }
    /// As above, seeded from SeedSource: the clock, unless a test set it.
    template <std::invocable<int> Placed>
    void ScatterParticles(int width, int height, Placed &&placed)
    {
        ScatterParticles(width, height, SeedSource(), std::forward<Placed>(placed));
    }

    /// Exchanges particle i's step with each close particle in index order,
    /// moves it and bounces it off the walls of a width x height area.
    /// 1 <= i <= Capacity (records beyond ParticleCount move but are no one's neighbour).
    void AdvanceParticle(int i, int width, int height);

    /// Rebuilds the neighbour index; needed only after positions, the count or
    /// the radius were changed other than by scattering and advancing.
    void Reindex(int width, int height);

private:
    int count() const { return ParticleCount < 0 ? 0 : ParticleCount > Capacity ? Capacity : ParticleCount; }
    void scatterOne(int i, int width, int height);
    int collectCloseByScan(int i);
    int collectCloseByGrid(int i);
    int collectCloseInSlots(int i);
    int cellOf(std::int32_t x, std::int32_t y) const;
    int slotCellOf(const TParticle &p) const; // the padded slotted cell for p's position
    void link(int i, int cell);
    void unlink(int i);
    bool fillSlots();
    void moveInSlots(int i);
    void linkAll();

    std::array<TParticle, Capacity> m_particles{};

    // The neighbour grid: a linked list of particle indices per cell, over the
    // area and settings it was built for.
    static constexpr int MaxCells = 1 << 16;
    struct GridKey
    {
        int width = -1, height = -1, radius = -1, count = -1;
        bool operator==(const GridKey &) const = default;
    };
    GridKey m_gridKey;
    int m_cellSize = 1;
    std::uint64_t m_cellReciprocal = 1; // floor(2^32 / m_cellSize) + 1: x / size for x < SlotRange
    int m_columns = 1;
    int m_rows = 1;
    std::array<std::int32_t, MaxCells> m_cellHead{};
    std::array<std::int32_t, Capacity + 1> m_next{};
    std::array<std::int32_t, Capacity + 1> m_prev{};
    std::array<std::int32_t, Capacity + 1> m_cell{};

    // The same cells as a few slots each, holding particle indices and their
    // positions packed as two 16-bit halves (x low, y high), a cell to a
    // cache line with its counts. Cells are padded by an empty one on every
    // side. A cell's particles beyond its slots wait in an overflow list,
    // read from their records. Used while the area is below SlotRange on
    // each side and the processor has AVX2; otherwise the lists above serve.
public:
    static constexpr int CellSlots = 8;
    static constexpr int SlotRange = 8192;     ///< positions must lie in [0, SlotRange)
    static constexpr int MaxSlotCells = 8192;  ///< padded cells
    static constexpr std::uint32_t EmptySlot = 0x60006000u; // far from any position in range
    /// One padded cell: its first `count` slots hold a particle each.
    struct alignas(64) SlotCell
    {
        std::array<std::uint32_t, CellSlots> position; ///< packed, EmptySlot where free
        std::array<std::uint16_t, CellSlots> index;    ///< particle index, 0 where free
        std::int32_t overflowHead; ///< first particle waiting beyond the slots, 0 if none
        std::uint8_t count;        ///< slots in use
        std::uint8_t crowdedNear;  ///< cells with waiting particles among the 3 x 3 around this one
    };
    /// True while the slotted cells serve the neighbour search.
    bool UsesSlots() const { return m_slotted; }
    /// Cells holding more particles than they have slots, while the slots serve.
    int CrowdedCells() const;
    /// True where the processor can scan slots with AVX2; elsewhere the lists,
    /// faster there than a plain scan of the slots, always serve.
    static bool SlotsAvailable();

private:
    void markCrowded(int cell, bool crowded); // the cell's overflow list became (non-)empty
    int collectCrowded(int centre, int i, int found);
    void prefetchSlots(int i) const; // the slots particle i's search will read
    // Sorts the found indices into exchange order and starts fetching their records.
    const std::int32_t *sortCloseAndFetch(int found);
    void leaveSlotCell(int i, int cell);
    void enterSlotCell(int i, int cell);
    int slotCellHolding(int i) const; // the padded cell particle i is filed in
    void fileInSlot(int i, int slot);
    // Slot s is slot s % CellSlots of cell s / CellSlots.
    SlotCell &cellOfSlot(int slot) { return m_slots[static_cast<std::size_t>(slot / CellSlots)]; }
    std::uint32_t &slotPosition(int slot)
    {
        return cellOfSlot(slot).position[static_cast<std::size_t>(slot % CellSlots)];
    }
    std::uint16_t &slotIndex(int slot) { return cellOfSlot(slot).index[static_cast<std::size_t>(slot % CellSlots)]; }

    bool m_slotted = false;
    int m_slotStride = 0;  // padded cells per row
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
    std::array<SlotCell, MaxSlotCells> m_slots{};
    std::array<std::int32_t, Capacity + 1> m_overflowNext{};
    // Each particle's slot, or -1 - cell for one in the cell's overflow list.
    std::array<std::int32_t, Capacity + 1> m_slotOf{};
    // Indices found close to the moving particle, with room for the slot
    // scan's last whole vector. It starts a page of its own: the scan's
    // vector stores land at any offset in its first entries, and a store
    // straddling two pages costs several times a plain one.
    alignas(4096) std::array<std::int32_t, Capacity + CellSlots> m_close{};
    // The close indices in exchange order, when sorted apart from m_close.
    alignas(64) std::array<std::int32_t, 2 * CellSlots> m_order{};
};

/// The program's one table.
ParticleTable &Program();

} // namespace brownsim
