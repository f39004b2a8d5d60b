#include "brownsim/particletable.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>

namespace brownsim {

namespace {
// Squared exchange distance: two particles closer than 2R + 1 pixels swap steps.
std::int64_t exchangeLimit(std::int32_t radius)
{
    const std::int64_t reach = 2 * std::int64_t{radius} + 1;
    return reach <= 0 ? 0 : reach * reach;
}

std::int64_t squaredDistance(const TParticle &a, const TParticle &b)
{
    const std::int64_t dx = std::int64_t{a.PosX} - b.PosX;
    const std::int64_t dy = std::int64_t{a.PosY} - b.PosY;
    return dx * dx + dy * dy;
}

// A position in range as a slot holds it: x in the low 16 bits, y in the high.
std::uint32_t packed(std::int32_t x, std::int32_t y)
{
    return static_cast<std::uint32_t>(x) | static_cast<std::uint32_t>(y) << 16;
}

bool inSlotRange(const TParticle &p)
{
    return p.PosX >= 0 && p.PosX < ParticleTable::SlotRange && p.PosY >= 0 && p.PosY < ParticleTable::SlotRange;
}

// For each 8-bit mask, the lanes of its set bits in ascending order, a byte each.
constexpr std::array<std::uint64_t, 256> PackedLanes = [] {
    std::array<std::uint64_t, 256> lanes{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        int k = 0;
        for (unsigned lane = 0; lane < 8; ++lane)
            if (mask >> lane & 1u)
                lanes[mask] |= std::uint64_t{lane} << (8 * k++);
    }
    return lanes;
}();

using SlotCell = ParticleTable::SlotCell;
static_assert(sizeof(SlotCell) == 64 && ParticleTable::CellSlots == 8, "a cell is one cache line of eight slots");

// Writes to close the indices of the particles in the 3 x 3 cells around
// `centre` (rows `stride` cells apart) closer to `at` than the limit,
// leaving out the slot `self` (or none if negative), and gives how many; at
// must be in slot range, and close must have room for 8 more entries than
// are found. Positions in range differ by less than 2^13 in each half, and
// an empty slot's by less than 2^15, so each 16-bit difference is exact and
// dx dx + dy dy (at most 2 * 24576^2 < 2^31) is exact in 32 bits, as is the
// limit, (2R + 1)^2 with R below the range.
__attribute__((target("avx2"))) int scanSlotsAvx2(const SlotCell *cells, int centre, int stride, std::uint32_t at,
                                                   std::int32_t limit, int self, std::int32_t *close)
{
    const __m256i here = _mm256_set1_epi32(static_cast<int>(at));
    const __m256i bound = _mm256_set1_epi32(limit);
    int found = 0;
    // The moving particle's own slot, if any, is in the centre cell.
    const auto selfOffset = static_cast<unsigned>(self - centre * ParticleTable::CellSlots);
    const unsigned centreKeep = selfOffset < 8 ? ~(1u << selfOffset) : ~0u;
#pragma GCC unroll 3
    for (int row = -1; row <= 1; ++row) {
#pragma GCC unroll 3
        for (int column = -1; column <= 1; ++column) {
            const SlotCell &cell = cells[centre + row * stride + column];
            const __m256i d =
                _mm256_sub_epi16(_mm256_load_si256(reinterpret_cast<const __m256i *>(cell.position.data())), here);
            const __m256i squared = _mm256_madd_epi16(d, d);
            unsigned bits =
                static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(bound, squared))));
            if (row == 0 && column == 0)
                bits &= centreKeep;
            // Left-pack the close lanes' indices onto the end of the list.
            const __m256i lanes = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(PackedLanes[bits])));
            const __m256i indices =
                _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(cell.index.data())));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(close + found),
                                _mm256_permutevar8x32_epi32(indices, lanes));
            found += std::popcount(bits);
        }
    }
    return found;
}

// The same in plain integers, for any position of `at`. Rare: kept out of
// the caller, whose common path it would otherwise weigh down.
[[gnu::noinline, gnu::cold]] int scanSlots(const SlotCell *cells, int centre, int stride, std::int32_t x,
                                           std::int32_t y, std::int64_t limit, int self, std::int32_t *close)
{
    int found = 0;
    for (int row = -1; row <= 1; ++row)
        for (int column = -1; column <= 1; ++column) {
            const int c = centre + row * stride + column;
            for (int k = 0; k < cells[c].count; ++k) {
                if (c * ParticleTable::CellSlots + k == self)
                    continue;
                const std::uint32_t position = cells[c].position[static_cast<std::size_t>(k)];
                const std::int64_t dx = std::int64_t{x} - static_cast<std::int64_t>(position & 0xFFFFu);
                const std::int64_t dy = std::int64_t{y} - static_cast<std::int64_t>(position >> 16);
                if (dx * dx + dy * dy < limit)
                    close[found++] = cells[c].index[static_cast<std::size_t>(k)];
            }
        }
    return found;
}

