#pragma once

#include "model/world.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvane {

/// How the kinds lie on a grid, counted over the four neighbours of each cell (grid-step distance
/// 1 on the torus, the first ring): how alike the neighbours of each kind are, how the kind holds
/// together in clusters, and how many neighbouring pairs differ.
struct PatternMeasures
{
    /// For each kind k = 1..4 (index k - 1): the neighbours of its agents that hold kind k ...
    std::array<std::int64_t, KindCount> likeNeighbours {};
    /// ... and those that hold any agent; `Like` is their ratio.
    std::array<std::int64_t, KindCount> occupiedNeighbours {};
    /// Groups of kind-k cells connected through neighbours, across the torus's edges.
    std::array<std::int64_t, KindCount> clusters {};
    /// Cells in the largest of them; 0 when the kind has none.
    std::array<std::int64_t, KindCount> largest {};
    /// Neighbouring pairs of occupied cells of different kinds, each pair counted once.
    std::int64_t unlikePairs = 0;

    /// The share of alike neighbours of kind k (1..4), pooled over its agents; none when its
    /// agents have no occupied neighbour.
    std::optional<double> Like(std::int32_t k) const;

    friend bool operator==(const PatternMeasures &, const PatternMeasures &) = default;
};

/// The measures of a grid of `width` x `height` cells on a torus; `kinds[y * width + x]` is the
/// kind on the cell of column x and row y (from 0), 0 for an empty cell, else 1..4. Linear in
/// the cells.
PatternMeasures MeasurePattern(
    std::span<const std::uint8_t> kinds, std::int32_t width, std::int32_t height);

/// The measures of the world's grid.
PatternMeasures MeasurePattern(const World &world);

/// A share as the files write it: six digits after the point, rounded to the nearest, ties to
/// even ("0.512346"); the share is `numerator / denominator`, 0 <= numerator <= denominator.
std::string SixDigitShare(std::int64_t numerator, std::int64_t denominator);

} // namespace korvane
