#pragma once

#include "model/numeric.hpp"
#include "model/run_options.hpp"
#include "model/world.hpp"

#include <vector>

namespace korvane {

inline constexpr std::int32_t ImpactRadius = 15; ///< rings summed by `MoveImpact` (480 cells)
inline constexpr std::int32_t SupportRadius = 17; ///< rings summed by `ChangeSupport` (612 cells)

/// Cells in rings 1..r: 2 r (r + 1).
constexpr std::int32_t RingCellCount(std::int32_t r) { return 2 * r * (r + 1); }

/// Impact of a social distance s (0, 1, 2 or 4) under the shape, rounded to double.
double DistanceImpact(ImpactShape shape, double s);

/// d to the power of the exponent (0..4), d 1..17; exact.
double RingDivisor(std::int32_t exponent, std::int32_t d);

/// The term one cell adds: (2 - g) / d^p, with a 64-bit significand.
Extended RingTerm(ImpactShape shape, std::int32_t exponent, double socialDistance, std::int32_t d);

/// Calls visit(CellPos, d) for the cells of rings 1..r around (x, y) on a torus of the size:
/// ring by ring, each ring as four runs of d cells starting d cells to the left of the centre,
/// then below, right, above. With r at most 17 and the size at least 35, no cell is met twice.
template <class Visit>
void RingWalk(std::int32_t size, std::int32_t x, std::int32_t y, std::int32_t r, Visit &&visit)
{
    for (std::int32_t d = 1; d <= r; ++d) {
        for (std::int32_t t = 0; t < d; ++t)
            visit(CellPos { Wrap(x - d + t, size), Wrap(y + t, size) }, d);
        for (std::int32_t t = 0; t < d; ++t)
            visit(CellPos { Wrap(x + t, size), Wrap(y + d - t, size) }, d);
        for (std::int32_t t = 0; t < d; ++t)
            visit(CellPos { Wrap(x + d - t, size), Wrap(y - t, size) }, d);
        for (std::int32_t t = 0; t < d; ++t)
            visit(CellPos { Wrap(x - t, size), Wrap(y - d + t, size) }, d);
    }
}

struct RingStep
{
    CellPos cell;
    std::int32_t d = 0; ///< ring radius
};

/// The cells of `RingWalk` as a list.
std::vector<RingStep> RingCells(std::int32_t size, std::int32_t x, std::int32_t y, std::int32_t r);

/// Cost of switching from kind own to kind k: `Threshold` * `KindDistance[k][own]`.
double SwitchCost(const World &world, std::int32_t k, std::int32_t own);

/// How strongly cell (x, y) attracts an agent of the kind: the rings 1..15, with `actorCell`
/// (the acting agent's cell) counted as empty. The straightforward evaluation.
double MoveImpact(const World &world, const RunOptions &options, CellPos actorCell, std::int32_t x,
    std::int32_t y, std::int32_t kind);

/// Support of kind k at the cell (x, y), over rings 1..17, less the cost of switching from the
/// kind standing on (x, y) to k. The straightforward evaluation.
double ChangeSupport(
    const World &world, const RunOptions &options, std::int32_t x, std::int32_t y, std::int32_t k);

} // namespace korvane
