#pragma once

#include "model/cell_indices.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

/// The cells of the search rings 1..radius around each cell, as cell indices in walk order: a
/// table for every cell of the world while it stays small (see `MaxTable`), otherwise found as
/// needed. They depend on nothing but the radius and the size, so they outlive the phases.
class SearchRings
{
public:
    /// From this many entries on, the cells of each cell's search rings are found as they are
    /// needed instead of being kept in a table.
    static constexpr std::size_t MaxTable = std::size_t { 8 } << 20;

    /// The cell indices of the search rings 1..radius around the origin, in walk order (ring d
    /// holds 4 d cells); valid until the next call.
    const std::uint32_t *Around(CellPos origin, std::int32_t radius, const CellIndices &cells)
    {
        if (radius != radius_ || cells.Size() != size_ || cells.TileSide() != tile_)
            Build(radius, cells);
        if (!table_.empty())
            return &table_[cells.IndexOf(origin) * static_cast<std::size_t>(ringCells_)];
        return Find(origin, cells);
    }

private:
    /// The table, or without it the offsets, for the radius and the size.
    void Build(std::int32_t radius, const CellIndices &cells);
    /// The rings without the table, into `scratch_`.
    const std::uint32_t *Find(CellPos origin, const CellIndices &cells);

    std::int32_t radius_ = 0;
    std::int32_t size_ = 0;
    std::int32_t tile_ = 0;
    std::int32_t ringCells_ = 0; ///< cells of the rings 1..radius_
    /// For each cell, the indices of the cells of its rings; empty when too large.
    std::vector<std::uint32_t> table_;
    /// Without the table: the rings' cells as their column's and row's offsets from the origin's,
    /// each plus the radius (0..2 radius).
    std::vector<std::array<std::uint16_t, 2>> ringOffsets_;
    /// The parts of the indices (`CellIndices::ColumnPart`, `RowPart`) of the columns and rows
    /// the rings around an origin reach, from radius before it to radius after it.
    std::vector<std::size_t> columns_;
    std::vector<std::size_t> rows_;
    std::vector<std::uint32_t> scratch_;
};

} // namespace korvane
