#include "brownsim/closeindex.h"


#include <array>
#include <cassert>

namespace brownsim {

using detail::Record;

namespace {

constexpr auto A512 = InstructionSet::Avx512;
constexpr auto A2 = InstructionSet::Avx2;
constexpr auto Slots = NeighbourSearch::Slots;
constexpr auto Bands = NeighbourSearch::Bands;
constexpr auto Sweep = NeighbourSearch::Sweep;
constexpr auto Marks = NeighbourSearch::Marks;
constexpr int All = Capacity;

// Measured by BM_SearchGrid (bench/search_bench.cpp) on the window's area
// at radii 1, 3, 5, 9, 12, 16, 20, 25, 35, 50 and counts 500, 1000, 2000,
// 5000, 10000, the AVX2 rows with AVX-512 switched off
// (PARTICLESIMS_PATH=brownsim:avx2): each row a region where one search was the
// fastest, its bounds between the points measured. Columns: instruction
// set, radii from and to, counts from and to, search. Without AVX2 no row
// holds, and the lists serve. A table, not trial passes at each start: over
// two rounds of the grid the search chosen was within 5 % of the fastest
// forced one in every cell, while a trial of a few passes of the candidates
// at 10000 particles and radius 50 would cost some 70 ms, half a pass of
// the plain scan, at every start.
constexpr std::array Choices{
    // AVX-512: the sweep reads 32 entries a step, and serves at large radii
    // and, at 500 particles, from radius 3, where its fixed read is the
    // least of any; the stripe marks take the middle radii from 3501
    // particles.
    SearchChoice{A512, 0, 2, 0, 750, Bands},
    SearchChoice{A512, 3, 50, 0, 750, Sweep},
    SearchChoice{A512, 0, 4, 751, 1500, Bands},
    SearchChoice{A512, 5, 18, 751, 1500, Slots},
    SearchChoice{A512, 19, 50, 751, 1500, Sweep},
    SearchChoice{A512, 0, 4, 1501, 3500, Bands},
    SearchChoice{A512, 5, 14, 1501, 3500, Slots},
    SearchChoice{A512, 15, 18, 1501, 3500, Bands},
    SearchChoice{A512, 19, 50, 1501, 3500, Sweep},
    SearchChoice{A512, 0, 4, 3501, 7500, Bands},
    SearchChoice{A512, 5, 10, 3501, 7500, Slots},
    SearchChoice{A512, 11, 18, 3501, 7500, Marks},
    SearchChoice{A512, 19, 50, 3501, 7500, Sweep},
    SearchChoice{A512, 0, 4, 7501, All, Bands},
    SearchChoice{A512, 5, 7, 7501, All, Slots},
    SearchChoice{A512, 8, 10, 7501, All, Bands},
    SearchChoice{A512, 11, 22, 7501, All, Marks},
    SearchChoice{A512, 23, 50, 7501, All, Sweep},
    // AVX2 alone: the sweep reads 8 a step, and serves only where hundreds
    // are close; from 1501 particles the stripe marks take the radii in
    // between, the bands and the slots the rest.
    SearchChoice{A2, 0, 4, 0, 750, Bands},
    SearchChoice{A2, 5, 30, 0, 750, Slots},
    SearchChoice{A2, 31, 50, 0, 750, Sweep},
    SearchChoice{A2, 0, 4, 751, 1500, Bands},
    SearchChoice{A2, 5, 18, 751, 1500, Slots},
    SearchChoice{A2, 19, 22, 751, 1500, Bands},
    SearchChoice{A2, 23, 50, 751, 1500, Sweep},
    SearchChoice{A2, 0, 4, 1501, 3500, Bands},
    SearchChoice{A2, 5, 14, 1501, 3500, Slots},
    SearchChoice{A2, 15, 30, 1501, 3500, Marks},
    SearchChoice{A2, 31, 50, 1501, 3500, Sweep},
    SearchChoice{A2, 0, 4, 3501, 7500, Bands},
    SearchChoice{A2, 5, 10, 3501, 7500, Slots},
    SearchChoice{A2, 11, 38, 3501, 7500, Marks},
    SearchChoice{A2, 39, 50, 3501, 7500, Sweep},
    SearchChoice{A2, 0, 4, 7501, All, Bands},
    SearchChoice{A2, 5, 7, 7501, All, Slots},
    SearchChoice{A2, 8, 38, 7501, All, Marks},
    SearchChoice{A2, 39, 50, 7501, All, Sweep},
};

} // namespace

bool Available(NeighbourSearch search)
{
    switch (search) {
    case NeighbourSearch::Scan:
    case NeighbourSearch::Lists:
    case NeighbourSearch::Chosen: return true;
    case NeighbourSearch::Slots:
    case NeighbourSearch::Bands:
    case NeighbourSearch::Sweep:
    case NeighbourSearch::Marks: return HasAvx2();
    }
    return false;
}

NeighbourSearch Fastest() { return NeighbourSearch::Chosen; }

std::span<const SearchChoice> SearchChoices() { return Choices; }

NeighbourSearch ChosenSearch(int width, int height, std::int32_t radius, int count)
{
    static_assert(static_cast<int>(NeighbourSearch::Scan) == 0 && static_cast<int>(NeighbourSearch::Marks) == 5,
                  "ForcedSearch() counts the searches in this order");
    const auto holds = [&](NeighbourSearch search) {
        return search == Slots   ? SlotCells::Hold(width, height, radius)
               : search == Bands ? BandCells::Hold(width, height, radius)
               : search == Sweep ? SweepArray::Hold(width, height, radius)
               : search == Marks ? StripeMarks::Hold(width, height, radius)
                                 : true;
    };
    // A search forced by name serves where it can hold the area, as one the
    // table names does; the lists serve elsewhere.
    if (const int forced = ForcedSearch(); forced >= 0) {
        const auto search = static_cast<NeighbourSearch>(forced);
        return holds(search) ? search : NeighbourSearch::Lists;
    }
    const InstructionSet isa = PresentInstructionSet();
    for (const SearchChoice &c : Choices) {
        if (c.isa != isa || radius < c.fromRadius || radius > c.toRadius || count < c.fromCount || count > c.toCount)
            continue;
        return holds(c.search) ? c.search : NeighbourSearch::Lists;
    }
    return NeighbourSearch::Lists;
}

void CloseIndex::Build(const TParticle *records, int count, int width, int height, std::int32_t radius,
                       NeighbourSearch search)
{
    assert(width >= 1 && height >= 1 && count >= 0 && count <= Capacity);
    m_key = Key{width, height, radius, count, search};
    m_limit = ExchangeLimit(radius);
    ++m_generation;
    m_serving = search == NeighbourSearch::Chosen ? ChosenSearch(width, height, radius, count) : search;
    if (!buildServing(records)) {
        m_serving = NeighbourSearch::Lists;
        m_lists.Build(records, count, width, height, radius);
    }
}

bool CloseIndex::buildServing(const TParticle *records)
{
    const auto &[width, height, radius, count, search] = m_key;
    switch (m_serving) {
    case NeighbourSearch::Scan: return true;
    case NeighbourSearch::Lists: m_lists.Build(records, count, width, height, radius); return true;
    case NeighbourSearch::Slots: return m_slots.Build(records, count, width, height, radius);
    case NeighbourSearch::Bands: return m_bandCells.Build(records, count, width, height, radius);
    case NeighbourSearch::Sweep: return m_sweep.Build(records, count, width, height, radius);
    case NeighbourSearch::Marks: return m_marks.Build(records, count, width, height, radius);
    case NeighbourSearch::Chosen: break;
    }
    return false;
}

void CloseIndex::Moved(int i, const TParticle *records)
{
    ++m_generation;
    if (i > m_key.count)
        return; // records beyond the count are filed nowhere
    switch (m_serving) {
    case NeighbourSearch::Scan:
    case NeighbourSearch::Chosen: return;
    case NeighbourSearch::Lists: m_lists.Moved(i, records); return;
    case NeighbourSearch::Sweep: m_sweep.Moved(i, records); return;
    case NeighbourSearch::Slots: m_slots.Moved(i, records); break;
    case NeighbourSearch::Marks: m_marks.Moved(i, records); break;
    case NeighbourSearch::Bands: m_bandCells.Moved(i, records); break;
    }
    // Nothing moves before the next particle's turn but by Moved() or
    // Build(), each of which counts a new generation: its close set can be
    // found now, and the records it will exchange with fetched while the
    // caller draws and handles events.
    if (i < m_key.count) {
        const std::span<const std::int32_t> close = find(i + 1, records);
        m_ahead = Ahead{i + 1, m_generation, close.data(), static_cast<int>(close.size())};
    }
}

std::span<const std::int32_t> CloseIndex::find(int i, const TParticle *records)
{
    switch (m_serving) {
    case NeighbourSearch::Scan:
    case NeighbourSearch::Sweep:
    case NeighbourSearch::Chosen: break;
    case NeighbourSearch::Lists: return m_lists.CloseTo(i, records, m_buffers);
    case NeighbourSearch::Slots: return m_slots.CloseTo(i, records, m_buffers);
    // The bands, the sweep and the marks hold packed positions, of records on
    // the area; one beyond the count may lie elsewhere, and is scanned for.
    case NeighbourSearch::Bands:
        if (detail::InSlotRange(Record(records, i)))
            return m_bandCells.CloseTo(i, records, m_buffers);
        break;
    case NeighbourSearch::Marks:
        if (detail::InSlotRange(Record(records, i)))
            return m_marks.CloseTo(i, records, m_buffers);
        break;
    }
    return scan(i, records);
}

CloseSet CloseIndex::sweep(int i, const TParticle *records)
{
    if (!detail::InSlotRange(Record(records, i)))
        return {scan(i, records), {}};
    const auto found = static_cast<std::size_t>(m_sweep.CloseTo(i, records, m_buffers));
    return {{}, {m_buffers.narrow.data(), found}};
}

std::span<const std::int32_t> CloseIndex::scan(int i, const TParticle *records)
{
    const TParticle &p = Record(records, i);
    int found = 0;
    for (int j = 1; j <= m_key.count; ++j) {
        if (j != i && Exchanges(p, Record(records, j), m_limit))
            m_buffers.found[static_cast<std::size_t>(found++)] = j;
    }
    return {m_buffers.found.data(), static_cast<std::size_t>(found)};
}

std::string CloseIndex::Validate(const TParticle *records) const
{
    switch (m_serving) {
    case NeighbourSearch::Scan:
    case NeighbourSearch::Chosen: return {};
    case NeighbourSearch::Lists: return m_lists.Validate(records);
    case NeighbourSearch::Slots: return m_slots.Validate(records);
    case NeighbourSearch::Bands: return m_bandCells.Validate(records);
    case NeighbourSearch::Sweep: return m_sweep.Validate(records);
    case NeighbourSearch::Marks: return m_marks.Validate(records);
    }
    return "serving an unknown search";
}

} // namespace brownsim
