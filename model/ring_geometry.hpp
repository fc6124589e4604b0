#pragma once

// The rings around a cell, defined once for everything that looks at a neighbourhood: the impact
// and the support (rings 1..R summed), the move search (rings 1..R scanned), the sums kept up to
// date as cells change (the cells whose rings hold a changed cell) and the pattern measures (ring
// 1, the four neighbours).
//
// A cell lies on ring d of a centre when its offsets from the centre along the two axes, taken
// before wrapping round the torus, add up to d in absolute value: the rings are diamonds. On a
// torus of at least 2 R + 1 cells a side the rings 1..R of a cell are all distinct and miss the
// cell itself.

#include "model/world.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace korvane {

/// A cell's position relative to a centre, before wrapping.
struct Offset
{
    std::int32_t dx = 0;
    std::int32_t dy = 0;

    friend constexpr bool operator==(Offset, Offset) = default;
};

/// The ring that a cell at the offset lies on: 0 for the centre itself.
constexpr std::int32_t RingOf(std::int32_t dx, std::int32_t dy)
{
    return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
}

constexpr std::int32_t RingOf(Offset o) { return RingOf(o.dx, o.dy); }

/// Cells in rings 1..r: 2 r (r + 1); ring d alone holds 4 d.
constexpr std::int32_t RingCellCount(std::int32_t r) { return 2 * r * (r + 1); }

/// How far the rings 1..r reach up and down in the column dx away from the centre's: the cells of
/// that column within them have |dy| <= RingReach(r, dx); negative where the column lies beyond
/// them.
constexpr std::int32_t RingReach(std::int32_t r, std::int32_t dx)
{
    return r - (dx < 0 ? -dx : dx);
}

/// The smallest side of a torus on which the rings 1..r of every cell are distinct and miss the
/// cell: 2 r + 1.
constexpr std::int32_t SmallestSideFor(std::int32_t r) { return 2 * r + 1; }

/// Calls visit(Offset, d) for the cells of rings 1..r in walk order: ring by ring, each ring as
/// four runs of d cells, the first starting d cells to the left of the centre (smaller x) and
/// stepping by (+1, +1), then from d below (larger y) by (+1, -1), from d to the right by (-1, -1)
/// and from d above by (-1, +1); each run stops one cell short of the start of the next.
template <class Visit> constexpr void ForEachRingOffset(std::int32_t r, Visit &&visit)
{
    for (std::int32_t d = 1; d <= r; ++d) {
        for (std::int32_t t = 0; t < d; ++t)
            visit(Offset { -d + t, t }, d);
        for (std::int32_t t = 0; t < d; ++t)
            visit(Offset { t, d - t }, d);
        for (std::int32_t t = 0; t < d; ++t)
            visit(Offset { d - t, -t }, d);
        for (std::int32_t t = 0; t < d; ++t)
            visit(Offset { -t, -d + t }, d);
    }
}

/// Calls visit(CellPos, d) for the cells of rings 1..r around (x, y) on a torus of the size, in
/// walk order (`ForEachRingOffset`), each coordinate wrapped. The size must be at least
/// `SmallestSideFor(r)`.
template <class Visit>
void RingWalk(std::int32_t size, std::int32_t x, std::int32_t y, std::int32_t r, Visit &&visit)
{
    ForEachRingOffset(r, [&](Offset o, std::int32_t d) {
        visit(CellPos { Wrap(x + o.dx, size), Wrap(y + o.dy, size) }, d);
    });
}

struct RingStep
{
    CellPos cell;
    std::int32_t d = 0; ///< ring radius
};

/// The cells of `RingWalk` as a list.
inline std::vector<RingStep> RingCells(
    std::int32_t size, std::int32_t x, std::int32_t y, std::int32_t r)
{
    std::vector<RingStep> cells;
    cells.reserve(static_cast<std::size_t>(RingCellCount(r)));
    RingWalk(size, x, y, r, [&](CellPos cell, std::int32_t d) { cells.push_back({ cell, d }); });
    return cells;
}

/// Calls visit(dx, reach) for each column of the cells within r of a centre, the centre's own
/// among them, from dx = -r to r: the cells of column dx are those with |dy| <= reach.
template <class Visit> constexpr void ForEachRingColumn(std::int32_t r, Visit &&visit)
{
    for (std::int32_t dx = -r; dx <= r; ++dx)
        visit(dx, RingReach(r, dx));
}

/// The offset from coordinate a to b along one axis of a torus of the size, the shortest way
/// round: -(size / 2)..size / 2 (at an even size, +size / 2 for the two ways of equal length).
constexpr std::int32_t TorusOffset(std::int32_t a, std::int32_t b, std::int32_t size)
{
    const std::int32_t delta = b - a;
    return delta > size / 2 ? delta - size : delta < -(size / 2) ? delta + size : delta;
}

/// The ring of `a` that `b` lies on, the shortest way round a torus of the size.
constexpr std::int32_t TorusRing(CellPos a, CellPos b, std::int32_t size)
{
    return RingOf(TorusOffset(a.x, b.x, size), TorusOffset(a.y, b.y, size));
}

/// Ring 1 in walk order: the four neighbours of a cell.
inline constexpr std::array<Offset, 4> Neighbours { { { -1, 0 }, { 0, 1 }, { 1, 0 }, { 0, -1 } } };

/// The two neighbours ahead of a cell, to the right and below: every pair of neighbours on the
/// grid is a cell and one of these, once. The other two neighbours are their opposites.
inline constexpr std::array<Offset, 2> ForwardNeighbours { { { 1, 0 }, { 0, 1 } } };

} // namespace korvane
