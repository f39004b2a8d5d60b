/*
 * Finds the particles within exchange distance of a given one by keeping a doubly linked list of
 * particle indices for each square cell of a grid. Build() files the particles, Moved() refiles
 * one after its record has changed, and CloseTo() tests only those in the 3 x 3 cells around a
 * position. Index 0 ends a list, so particles count from 1. The lists hold no positions, so a move
 * not reported through Moved() can leave a particle in the wrong cell.
 */
#include "brownsim/celllists.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace brownsim {

using detail::Record;

detail::CellGrid detail::CellGridFor(int width, int height, std::int32_t radius)
{
    const auto reach = static_cast<std::int64_t>(std::sqrt(static_cast<double>(ExchangeLimit(radius))));
    // A limit of 0 would give cells of size 0 and a division by zero below.
    std::int64_t size = std::max<std::int64_t>(reach, 1);
    const auto cells = [&](std::int64_t s) { return ((width + s - 1) / s) * ((height + s - 1) / s); };
    // Grows by about half each time; the 1 added gets size 1 moving. With a 1000 x 1000 area and
    // size 1, it goes through 2 (250000 cells) to 4 (62500 cells), which fits.
    while (cells(size) > MaxListCells)
        size += size / 2 + 1;
    return CellGrid{static_cast<int>(std::min<std::int64_t>(size, std::numeric_limits<int>::max())),
                    static_cast<int>((width + size - 1) / size), static_cast<int>((height + size - 1) / size)};
}

void CellLists::Build(const TParticle *records, int count, int width, int height, std::int32_t radius)
{
    m_count = count;
    m_width = width;
    m_height = height;
    m_limit = ExchangeLimit(radius);
    m_grid = detail::CellGridFor(width, height, radius);
    std::fill(m_cellHead.begin(), m_cellHead.begin() + m_grid.columns * m_grid.rows, 0);
    // Linking from the highest index down leaves each cell's list ascending.
    for (int i = count; i >= 1; --i)
        link(i, cellOf(Record(records, i).PosX, Record(records, i).PosY));
}

void CellLists::Moved(int i, const TParticle *records)
{
    const TParticle &p = Record(records, i);
    // The record already holds the new position, so m_cell is what still tells the old cell.
    if (const int cell = cellOf(p.PosX, p.PosY); cell != m_cell[static_cast<std::size_t>(i)]) {
        unlink(i);
        link(i, cell);
    }
}

// Record i need not be filed itself, since its cell is worked out from its position. The result
// points into buffers and lasts until they are written again.
std::span<const std::int32_t> CellLists::CloseTo(int i, const TParticle *records, detail::CloseBuffers &buffers) const
{
    if (m_limit == 0)
        return {};
    const TParticle &p = Record(records, i);
    const int home = cellOf(p.PosX, p.PosY);
    const int column = home % m_grid.columns;
    const int row = home / m_grid.columns;
    int found = 0;
    std::int32_t *close = buffers.found.data();
    // Without these bounds, a column of -1 would read the last cell of the row before.
    for (int r = std::max(row - 1, 0); r <= std::min(row + 1, m_grid.rows - 1); ++r) {
        for (int c = std::max(column - 1, 0); c <= std::min(column + 1, m_grid.columns - 1); ++c) {
            for (int j = m_cellHead[static_cast<std::size_t>(r * m_grid.columns + c)]; j != 0;
                 j = m_next[static_cast<std::size_t>(j)]) {
                if (j != i && Exchanges(p, Record(records, j), m_limit))
                    close[found++] = j;
            }
        }
    }
    // Cells are visited row by row, and link() puts a moved particle at the head of its list, so
    // the indices arrive out of order.
    std::sort(close, close + found);
    return {close, static_cast<std::size_t>(found)};
}

int CellLists::cellOf(std::int32_t x, std::int32_t y) const
{
    // Clamping keeps positions off the area in the edge cells; it never moves
    // two positions further apart in cells, so no close pair is missed.
    const int column = std::clamp(x, 0, m_width - 1) / m_grid.size;
    const int row = std::clamp(y, 0, m_height - 1) / m_grid.size;
    return std::min(row, m_grid.rows - 1) * m_grid.columns + std::min(column, m_grid.columns - 1);
}

// Particle i must be in no list, as its old links are overwritten.
void CellLists::link(int i, int cell)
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

// Needs m_cell to name the list that holds i, since removing the head changes that cell's entry.
void CellLists::unlink(int i)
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

std::string CellLists::Validate(const TParticle *records) const
{
    const auto particle = [](int i) { return "particle " + std::to_string(i); };
    std::vector<int> seen(static_cast<std::size_t>(m_count) + 1);
    for (int cell = 0; cell < m_grid.columns * m_grid.rows; ++cell) {
        int prev = 0;
        for (int j = m_cellHead[static_cast<std::size_t>(cell)]; j != 0; j = m_next[static_cast<std::size_t>(j)]) {
            if (j < 1 || j > m_count)
                return "cell " + std::to_string(cell) + " lists " + particle(j) + ", beyond the count";
            // This also ends the walk if a damaged list loops back on itself.
            if (++seen[static_cast<std::size_t>(j)] > 1)
                return particle(j) + " is listed twice";
            if (m_prev[static_cast<std::size_t>(j)] != prev)
                return particle(j) + " has the wrong predecessor";
            if (m_cell[static_cast<std::size_t>(j)] != cell)
                return particle(j) + " is listed in a cell it does not record";
            if (cellOf(Record(records, j).PosX, Record(records, j).PosY) != cell)
                return particle(j) + " is listed in a cell other than its position's";
            prev = j;
        }
    }
    for (int i = 1; i <= m_count; ++i)
        if (seen[static_cast<std::size_t>(i)] == 0)
            return particle(i) + " is listed nowhere";
    return {};
}

} // namespace brownsim
