#pragma once

#include "model/random.hpp"
#include "model/world.hpp"

namespace korvane {

/// Kind of a new agent for a draw r in 0..99: the first kind whose running sum of the shares
/// exceeds r (49 % kind 1, 22 % kind 2, 20 % kind 3, 9 % kind 4 with the window's shares).
std::int32_t KindForDraw(std::int32_t r, const KindShares &shares = WorldShape {}.Shares);

/// Fills `KindDistance`: 0 to itself, 1 to an empty cell, 2 to a neighbouring kind, 4 to the
/// opposite kind (1 and 4, 2 and 3).
void FillKindDistance(World &world);

/// Builds a fresh random population in a world of the shape: reseeds, takes the threshold,
/// empties the grid, places agents 1..Population on random empty cells, each of a kind drawn by
/// the shares, fills `KindDistance` and clears `ChangeHistory`. `KindTotals` and
/// `PrevKindTotals` are left as they were.
void DefaultValues(
    World &world, RandomSource &random, double threshold, const WorldShape &shape = {});

} // namespace korvane
