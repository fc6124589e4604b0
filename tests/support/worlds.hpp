#pragma once

#include "model/run_controller.hpp"
#include "model/world.hpp"
#include "options/options.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane::testing {

/// A world of the shape with no agents and the distance table filled.
std::unique_ptr<World> EmptyWorld(const WorldShape &shape = {});

/// Sets cell (x, y) to the kind (0 empties it), as a hand-built pattern; agent numbers are not
/// kept consistent, which the evaluations do not need.
void SetKind(World &world, CellPos cell, std::int32_t kind);

/// Fills every cell within `radius` grid steps of the centre (not the centre) with the kind
/// that `kindOf(cell, d)` gives.
void FillRings(World &world, CellPos centre, std::int32_t radius,
    const std::function<std::int32_t(CellPos, std::int32_t)> &kindOf);

/// Puts agent i of the kind on the cell, keeping agent record and grid in step.
void PlaceAgent(World &world, std::int32_t i, CellPos cell, std::int32_t kind);

/// Options with the given shape and exponent, the rest at their initial values.
RunOptions ImpactOptions(ImpactShape shape, std::int32_t exponent);

/// Bits of a double, for comparisons that must be exact.
std::uint64_t Bits(double value);

/// The outcome of a run (or of its first rounds): the log, every round's totals, the final grid.
struct RunOutcome
{
    std::vector<std::string> log;
    std::vector<std::string> rounds; ///< "phase round changes k1 k2 k3 k4" per round
    std::string grid; ///< a digit a cell (3025 in the window's world), x outer, y inner
    std::uint64_t draws = 0;

    friend bool operator==(const RunOutcome &, const RunOutcome &) = default;
};

/// Plays a run with a fixed seed on the evaluation path, as every program plays it
/// (`play::PlayRun`), stopping after `maxRounds` rounds in all (0: run to the end), or within
/// the first round after `maxSteps` agent steps (0: no such limit). Throws if the run fails.
RunOutcome PlayRun(const OptionSelection &options, std::uint32_t seed, EvaluationPath path,
    std::int32_t maxRounds = 0, std::int32_t maxSteps = 0);

/// The same for options beyond the option table's (the social distances, the rings): the run
/// played by the model alone (`StartRun`), with a fixed seed.
RunOutcome PlayRun(const RunOptions &options, std::uint32_t seed, EvaluationPath path,
    std::int32_t maxRounds = 0, std::int32_t maxSteps = 0);

/// 64-bit FNV-1a of a text.
std::uint64_t Fnv1a(const std::string &text);

/// A seed from which the next `UniformRandom(n)` gives r.
std::uint32_t SeedDrawing(std::int32_t n, std::int32_t r);

} // namespace korvane::testing
