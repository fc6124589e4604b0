#include "model/search_rings.hpp"

#include "model/ring_geometry.hpp"

namespace korvane {

void SearchRings::Build(std::int32_t radius, const CellIndices &cells)
{
    radius_ = radius;
    size_ = cells.Size();
    ringCells_ = RingCellCount(radius);
    const std::size_t count = cells.Count();
    const std::size_t entries = count * static_cast<std::size_t>(ringCells_);
    table_.clear();
    if (entries > MaxTable) {
        table_.shrink_to_fit();
        // Away from the edges no ring wraps round: the cells lie at fixed offsets from the
        // origin, those of a cell far enough from every edge.
        const CellPos centre { radius + 1, radius + 1 };
        const auto at = static_cast<std::ptrdiff_t>(cells.IndexOf(centre));
        offsets_.clear();
        RingWalk(size_, centre.x, centre.y, radius, [&](CellPos cell, std::int32_t) {
            offsets_.push_back(static_cast<std::ptrdiff_t>(cells.IndexOf(cell)) - at);
        });
        return;
    }
    table_.reserve(entries);
    for (std::size_t idx = 0; idx < count; ++idx) {
        const CellPos centre = cells.PosOf(idx);
        RingWalk(size_, centre.x, centre.y, radius, [&](CellPos cell, std::int32_t) {
            table_.push_back(static_cast<std::uint32_t>(cells.IndexOf(cell)));
        });
    }
}

const std::uint32_t *SearchRings::Find(CellPos origin, const CellIndices &cells)
{
    scratch_.clear();
    if (origin.x > radius_ && origin.x + radius_ <= size_ && origin.y > radius_
        && origin.y + radius_ <= size_) {
        const auto at = static_cast<std::ptrdiff_t>(cells.IndexOf(origin));
        for (const std::ptrdiff_t offset : offsets_)
            scratch_.push_back(static_cast<std::uint32_t>(at + offset));
        return scratch_.data();
    }
    RingWalk(size_, origin.x, origin.y, radius_, [&](CellPos cell, std::int32_t) {
        scratch_.push_back(static_cast<std::uint32_t>(cells.IndexOf(cell)));
    });
    return scratch_.data();
}

} // namespace korvane
