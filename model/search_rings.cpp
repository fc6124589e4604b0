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
        ForEachRingOffset(radius, [&](Offset o, std::int32_t) { ringOffsets_.push_back(o); });
        // Away from the edges no ring wraps round: numbered column after column, the cells'
        // indices lie at fixed offsets from the origin's, those of a cell far enough from every
        // edge. (In tiles they do not.)
        offsets_.clear();
        if (tile_ == 0) {
            const CellPos centre { radius + 1, radius + 1 };
            const auto at = static_cast<std::ptrdiff_t>(cells.IndexOf(centre));
            for (const Offset o : ringOffsets_)
                offsets_.push_back(
                    static_cast<std::ptrdiff_t>(cells.IndexOf({ centre.x + o.dx, centre.y + o.dy }))
                    - at);
        }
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
        if (!offsets_.empty()) {
            const auto at = static_cast<std::ptrdiff_t>(cells.IndexOf(origin));
            for (const std::ptrdiff_t offset : offsets_)
                scratch_.push_back(static_cast<std::uint32_t>(at + offset));
        } else {
            for (const Offset o : ringOffsets_)
                scratch_.push_back(static_cast<std::uint32_t>(
                    cells.IndexOf({ origin.x + o.dx, origin.y + o.dy })));
        }
        return scratch_.data();
    }
    RingWalk(size_, origin.x, origin.y, radius_, [&](CellPos cell, std::int32_t) {
        scratch_.push_back(static_cast<std::uint32_t>(cells.IndexOf(cell)));
    });
    return scratch_.data();
}

} // namespace korvane
