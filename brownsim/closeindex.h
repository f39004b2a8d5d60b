#pragma once

#include "brownsim/celllists.h"
#include "brownsim/closeset.h"
#include "brownsim/instructionsets.h"
#include "brownsim/particle.h"
#include "brownsim/bandcells.h"
#include "brownsim/slotcells.h"
#include "brownsim/stripemarks.h"
#include "brownsim/sweeparray.h"

#include <cstdint>
#include <span>
#include <string>

namespace brownsim {

/// How the particles close to a moving one are found. Every search finds the
/// same particles and gives them in ascending order of index.
enum class NeighbourSearch {
    Scan,   ///< every other particle in index order: the literal search
    Lists,  ///< CellLists, the portable search
    Slots,  ///< SlotCells
    Bands,  ///< BandCells, bands as wide as the area
    Sweep,  ///< SweepArray
    Marks,  ///< StripeMarks
    Chosen, ///< the one ChosenSearch() gives for the table's area, radius and count
};

/// True when this machine can run search (Chosen: always).
bool Available(NeighbourSearch search);
/// What a new table asks for: Chosen.
NeighbourSearch Fastest();

/// One row of the choice of search: on a processor of instruction set isa,
/// at radii fromRadius..toRadius with fromCount..toCount particles.
struct SearchChoice
{
    InstructionSet isa;
    std::int32_t fromRadius, toRadius;
    int fromCount, toCount;
    NeighbourSearch search;
};

/// The choice of search, measured over radii 1 to 50 and 500 to 10000
/// particles on the window's area, each row set on a processor of its
/// instruction set (brownsim_search_bench); the first row that holds a
/// table's processor, radius and count gives its search.
std::span<const SearchChoice> SearchChoices();

/// The search that serves a table asking for Chosen: the plain scan while
/// the literal paths are forced (LiteralPathsForced()), else the first row
/// of SearchChoices() for this processor, radius and count, or Lists where
/// no row holds them or the one chosen cannot hold the area.
NeighbourSearch ChosenSearch(int width, int height, std::int32_t radius, int count);

/// The close-particle index of a table of particles: the one structure that
/// serves, the buffers the close sets are written to, and the next
/// particle's close set found ahead. It is given the records (records[k] is
/// particle k + 1, Capacity of them) on every call and keeps no pointer to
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
        // The slots the next particle's search reads are fetched meanwhile;
        // its cell is known, since it moves only in its own turn.
        if (m_serving == NeighbourSearch::Slots && i < m_key.count)
            m_slots.PrefetchAround(i + 1);
        if (m_ahead.index == i && m_ahead.generation == m_generation)
            return {{m_ahead.close, static_cast<std::size_t>(m_ahead.count)}, {}};
        if (m_serving == NeighbourSearch::Sweep)
            return sweep(i, records);
        return {find(i, records), {}};
    }
    /// Files record i at its new position, once it has moved.
    void Moved(int i, const TParticle *records);

    /// The search that serves: the one asked for (ChosenSearch()'s for
    /// Chosen) where it can hold the area and the positions, else Lists;
    /// Scan for Scan.
    NeighbourSearch Serving() const { return m_serving; }

    /// For tests: a description of the first way the serving structure
    /// disagrees with the records, or empty.
    std::string Validate(const TParticle *records) const;
    /// For tests: cells holding more particles than they have slots, while the slots serve.
    int CrowdedCells() const { return m_serving == NeighbourSearch::Slots ? m_slots.CrowdedCells() : 0; }

private:
    // The close set by every search but the sweep, and by the sweep. A
    // span comes back in registers: one passed through memory right after
    // it was stored there stalls the load that reads it.
    std::span<const std::int32_t> find(int i, const TParticle *records);
    CloseSet sweep(int i, const TParticle *records);
    std::span<const std::int32_t> scan(int i, const TParticle *records);
    bool buildServing(const TParticle *records);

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

    CellLists m_lists;
    SlotCells m_slots;
    BandCells m_bandCells;
    SweepArray m_sweep;
    StripeMarks m_marks;
    detail::CloseBuffers m_buffers;

    // Counts every change of positions or of the structure.
    std::uint64_t m_generation = 0;
    // The next particle's close set, found at the end of a turn while the
    // caller draws and handles events, valid while no generation has passed.
    struct Ahead
    {
        int index = 0;
        std::uint64_t generation = 0;
        const std::int32_t *close = nullptr;
        int count = 0;
    };
    Ahead m_ahead;
};

} // namespace brownsim
