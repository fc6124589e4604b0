#include "model/search_rings.hpp"

#include "model/ring_geometry.hpp"

namespace korvane {

void SearchRings::Build(std::int32_t radius, const CellIndices &cells)
{
    radius_ = radius;
    size_ = cells.Size();
    tile_ = cells.TileSide();
    ringCells_ = RingCellCount(radius);
    const std::size_t count = cells.Count();
    const std::size_t entries = count * static_cast<std::size_t>(ringCells_);
    table_.clear();
    if (entries > MaxTable) {
        table_.shrink_to_fit();
        ringOffsets_.clear();
        ForEachRingOffset(radius, [&](Offset o, std::int32_t) {
            ringOffsets_.push_back({ static_cast<std::uint16_t>(o.dx + radius),
                static_cast<std::uint16_t>(o.dy + radius) });
        });
        scratch_.resize(ringOffsets_.size());
        columns_.resize(static_cast<std::size_t>(2 * radius + 1));
        rows_.resize(static_cast<std::size_t>(2 * radius + 1));
        return;
    }
    table_.reserve(entries);
    for (std::size_t idx = 0; idx < count; ++idx) {
        if (!cells.IsCell(idx)) {
            // A spare index of the tiles, which no search starts from.
            table_.resize(table_.size() + static_cast<std::size_t>(ringCells_), 0);
            continue;
        }
        const CellPos centre = cells.PosOf(idx);
        RingWalk(size_, centre.x, centre.y, radius, [&](CellPos cell, std::int32_t) {
            table_.push_back(static_cast<std::uint32_t>(cells.IndexOf(cell)));
        });
    }
}

const std::uint32_t *SearchRings::Find(CellPos origin, const CellIndices &cells)
{
    // Each cell's index is its column's part plus its row's: the 2 (2 radius + 1) parts, wrapped
    // round the edges, serve every cell of the rings.
    for (std::int32_t d = -radius_; d <= radius_; ++d) {
        columns_[static_cast<std::size_t>(d + radius_)] =
            cells.ColumnPart(Wrap(origin.x + d, size_));
        rows_[static_cast<std::size_t>(d + radius_)] = cells.RowPart(Wrap(origin.y + d, size_));
    }
    for (std::size_t i = 0; i < ringOffsets_.size(); ++i)
        scratch_[i] =
            static_cast<std::uint32_t>(columns_[ringOffsets_[i][0]] + rows_[ringOffsets_[i][1]]);
    return scratch_.data();
}

} // namespace korvane
