#pragma once

#include "model/random.hpp"
#include "model/world.hpp"

namespace korvane {

/// Kind of a new agent for a draw r in 0..99: 49 % kind 1, 22 % kind 2, 20 % kind 3, 9 % kind 4.
std::int32_t KindForDraw(std::int32_t r);

/// Fills `KindDistance`: 0 to itself, 1 to an empty cell, 2 to a neighbouring kind, 4 to the
/// opposite kind (1 and 4, 2 and 3).
void FillKindDistance(World &world);

/// Builds a fresh random population: reseeds, takes the threshold, empties the grid, places
/// agents 1..2500 on random empty cells, fills `KindDistance` and clears `ChangeHistory`.
/// `KindTotals` and `PrevKindTotals` are left as they were.
void DefaultValues(World &world, RandomSource &random, double threshold);

} // namespace korvane
