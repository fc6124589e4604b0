#pragma once

#include "model/world.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace korvane {

/// The side of the square blocks over which the block indices are taken, unless one is given.
inline constexpr std::int32_t DefaultBlockSide = 5;

/// The standard indices of segregation of a grid (docs/MODEL.md, Submodels 7.10). The block
/// indices (dissimilarity, entropy, isolation) count the agents of square blocks of B x B cells
/// from the first row and column, the last row and column of blocks holding what is left where
/// the side is not a multiple of B; empty cells count for nothing. Moran's I is taken over the
/// cells and their four neighbours on the torus. Each value is the same bits on every platform.
/// Kinds k = 1..4 at index k - 1.
struct SegregationIndices
{
    /// Dissimilarity D of kind k against all other agents, 0..1; none when the kind has no agent
    /// or all of them.
    std::array<std::optional<double>, KindCount> dissimilarity {};
    /// Multigroup entropy (information theory) index H of the four kinds, 0..1; none when fewer
    /// than two kinds have agents.
    std::optional<double> entropy;
    /// Isolation xPx of kind k: the share of kind k among the agents of a kind-k agent's block,
    /// averaged over the kind's agents, 0..1; none when the kind has no agent.
    std::array<std::optional<double>, KindCount> isolation {};
    /// Moran's I of the cells' indicator of kind k (1 where kind k stands, 0 on every other cell,
    /// empty or not); none when no cell or every cell holds kind k.
    std::array<std::optional<double>, KindCount> moran {};

    friend bool operator==(const SegregationIndices &, const SegregationIndices &) = default;
};

/// The indices of a grid of `width` x `height` cells on a torus, over blocks of `blockSide`
/// cells a side (>= 1; one at least the grid's side makes the grid one block); `kinds[y * width +
/// x]` is the kind on the cell of column x and row y (from 0), 0 for an empty cell, else 1..4.
/// At most 2^30 cells. Linear in the cells.
SegregationIndices MeasureSegregation(std::span<const std::uint8_t> kinds, std::int32_t width,
    std::int32_t height, std::int32_t blockSide = DefaultBlockSide);

/// The indices of the world's grid.
SegregationIndices MeasureSegregation(
    const World &world, std::int32_t blockSide = DefaultBlockSide);

} // namespace korvane
