#pragma once

#include "brownsim/closeset.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace brownsim {

namespace detail {
inline constexpr int MaxListCells = 1 << 16;

/// Square cells at least as wide as the exchange distance, so that close
/// particles lie in the same or adjacent cells; wider where the area would
/// need more than MaxListCells.
struct CellGrid
{
    int size;
    int columns;
    int rows;
};
/// The cells for a width x height area (both at least 1) and radius.
CellGrid CellGridFor(int width, int height, std::int32_t radius);
} // namespace detail

/// The portable search: a linked list of particle indices per cell of a
/// grid at least as wide as the exchange distance (detail::CellGridFor()).
/// Holds any positions, on any area.
class CellLists
{
public:
    /// Files particles 1..count of records on a width x height area (both at
    /// least 1) with the exchange distance of radius.
    void Build(const TParticle *records, int count, int width, int height, std::int32_t radius);
    /// Files record i at its new position, once it has moved.
    void Moved(int i, const TParticle *records);
    /// The particles close to record i, in ascending order, written to buffers.
    std::span<const std::int32_t> CloseTo(int i, const TParticle *records, detail::CloseBuffers &buffers) const;
    /// A description of the first way the lists disagree with the records, or empty.
    std::string Validate(const TParticle *records) const;

private:
    int cellOf(std::int32_t x, std::int32_t y) const;
    void link(int i, int cell);
    void unlink(int i);

    int m_count = 0;
    int m_width = 1, m_height = 1;
    std::int64_t m_limit = 0;
    detail::CellGrid m_grid{1, 1, 1};
    std::array<std::int32_t, detail::MaxListCells> m_cellHead{};
    std::array<std::int32_t, Capacity + 1> m_next{};
    std::array<std::int32_t, Capacity + 1> m_prev{};
    std::array<std::int32_t, Capacity + 1> m_cell{};
};

} // namespace brownsim