// One compare-exchange step of a bitonic network over eight lanes: each lane
// meets the lane `distance` away, and the lanes in Max take the larger value.
template <int Distance, int Max>
__attribute__((target("avx2"))) inline __m256i exchangeStep(__m256i v)
{
    __m256i partner;
    if constexpr (Distance == 1)
        partner = _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1));
    else if constexpr (Distance == 2)
        partner = _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
    else
        partner = _mm256_permute4x64_epi64(v, _MM_SHUFFLE(1, 0, 3, 2));
    return _mm256_blend_epi32(_mm256_min_epi32(v, partner), _mm256_max_epi32(v, partner), Max);
}

// Sorts a bitonic run of eight lanes ascending.
__attribute__((target("avx2"))) inline __m256i mergeEight(__m256i v)
{
    v = exchangeStep<4, 0b11110000>(v);
    v = exchangeStep<2, 0b11001100>(v);
    return exchangeStep<1, 0b10101010>(v);
}

// Sorts eight lanes ascending. Building blocks of size k at distance j, lane
// l takes the larger of its pair when l & j and l & k differ: blocks with
// l & k set sort descending, so that each pair of blocks is a bitonic run.
__attribute__((target("avx2"))) inline __m256i sortEight(__m256i v)
{
    v = exchangeStep<1, 0b01100110>(v); // pairs: up, down, up, down
    v = exchangeStep<2, 0b00111100>(v); // fours: up, down
    v = exchangeStep<1, 0b01011010>(v);
    return mergeEight(v);
}

// Writes values[0..n) in ascending order to out[0..n), for n <= 16 values
// below INT32_MAX; reads 16 values and writes 8 or 16, the padding last. A
// bitonic network of one register, or of two for more than eight values, so
// no comparison branches.
__attribute__((target("avx2"))) void sortSixteenAvx2(const std::int32_t *values, int n, std::int32_t *out)
{
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i count = _mm256_set1_epi32(n);
    const __m256i past = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::max());
    __m256i low = _mm256_blendv_epi8(past, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(values)),
                                     _mm256_cmpgt_epi32(count, lane));
    __m256i high = _mm256_blendv_epi8(past, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(values + 8)),
                                      _mm256_cmpgt_epi32(count, _mm256_add_epi32(lane, _mm256_set1_epi32(8))));
    if (n <= 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), sortEight(low));
        return;
    }
    low = sortEight(low);
    high = sortEight(high);
    // Low ascending against high descending: the smaller of each pair are the
    // eight smallest, as a bitonic run, and the larger the eight largest.
    high = _mm256_permutevar8x32_epi32(high, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    const __m256i smaller = _mm256_min_epi32(low, high);
    const __m256i larger = _mm256_max_epi32(low, high);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), mergeEight(smaller));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 8), mergeEight(larger));
}

} // namespace

int ParticleTable::CrowdedCells() const
{
    if (!m_slotted)
        return 0;
    const auto cells = m_slots.begin() + m_slotStride * (m_rows + 2);
    return static_cast<int>(
        std::count_if(m_slots.begin(), cells, [](const SlotCell &cell) { return cell.overflowHead != 0; }));
}

bool ParticleTable::SlotsAvailable()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

std::uint32_t Generator::ClockSeed()
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(ticks);
}

ParticleTable &Program()
{
    static const auto table = std::make_unique<ParticleTable>();
    return *table;
}

void ParticleTable::scatterOne(int i, int width, int height)
{
    const std::int32_t R = ParticleRadius;
    TParticle &p = Particles(i);
    p.PosX = Random.Range(R, static_cast<std::int32_t>(std::int64_t{width} - R));
    p.PosY = Random.Range(R, static_cast<std::int32_t>(std::int64_t{height} - R));
    const std::uint32_t degrees = Random.Draw(360);
    p.Speed = static_cast<std::uint8_t>(Random.Range(1, MaxSpeed));
    const Heading heading = HeadingFor(degrees, p.Speed);
    p.Angle = heading.Angle;
    p.StepX = heading.StepX;
    p.StepY = heading.StepY;
}

