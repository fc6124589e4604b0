#pragma once

#include "model/ring_geometry.hpp"
#include "model/world.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace korvane {

/// The cells of a square torus numbered column after column (index 0 is (1, 1), index 1 is
/// (1, 2)), and the columns and runs of indices that hold the cells near a cell. All inline: the
/// sums' loops run through these.
class CellIndices
{
public:
    explicit CellIndices(std::int32_t size = GridSize)
        : size_(size)
    {
    }

    /// Cells per side.
    std::int32_t Size() const { return size_; }
    std::size_t Count() const { return static_cast<std::size_t>(size_ * size_); }

    std::size_t IndexOf(CellPos p) const
    {
        return static_cast<std::size_t>((p.x - 1) * size_ + (p.y - 1));
    }
    CellPos PosOf(std::size_t idx) const
    {
        const auto i = static_cast<std::int32_t>(idx);
        return { i / size_ + 1, i % size_ + 1 };
    }

    /// The ring of `a` that `b` lies on, the shortest way round.
    std::int32_t TorusDistance(CellPos a, CellPos b) const { return TorusRing(a, b, size_); }

    /// Calls visit(first, across, reach) for each column within `radius` of the cell, from the
    /// left: the index of the column's first cell, how far the column lies from the cell's, and
    /// how far the neighbourhood reaches up and down in it (`RingReach`).
    template <class Visit>
    void ForEachColumn(CellPos cell, std::int32_t radius, Visit &&visit) const
    {
        ForEachRingColumn(radius, [&](std::int32_t dx, std::int32_t reach) {
            const std::int32_t x = Wrap(cell.x + dx, size_);
            visit(static_cast<std::size_t>((x - 1) * size_), std::abs(dx), reach);
        });
    }

    /// Calls visit(index, d) for each cell within `radius` of the cell (d >= 1), column by
    /// column.
    template <class Visit>
    void ForEachNearCell(CellPos cell, std::int32_t radius, Visit &&visit) const
    {
        ForEachColumn(
            cell, radius, [&](std::size_t column, std::int32_t across, std::int32_t reach) {
                for (std::int32_t dy = -reach; dy <= reach; ++dy) {
                    const std::int32_t d = RingOf(across, dy);
                    if (d > 0)
                        visit(column + static_cast<std::size_t>(Wrap(cell.y + dy, size_) - 1), d);
                }
            });
    }

    /// Calls run(first, last) for each run of cell indices (inclusive, within one column) that
    /// together hold the cells within `radius` of the cell, the cell itself included.
    template <class Run> void ForEachColumnRun(CellPos cell, std::int32_t radius, Run &&run) const
    {
        ForEachColumn(cell, radius, [&](std::size_t column, std::int32_t, std::int32_t reach) {
            const std::int32_t low = cell.y - reach;
            const std::int32_t high = cell.y + reach;
            const auto at = [&](std::int32_t y) {
                return column + static_cast<std::size_t>(y - 1);
            };
            if (low < 1) {
                run(at(low + size_), at(size_));
                run(at(1), at(high));
            } else if (high > size_) {
                run(at(low), at(size_));
                run(at(1), at(high - size_));
            } else {
                run(at(low), at(high));
            }
        });
    }

private:
    std::int32_t size_;
};

} // namespace korvane
