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
// The 64-bit value of pi, widened: with the extended-precision pi, 30 degrees
// would round to just above pi / 6, and a speed-1 particle heading there
// would step sideways instead of straight down.
constexpr long double Pi = std::numbers::pi;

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

// Appends to close the particles in the three runs of count slots from
// first[0..2] (indices in index, packed positions in position) closer to `at`
// than the limit, other than self; at must be in slot range. Positions in range differ by less than
// 2^13 in each half, and an empty slot's by less than 2^15, so each 16-bit
// difference is exact and dx dx + dy dy (at most 2 * 24576^2 < 2^31) is exact
// in 32 bits, as is the limit, (2R + 1)^2 with R below the range.
__attribute__((target("avx2"))) int scanSlotsAvx2(const std::uint32_t *position, const std::uint16_t *index,
                                                   const int *first, int count, std::uint32_t at, std::int32_t limit,
                                                   int self, std::int32_t *close)
{
    const __m256i here = _mm256_set1_epi32(static_cast<int>(at));
    const __m256i bound = _mm256_set1_epi32(limit);
    int found = 0;
    for (int run = 0; run < 3; ++run)
    for (int s = first[run]; s < first[run] + count; s += 8) {
        const __m256i d = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(position + s)), here);
        const __m256i squared = _mm256_madd_epi16(d, d);
        unsigned bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(bound, squared))));
        while (bits) {
            const int j = index[s + std::countr_zero(bits)];
            bits &= bits - 1;
            if (j != self)
                close[found++] = j;
        }
    }
    return found;
}

// The same in plain integers, for any position of `at`.
int scanSlots(const std::uint32_t *position, const std::uint16_t *index, const int *first, int count,
              std::int32_t x, std::int32_t y, std::int64_t limit, int self, std::int32_t *close)
{
    int found = 0;
    for (int run = 0; run < 3; ++run)
    for (int s = first[run]; s < first[run] + count; ++s) {
        const int j = index[s];
        if (j == 0 || j == self)
            continue;
        const std::int64_t dx = std::int64_t{x} - static_cast<std::int64_t>(position[s] & 0xFFFFu);
        const std::int64_t dy = std::int64_t{y} - static_cast<std::int64_t>(position[s] >> 16);
        if (dx * dx + dy * dy < limit)
            close[found++] = j;
    }
    return found;
}

} // namespace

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