void ParticleTable::AdvanceParticle(int i, int width, int height)
{
    const GridKey key{width, height, ParticleRadius, count()};
    const bool useGrid = Search == NeighbourSearch::Grid;
    if (useGrid && !(key == m_gridKey))
        Reindex(width, height);

    // The slots a later particle's search reads are fetched meanwhile; its
    // cell is known, since it moves only in its own turn.
    constexpr int PrefetchAhead = 1;
    if (m_slotted && useGrid && i + PrefetchAhead <= count())
        prefetchSlots(i + PrefetchAhead);
    // Positions do not change while steps are exchanged, so the close set is
    // known up front; exchanging in index order passes steps along as the
    // plain scan does. The slots may have found it already, at the end of
    // the last particle's turn.
    int close;
    const std::int32_t *order;
    if (useGrid && m_slotted && m_ahead.index == i && m_ahead.generation == m_generation) {
        close = m_ahead.count;
        order = m_ahead.inOrder ? m_order.data() : m_close.data();
    } else if (useGrid && m_slotted) {
        close = collectCloseInSlots(i);
        order = sortCloseAndFetch(close);
    } else {
        close = useGrid ? collectCloseByGrid(i) : collectCloseByScan(i);
        order = m_close.data();
    }
    TParticle &p = Particles(i);
    std::int32_t stepX = p.StepX;
    std::int32_t stepY = p.StepY;
    for (int k = 0; k < close; ++k) {
        TParticle &q = Particles(order[k]);
        std::swap(stepX, q.StepX);
        std::swap(stepY, q.StepY);
    }
    p.StepX = stepX;
    p.StepY = stepY;

    const std::int64_t R = ParticleRadius;
    std::int64_t x = std::int64_t{p.PosX} + p.StepX;
    std::int64_t y = std::int64_t{p.PosY} + p.StepY;
    if (x > width - R) {
        x = width - R;
        p.StepX = -p.StepX;
    }
    if (x < R) {
        x = R;
        p.StepX = -p.StepX;
    }
    if (y > height - R) {
        y = height - R;
        p.StepY = -p.StepY;
    }
    if (y < R) {
        y = R;
        p.StepY = -p.StepY;
    }
    p.PosX = static_cast<std::int32_t>(x);
    p.PosY = static_cast<std::int32_t>(y);
    ++m_generation;

    if (useGrid && i <= count()) {
        if (m_slotted) {
            moveInSlots(i);
            // Nothing moves before the next particle's turn but by a call
            // that moves, scatters or reindexes, each of which counts a new
            // generation: its close set can be found now, and the records
            // it will exchange with fetched while the caller draws and
            // handles events.
            if (i < count()) {
                const int found = collectCloseInSlots(i + 1);
                m_ahead = Ahead{i + 1, m_generation, found, sortCloseAndFetch(found) == m_order.data()};
            }
            return;
        }
        const int cell = cellOf(p.PosX, p.PosY);
        if (cell != m_cell[static_cast<std::size_t>(i)]) {
            unlink(i);
            link(i, cell);
        }
    }
}

int ParticleTable::collectCloseInSlots(int i)
{
    const std::int64_t limit = exchangeLimit(ParticleRadius);
    if (limit == 0)
        return 0;
    const TParticle &p = Particles(i);
    // Records beyond the count are filed nowhere.
    const bool filed = i <= count();
    const int centre = filed ? slotCellHolding(i) : slotCellOf(p);
    const int self = filed ? m_slotOf[static_cast<std::size_t>(i)] : -1;
    int found = inSlotRange(p) ? scanSlotsAvx2(m_slots.data(), centre, m_slotStride, packed(p.PosX, p.PosY),
                                               static_cast<std::int32_t>(limit), self, m_close.data())
                               : scanSlots(m_slots.data(), centre, m_slotStride, p.PosX, p.PosY, limit, self,
                                           m_close.data());
    if (m_slots[static_cast<std::size_t>(centre)].crowdedNear != 0)
        found = collectCrowded(centre, i, found);
    return found;
}

void ParticleTable::prefetchSlots(int i) const
{
    const int centre = slotCellHolding(i);
    for (int row = -1; row <= 1; ++row)
        for (int column = -1; column <= 1; ++column)
            __builtin_prefetch(&m_slots[static_cast<std::size_t>(centre + row * m_slotStride + column)]);
}

