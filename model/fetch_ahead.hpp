#pragma once

#include "model/cell_indices.hpp"
#include "model/ring_geometry.hpp"
#include "model/world.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Fetching ahead: starting to load the cache lines that a step will read or write, so that a
// large world's sums come from memory all at once instead of one miss after another.
//
// Everything here is inlined by force, and so must be every function on the way from a caller
// to the prefetches: a function that does nothing but prefetch counts as one without effects,
// and the compiler drops calls to it (even through a lambda).

namespace korvane {

/// Starts fetching the cache lines of [from, to], for writing if `write`.
[[gnu::always_inline]] inline void FetchLines(const void *from, const void *to, bool write)
{
    constexpr std::uintptr_t Line = 64;
    const auto last = reinterpret_cast<std::uintptr_t>(to) | (Line - 1);
    for (auto at = reinterpret_cast<std::uintptr_t>(from); at <= last; at += Line) {
        const auto *p = reinterpret_cast<const void *>(at);
        if (write)
            __builtin_prefetch(p, 1);
        else
            __builtin_prefetch(p, 0);
    }
}

/// Starts fetching the entries of the rows low..high of column x, in a world whose cells are
/// kept as `cells` keeps them: from `entries`, and from `kinds` as well unless it is null. The
/// rows are 1-based, either end possibly beyond the edges, which wrap round.
template <class Entry>
[[gnu::always_inline]] inline void FetchRows(const Entry *entries, const std::uint8_t *kinds,
    const CellIndices &cells, std::int32_t x, std::int32_t low, std::int32_t high, bool write)
{
    const std::int32_t size = cells.Size();
    if (high - low + 1 >= size) {
        low = 1;
        high = size;
    }
    // The pieces of `CellIndices::ForEachRowPiece`, written out: a call through it might not be
    // inlined.
    for (std::int32_t from = low; from <= high;) {
        const std::int32_t y = Wrap(from, size);
        const std::int32_t last = std::min(cells.PieceEnd(y), y + (high - from));
        const std::size_t first = cells.IndexOf({ x, y });
        const std::size_t end = first + static_cast<std::size_t>(last - y);
        FetchLines(&entries[first], &entries[end], write);
        if (kinds)
            FetchLines(&kinds[first], &kinds[end], write);
        from += last - y + 1;
    }
}

/// The same for the cells within `radius` of the cell.
template <class Entry>
[[gnu::always_inline]] inline void FetchNear(const Entry *entries, const std::uint8_t *kinds,
    const CellIndices &cells, CellPos cell, std::int32_t radius, bool write)
{
    // The columns of `ForEachRingColumn`, written out for the same reason.
    for (std::int32_t dx = -radius; dx <= radius; ++dx) {
        const std::int32_t reach = RingReach(radius, dx);
        FetchRows(entries, kinds, cells, Wrap(cell.x + dx, cells.Size()), cell.y - reach,
            cell.y + reach, write);
    }
}

} // namespace korvane
