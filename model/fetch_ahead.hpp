#pragma once

#include "model/ring_geometry.hpp"
#include "model/world.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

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

/// Starts fetching the entries of the rows low..high of the column that starts at index
/// `column`, in a world of `size` cells a side whose cells are numbered as `CellIndices` does:
/// from `entries`, and from `kinds` as well unless it is null. The rows are 1-based, either end
/// possibly beyond the edges, which wrap round.
template <class Entry>
[[gnu::always_inline]] inline void FetchRows(const Entry *entries, const std::uint8_t *kinds,
    std::int32_t size, std::size_t column, std::int32_t low, std::int32_t high, bool write)
{
    // The rows low..high of the column, in one or (where they wrap round) two pieces; all of
    // them if the range is as long as the column.
    if (high - low + 1 >= size) {
        low = 1;
        high = size;
    } else if (high < 1) {
        low += size;
        high += size;
    } else if (low > size) {
        low -= size;
        high -= size;
    }
    std::array<std::pair<std::int32_t, std::int32_t>, 2> pieces {};
    std::size_t count = 0;
    if (low < 1) {
        pieces[count++] = { low + size, size };
        pieces[count++] = { 1, high };
    } else if (high > size) {
        pieces[count++] = { low, size };
        pieces[count++] = { 1, high - size };
    } else {
        pieces[count++] = { low, high };
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t first = column + static_cast<std::size_t>(pieces[i].first - 1);
        const std::size_t last = column + static_cast<std::size_t>(pieces[i].second - 1);
        FetchLines(&entries[first], &entries[last], write);
        if (kinds)
            FetchLines(&kinds[first], &kinds[last], write);
    }
}

/// The same for the cells within `radius` of the cell.
template <class Entry>
[[gnu::always_inline]] inline void FetchNear(const Entry *entries, const std::uint8_t *kinds,
    std::int32_t size, CellPos cell, std::int32_t radius, bool write)
{
    // The columns of `ForEachRingColumn`, written out: a call through it might not be inlined.
    for (std::int32_t dx = -radius; dx <= radius; ++dx) {
        const std::int32_t reach = RingReach(radius, dx);
        const auto column = static_cast<std::size_t>((Wrap(cell.x + dx, size) - 1) * size);
        FetchRows(entries, kinds, size, column, cell.y - reach, cell.y + reach, write);
    }
}

} // namespace korvane