void ParticleTable::markCrowded(int cell, bool crowded)
{
    for (int row = -1; row <= 1; ++row) {
        for (int column = -1; column <= 1; ++column) {
            std::uint8_t &near = m_slots[static_cast<std::size_t>(cell + row * m_slotStride + column)].crowdedNear;
            near = static_cast<std::uint8_t>(near + (crowded ? 1 : -1));
        }
    }
}

int ParticleTable::collectCrowded(int centre, int i, int found)
{
    const std::int64_t limit = exchangeLimit(ParticleRadius);
    const TParticle &p = Particles(i);
    for (int row = -1; row <= 1; ++row) {
        for (int cell = centre + row * m_slotStride - 1; cell <= centre + row * m_slotStride + 1; ++cell) {
            for (int j = m_slots[static_cast<std::size_t>(cell)].overflowHead; j != 0;
                 j = m_overflowNext[static_cast<std::size_t>(j)]) {
                if (j != i && squaredDistance(p, Particles(j)) < limit)
                    m_close[static_cast<std::size_t>(found++)] = j;
            }
        }
    }
    return found;
}

const std::int32_t *ParticleTable::sortCloseAndFetch(int found)
{
    for (int k = 0; k < std::min(found, 2 * CellSlots); ++k)
        __builtin_prefetch(&Particles(m_close[static_cast<std::size_t>(k)]));
    if (found < 2)
        return m_close.data();
    if (found <= 2 * CellSlots) {
        sortSixteenAvx2(m_close.data(), found, m_order.data());
        return m_order.data();
    }
    std::sort(m_close.begin(), m_close.begin() + found);
    return m_close.data();
}

bool ParticleTable::fillSlots()
{
    const GridKey &key = m_gridKey;
    m_slotStride = m_columns + 2;
    if (!SlotsAvailable() || key.width >= SlotRange || key.height >= SlotRange || ParticleRadius < 0 || ParticleRadius > key.width
        || ParticleRadius > key.height || m_slotStride * (m_rows + 2) > MaxSlotCells
        || std::uint64_t{SlotRange} * static_cast<std::uint64_t>(m_cellSize) > (std::uint64_t{1} << 32))
        return false;
    const auto cells = static_cast<std::size_t>(m_slotStride * (m_rows + 2));
    SlotCell empty{};
    empty.position.fill(EmptySlot);
    std::fill_n(m_slots.begin(), cells, empty);
    for (int i = 1; i <= count(); ++i) {
        if (!inSlotRange(Particles(i)))
            return false;
        enterSlotCell(i, slotCellOf(Particles(i)));
    }
    return true;
}

void ParticleTable::moveInSlots(int i)
{
    const TParticle &p = Particles(i);
    // A particle just moved lies on the area, which the slots were built to hold.
    assert(inSlotRange(p));
    const int cell = slotCellOf(p);
    const int old = slotCellHolding(i);
    if (cell == old) {
        const int slot = m_slotOf[static_cast<std::size_t>(i)];
        if (slot >= 0)
            slotPosition(slot) = packed(p.PosX, p.PosY);
        return;
    }
    leaveSlotCell(i, old);
    enterSlotCell(i, cell);
}

int ParticleTable::slotCellHolding(int i) const
{
    const int slot = m_slotOf[static_cast<std::size_t>(i)];
    return slot >= 0 ? slot / CellSlots : -1 - slot;
}

void ParticleTable::fileInSlot(int i, int slot)
{
    const TParticle &p = Particles(i);
    slotPosition(slot) = packed(p.PosX, p.PosY);
    slotIndex(slot) = static_cast<std::uint16_t>(i);
    m_slotOf[static_cast<std::size_t>(i)] = slot;
}

void ParticleTable::enterSlotCell(int i, int cell)
{
    const auto c = static_cast<std::size_t>(cell);
    if (m_slots[c].count < CellSlots) {
        fileInSlot(i, cell * CellSlots + m_slots[c].count++);
        return;
    }
    if (m_slots[c].overflowHead == 0)
        markCrowded(cell, true);
    m_overflowNext[static_cast<std::size_t>(i)] = m_slots[c].overflowHead;
    m_slots[c].overflowHead = i;
    m_slotOf[static_cast<std::size_t>(i)] = -1 - cell;
}

void ParticleTable::leaveSlotCell(int i, int cell)
{
    const auto c = static_cast<std::size_t>(cell);
    const int slot = m_slotOf[static_cast<std::size_t>(i)];
    if (slot < 0) {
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
        m_slots[c].overflowHead = m_overflowNext[static_cast<std::size_t>(waiting)];
        if (m_slots[c].overflowHead == 0)
            markCrowded(cell, false);
        fileInSlot(waiting, cell * CellSlots + m_slots[c].count++);
    }
}