Heading HeadingFor(std::uint32_t degrees, std::uint8_t speed)
{
    const double angle = static_cast<double>(static_cast<long double>(degrees) * Pi / 180);
    // nearbyint rounds in the default mode: to nearest, ties to even.
    const long double x = std::nearbyint(std::sin(static_cast<long double>(angle)) * speed);
    const long double y = std::nearbyint(std::cos(static_cast<long double>(angle)) * speed);
    return Heading{angle, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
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

    // Positions do not change while steps are exchanged, so the close set is
    // known up front; exchanging in index order passes steps along as the
    // plain scan does.
    const int close = !useGrid ? collectCloseByScan(i) : m_slotted ? collectCloseInSlots(i) : collectCloseByGrid(i);
    TParticle &p = Particles(i);
    for (int k = 0; k < close; ++k) {
        TParticle &q = Particles(m_close[static_cast<std::size_t>(k)]);
        std::swap(p.StepX, q.StepX);
        std::swap(p.StepY, q.StepY);
    }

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

    if (useGrid && i <= count()) {
        if (m_slotted) {
            moveInSlots(i);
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
    const int centre = i <= count() ? m_slotOf[static_cast<std::size_t>(i)] / CellSlots : slotCellOf(p);
    // Each row's three neighbouring cells are one run of slots.
    const int first[3] = {(centre - m_slotStride - 1) * CellSlots, (centre - 1) * CellSlots,
                          (centre + m_slotStride - 1) * CellSlots};
    const int found =
        inSlotRange(p)
            ? scanSlotsAvx2(m_slotPosition.data(), m_slotIndex.data(), first, 3 * CellSlots, packed(p.PosX, p.PosY),
                            static_cast<std::int32_t>(limit), i, m_close.data())
            : scanSlots(m_slotPosition.data(), m_slotIndex.data(), first, 3 * CellSlots, p.PosX, p.PosY, limit, i,
                        m_close.data());
    // Exchanges go in index order; a few indices, so by insertion.
    for (int a = 1; a < found; ++a) {
        const std::int32_t j = m_close[static_cast<std::size_t>(a)];
        int b = a;
        for (; b > 0 && m_close[static_cast<std::size_t>(b - 1)] > j; --b)
            m_close[static_cast<std::size_t>(b)] = m_close[static_cast<std::size_t>(b - 1)];
        m_close[static_cast<std::size_t>(b)] = j;
    }
    return found;
}

bool ParticleTable::fillSlots()
{
    const GridKey &key = m_gridKey;
    m_slotStride = m_columns + 2;
    if (!SlotsAvailable() || key.width >= SlotRange || key.height >= SlotRange || ParticleRadius < 0 || ParticleRadius > key.width
        || ParticleRadius > key.height || m_slotStride * (m_rows + 2) > MaxSlotCells)
        return false;
    const int cells = m_slotStride * (m_rows + 2);
    std::fill(m_slotCount.begin(), m_slotCount.begin() + cells, std::uint8_t{0});
    std::fill(m_slotPosition.begin(), m_slotPosition.begin() + cells * CellSlots, EmptySlot);
    std::fill(m_slotIndex.begin(), m_slotIndex.begin() + cells * CellSlots, std::uint16_t{0});
    for (int i = 1; i <= count(); ++i) {
        const TParticle &p = Particles(i);
        if (!inSlotRange(p))
            return false;
        const int padded = slotCellOf(p);
        const auto c = static_cast<std::size_t>(padded);
        if (m_slotCount[c] == CellSlots)
            return false;
        const int slot = padded * CellSlots + m_slotCount[c]++;
        m_slotPosition[static_cast<std::size_t>(slot)] = packed(p.PosX, p.PosY);
        m_slotIndex[static_cast<std::size_t>(slot)] = static_cast<std::uint16_t>(i);
        m_slotOf[static_cast<std::size_t>(i)] = slot;
    }
    return true;
}

void ParticleTable::moveInSlots(int i)
{
    const TParticle &p = Particles(i);
    const auto index = static_cast<std::size_t>(i);
    const int slot = m_slotOf[index];
    const int padded = slotCellOf(p);
    if (padded == slot / CellSlots && inSlotRange(p)) {
        m_slotPosition[static_cast<std::size_t>(slot)] = packed(p.PosX, p.PosY);
        return;
    }
    if (m_slotCount[static_cast<std::size_t>(padded)] == CellSlots || !inSlotRange(p)) {
        // A crowded cell (or, defensively, a position out of range): the
        // lists take over until the grid is next rebuilt.
        m_slotted = false;
        linkAll();
        return;
    }
    // Out of the old cell: its last occupant takes the freed slot.
    const int old = slot / CellSlots;
    const int last = old * CellSlots + --m_slotCount[static_cast<std::size_t>(old)];
    const std::uint16_t moved = m_slotIndex[static_cast<std::size_t>(last)];
    m_slotPosition[static_cast<std::size_t>(slot)] = m_slotPosition[static_cast<std::size_t>(last)];
    m_slotIndex[static_cast<std::size_t>(slot)] = moved;
    m_slotOf[static_cast<std::size_t>(moved)] = slot;
    m_slotPosition[static_cast<std::size_t>(last)] = EmptySlot;
    m_slotIndex[static_cast<std::size_t>(last)] = 0;
    // Into the new one.
    const int into = padded * CellSlots + m_slotCount[static_cast<std::size_t>(padded)]++;
    m_slotPosition[static_cast<std::size_t>(into)] = packed(p.PosX, p.PosY);
    m_slotIndex[static_cast<std::size_t>(into)] = static_cast<std::uint16_t>(i);
    m_slotOf[index] = into;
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
    const int cell = cellOf(p.PosX, p.PosY);
    return (cell / m_columns + 1) * m_slotStride + cell % m_columns + 1;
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
