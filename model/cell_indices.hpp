#pragma once

#include "model/ring_geometry.hpp"
#include "model/world.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace korvane {

/// Where each cell of a square torus is kept in the arrays of the fast evaluation, and the pieces
/// of those arrays that hold the cells near a cell. All inline: the sums' loops run through these.
///
/// In a small world the cells are numbered column after column (index 0 is (1, 1), index 1 is
/// (1, 2)), which is also the order of the whole-grid scan. A large world is cut into tiles of
/// `tileSide` x `tileSide` cells, numbered tile after tile (the tiles column after column), the
/// cells of a tile column after column: the cells near a cell then lie in a few tiles, each a few
/// pages of memory, instead of one stretch of memory in every column they reach. Tiles at the
/// right and lower edges reach past the world; their spare indices hold no cell. Either way a
/// run of rows of one column within one tile (or of the whole column, without tiles) lies at
/// consecutive indices: a piece.
class CellIndices
{
public:
    /// The cells numbered column after column.
    explicit CellIndices(std::int32_t size = GridSize)
        : CellIndices(size, 0)
    {
    }

    /// The cells in tiles of `tileSide` x `tileSide` (a power of two), or column after column
    /// for 0.
    CellIndices(std::int32_t size, std::int32_t tileSide)
        : size_(size)
        , tile_(tileSide)
        , column_(static_cast<std::size_t>(size + 1))
        , row_(static_cast<std::size_t>(size + 1))
        , pieceEnd_(static_cast<std::size_t>(size + 1))
    {
        const std::int32_t tile = tileSide > 0 ? tileSide : 1;
        tilesDown_ = tileSide > 0 ? (size + tile - 1) / tile : 1;
        const std::int32_t height = tileSide > 0 ? tile : size; // rows of a tile
        const std::size_t tileCells =
            static_cast<std::size_t>(tileSide > 0 ? tile : 1) * static_cast<std::size_t>(height);
        for (std::int32_t x = 1; x <= size; ++x) {
            const auto tx = static_cast<std::size_t>((x - 1) / tile);
            const auto ox = static_cast<std::size_t>((x - 1) % tile);
            column_[static_cast<std::size_t>(x)] =
                tx * static_cast<std::size_t>(tilesDown_) * tileCells
                + ox * static_cast<std::size_t>(height);
        }
        for (std::int32_t y = 1; y <= size; ++y) {
            const auto ty = static_cast<std::size_t>((y - 1) / height);
            const auto oy = static_cast<std::size_t>((y - 1) % height);
            row_[static_cast<std::size_t>(y)] = ty * tileCells + oy;
            pieceEnd_[static_cast<std::size_t>(y)] =
                std::min(size, static_cast<std::int32_t>(ty + 1) * height);
        }
        const std::size_t tilesAcross =
            tileSide > 0 ? static_cast<std::size_t>(tilesDown_) : static_cast<std::size_t>(size);
        count_ = tilesAcross * static_cast<std::size_t>(tilesDown_) * tileCells;
    }

    /// Cells per side.
    std::int32_t Size() const { return size_; }
    /// The side of a tile, 0 without tiles.
    std::int32_t TileSide() const { return tile_; }
    /// Indices in use: the cells and, with tiles, the spare indices of the edge tiles.
    std::size_t Count() const { return count_; }

    std::size_t IndexOf(CellPos p) const { return ColumnPart(p.x) + RowPart(p.y); }
    /// The two parts of `IndexOf`, one of the column and one of the row: the index of (x, y) is
    /// `ColumnPart(x) + RowPart(y)`.
    std::size_t ColumnPart(std::int32_t x) const { return column_[static_cast<std::size_t>(x)]; }
    std::size_t RowPart(std::int32_t y) const { return row_[static_cast<std::size_t>(y)]; }
    /// The cell at the index; beyond the world (a coordinate above `Size`) for a spare index.
    CellPos PosOf(std::size_t idx) const
    {
        const auto i = static_cast<std::int32_t>(idx);
        if (tile_ == 0)
            return { i / size_ + 1, i % size_ + 1 };
        const std::int32_t tileCells = tile_ * tile_;
        const std::int32_t tile = i / tileCells;
        const std::int32_t within = i % tileCells;
        return { tile / tilesDown_ * tile_ + within / tile_ + 1,
            tile % tilesDown_ * tile_ + within % tile_ + 1 };
    }
    /// Whether the index holds a cell of the world.
    bool IsCell(std::size_t idx) const
    {
        const CellPos p = PosOf(idx);
        return p.x <= size_ && p.y <= size_;
    }
    /// The position of the index's cell in the whole-grid scan (x outer, y inner), from 0.
    std::size_t ScanKey(std::size_t idx) const
    {
        if (tile_ == 0)
            return idx;
        const CellPos p = PosOf(idx);
        return static_cast<std::size_t>(p.x - 1) * static_cast<std::size_t>(size_)
            + static_cast<std::size_t>(p.y - 1);
    }

