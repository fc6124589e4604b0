#pragma once

#include "model/numeric.hpp"
#include "model/ring_geometry.hpp"
#include "model/run_options.hpp"
#include "model/world.hpp"

namespace korvane {

/// Impact of a social distance s (a value of `KindDistance`, >= 0) under the shape, rounded to
/// double.
double DistanceImpact(ImpactShape shape, double s);

/// d to the power of the exponent (0..4), d 1..999 (the rings of a world of 2000); exact.
double RingDivisor(std::int32_t exponent, std::int32_t d);

/// The term one cell adds: (2 - g) / d^p, with a 64-bit significand.
Extended RingTerm(ImpactShape shape, std::int32_t exponent, double socialDistance, std::int32_t d);

/// Cost of switching from kind own to kind k: `Threshold` * `KindDistance[k][own]`.
double SwitchCost(const World &world, std::int32_t k, std::int32_t own);

/// How strongly cell (x, y) attracts an agent of the kind: the rings 1..`ImpactRings` (15 by
/// default), with `actorCell` (the acting agent's cell) counted as empty. The straightforward
/// evaluation.
double MoveImpact(const World &world, const RunOptions &options, CellPos actorCell, std::int32_t x,
    std::int32_t y, std::int32_t kind);

/// Support of kind k at the cell (x, y), over rings 1..`SupportRings` (17 by default), less the
/// cost of switching from the kind standing on (x, y) to k. The straightforward evaluation.
double ChangeSupport(
    const World &world, const RunOptions &options, std::int32_t x, std::int32_t y, std::int32_t k);

} // namespace korvane