int ParticleTable::collectCloseByScan(int i)
{
    const std::int64_t limit = exchangeLimit(ParticleRadius);
    const TParticle &p = Particles(i);
    int found = 0;
    for (int j = 1; j <= count(); ++j) {
        if (j != i && squaredDistance(p, Particles(j)) < limit)
            m_close[static_cast<std::size_t>(found++)] = j;
    }
    return found;
}

int ParticleTable::collectCloseByGrid(int i)
{
    const std::int64_t limit = exchangeLimit(ParticleRadius);
    if (limit == 0)
        return 0;
    const TParticle &p = Particles(i);
    const int home = cellOf(p.PosX, p.PosY);
    const int column = home % m_columns;
    const int row = home / m_columns;
    int found = 0;
    for (int r = std::max(row - 1, 0); r <= std::min(row + 1, m_rows - 1); ++r) {
        for (int c = std::max(column - 1, 0); c <= std::min(column + 1, m_columns - 1); ++c) {
            for (int j = m_cellHead[static_cast<std::size_t>(r * m_columns + c)]; j != 0;
                 j = m_next[static_cast<std::size_t>(j)]) {
                if (j != i && squaredDistance(p, Particles(j)) < limit)
                    m_close[static_cast<std::size_t>(found++)] = j;
            }
        }
    }
    std::sort(m_close.begin(), m_close.begin() + found);
    return found;
}

int ParticleTable::slotCellOf(const TParticle &p) const
{
    // Positions in slot range: division by the cell size as a multiplication.
    const auto column = static_cast<int>(
        static_cast<std::uint64_t>(std::clamp(p.PosX, 0, m_gridKey.width - 1)) * m_cellReciprocal >> 32);
    const auto row = static_cast<int>(
        static_cast<std::uint64_t>(std::clamp(p.PosY, 0, m_gridKey.height - 1)) * m_cellReciprocal >> 32);
    return (row + 1) * m_slotStride + column + 1;
}

int ParticleTable::cellOf(std::int32_t x, std::int32_t y) const
{
    // Clamping keeps positions off the area in the edge cells; it never moves
    // two positions further apart in cells, so no close pair is missed.
    const int column = std::clamp(x, 0, m_gridKey.width - 1) / m_cellSize;
    const int row = std::clamp(y, 0, m_gridKey.height - 1) / m_cellSize;
    return std::min(row, m_rows - 1) * m_columns + std::min(column, m_columns - 1);
}

void ParticleTable::link(int i, int cell)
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

void ParticleTable::unlink(int i)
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

void ParticleTable::Reindex(int width, int height)
{
    assert(width >= 1 && height >= 1);
    m_gridKey = GridKey{width, height, ParticleRadius, count()};
    ++m_generation;
    // Cells at least as wide as the exchange distance, so close particles are
    // in the same or adjacent cells; wider where the area would need too many.
    const auto reach = static_cast<std::int64_t>(std::sqrt(static_cast<double>(exchangeLimit(ParticleRadius))));
    std::int64_t size = std::max<std::int64_t>(reach, 1);
    const auto cells = [&](std::int64_t s) { return ((width + s - 1) / s) * ((height + s - 1) / s); };
    while (cells(size) > MaxCells)
        size += size / 2 + 1;
    m_cellSize = static_cast<int>(std::min<std::int64_t>(size, std::numeric_limits<int>::max()));
    m_columns = static_cast<int>((width + size - 1) / size);
    m_rows = static_cast<int>((height + size - 1) / size);
    // x * m >> 32 is x / size for x below 2^32 / size: the product overshoots
    // x / size by less than x / 2^32 < 1 / size, and the fraction of x / size
    // is at most 1 - 1 / size.
    m_cellReciprocal = (std::uint64_t{1} << 32) / static_cast<std::uint64_t>(m_cellSize) + 1;

    m_slotted = fillSlots();
    if (!m_slotted)
        linkAll();
}

void ParticleTable::linkAll()
{
    std::fill(m_cellHead.begin(), m_cellHead.begin() + m_columns * m_rows, 0);
    // Linking from the highest index down leaves each cell's list ascending.
    for (int i = count(); i >= 1; --i)
        link(i, cellOf(Particles(i).PosX, Particles(i).PosY));
}

} // namespace brownsim