    /// The ring of `a` that `b` lies on, the shortest way round.
    std::int32_t TorusDistance(CellPos a, CellPos b) const { return TorusRing(a, b, size_); }

    /// The last row of the piece that row y of any column begins: the last row of its tile (or of
    /// the column, without tiles).
    std::int32_t PieceEnd(std::int32_t y) const { return pieceEnd_[static_cast<std::size_t>(y)]; }

    /// Calls visit(first, count, y) for the pieces that hold the rows low..high of column x, in
    /// order from `low`: the index of the piece's first cell, its cells, and the row of its first
    /// cell as counted from `low` on, without wrapping (so that its offset from any row is
    /// plain). The rows may reach beyond either edge by less than a side; more than a side of
    /// them meet some rows twice.
    template <class Visit>
    void ForEachRowPiece(std::int32_t x, std::int32_t low, std::int32_t high, Visit &&visit) const
    {
        const std::size_t column = column_[static_cast<std::size_t>(x)];
        if (tile_ == 0 && high - low < size_) {
            // A column is one piece: the rows, in two pieces where they wrap round.
            const auto at = [&](std::int32_t y) {
                return column + static_cast<std::size_t>(y - 1);
            };
            if (low < 1) {
                visit(at(low + size_), 1 - low, low);
                visit(at(1), high, 1);
            } else if (high > size_) {
                visit(at(low), size_ - low + 1, low);
                visit(at(1), high - size_, size_ + 1);
            } else {
                visit(at(low), high - low + 1, low);
            }
            return;
        }
        for (std::int32_t from = low; from <= high;) {
            const std::int32_t y = Wrap(from, size_);
            const std::int32_t last = std::min(PieceEnd(y), y + (high - from));
            visit(column + row_[static_cast<std::size_t>(y)], last - y + 1, from);
            from += last - y + 1;
        }
    }

    /// Calls visit(first, count, across, dy) for each piece of the cells within `radius` of the
    /// cell, the cell itself included, column by column from the left: the index of the piece's
    /// first cell, its cells, how far its column lies from the cell's, and the row offset of its
    /// first cell from the cell's (the others following at dy + 1, dy + 2, ...).
    template <class Visit> void ForEachPiece(CellPos cell, std::int32_t radius, Visit &&visit) const
    {
        ForEachRingColumn(radius, [&](std::int32_t dx, std::int32_t reach) {
            ForEachRowPiece(Wrap(cell.x + dx, size_), cell.y - reach, cell.y + reach,
                [&](std::size_t first, std::int32_t count, std::int32_t y) {
                    visit(first, count, std::abs(dx), y - cell.y);
                });
        });
    }

    /// Calls visit(index, d) for each cell within `radius` of the cell (d >= 1), column by
    /// column.
    template <class Visit>
    void ForEachNearCell(CellPos cell, std::int32_t radius, Visit &&visit) const
    {
        ForEachPiece(cell, radius,
            [&](std::size_t first, std::int32_t count, std::int32_t across, std::int32_t dy) {
                for (std::int32_t i = 0; i < count; ++i) {
                    const std::int32_t d = RingOf(across, dy + i);
                    if (d > 0)
                        visit(first + static_cast<std::size_t>(i), d);
                }
            });
    }

    /// Calls run(first, last) for each run of indices (inclusive, one piece) that together hold
    /// the cells within `radius` of the cell, the cell itself included.
    template <class Run> void ForEachColumnRun(CellPos cell, std::int32_t radius, Run &&run) const
    {
        ForEachPiece(
            cell, radius, [&](std::size_t first, std::int32_t count, std::int32_t, std::int32_t) {
                run(first, first + static_cast<std::size_t>(count) - 1);
            });
    }

private:
    std::int32_t size_;
    std::int32_t tile_;
    std::int32_t tilesDown_ = 1;
    std::size_t count_ = 0;
    /// IndexOf((x, y)) = column_[x] + row_[y].
    std::vector<std::size_t> column_;
    std::vector<std::size_t> row_;
    std::vector<std::int32_t> pieceEnd_;
};

} // namespace korvane
