#pragma once

#include "model/random.hpp"
#include "model/world.hpp"

#include <cstdint>
#include <vector>

namespace korvane {

/// Kind of a new agent for a draw r in 0..99: the first kind whose running sum of the shares
/// exceeds r (49 % kind 1, 22 % kind 2, 20 % kind 3, 9 % kind 4 with the window's shares).
std::int32_t KindForDraw(std::int32_t r, const KindShares &shares = WorldShape {}.Shares);

/// Fills `KindDistance` from the social distances: 0 from a kind to itself and from an empty cell
/// to itself, the empty cell's distance between it and every kind, each pair's both ways. The
/// window's table gives 1 to an empty cell, 2 to a neighbouring kind, 4 to the opposite kind.
void FillKindDistance(World &world, const SocialDistances &distances = DefaultSocialDistances);

/// A chosen start: the kinds of a whole grid, as a grid file holds them.
struct Start
{
    std::int32_t size = 0; ///< cells per side, MinWorldSize..MaxWorldSize
    /// Kinds 0..4 (0 an empty cell), row y - 1 holding x = 1..size, as `KindsByRow` gives them.
    std::vector<std::uint8_t> kinds;

    /// The agents: the cells that are not empty.
    std::int32_t Population() const;
    friend bool operator==(const Start &, const Start &) = default;
};

/// Builds a fresh random population in a world of the shape: reseeds, takes the threshold,
/// empties the grid, places agents 1..Population on random empty cells, each of a kind drawn by
/// the shares, fills `KindDistance` and clears `ChangeHistory`. `KindTotals` and
/// `PrevKindTotals` are left as they were.
void DefaultValues(World &world, RandomSource &random, double threshold,
    const WorldShape &shape = {}, const SocialDistances &distances = DefaultSocialDistances);

/// Restores the start instead of drawing a population: reseeds and takes the threshold as
/// `DefaultValues` does, gives the world the start's size and population (the shares of `shape`,
/// which nothing reads then), places agent i, i = 1..Population, of the start's kind on the i-th
/// occupied cell in reading order (y = 1..size, and x = 1..size on each line), fills
/// `KindDistance` and clears `ChangeHistory`. It draws nothing: the random source stands as
/// `Reseed` left it.
void StartValues(World &world, RandomSource &random, double threshold, const Start &start,
    const WorldShape &shape = {}, const SocialDistances &distances = DefaultSocialDistances);

} // namespace korvane
