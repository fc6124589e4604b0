#pragma once

#include "model/measures.hpp"
#include "model/round_state.hpp"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace korvane::batch {

/// What one round left behind, for the per-round tables.
struct RoundRow
{
    Phase phase = Phase::MovePhase;
    std::int32_t round = 0;
    std::int32_t changes = 0;
    std::array<std::int32_t, KindCount + 1> totals {};
    PatternMeasures measures; ///< of the grid after the round

    friend bool operator==(const RoundRow &, const RoundRow &) = default;
};

/// How a phase ended.
struct PhaseRecord
{
    Phase phase = Phase::MovePhase;
    std::int32_t rounds = 0;
    StopReasons reasons;
};

/// Everything a batch run reports besides its log.
struct RunRecord
{
    std::vector<RoundRow> rounds;
    std::vector<PhaseRecord> phases;

    /// Records a finished round (pass as `RunSetup::roundFinished`).
    void Add(const RoundState &state, const World &world);
};

/// "move" or "change".
std::string_view PhaseName(Phase phase);

/// The first stop rule that ended the phase: "round limit", "no change" or "one kind".
std::string_view StopReasonText(const StopReasons &reasons);

/// The grid as Size lines of Size digits, line y holding the kinds of x = 1..Size.
void WriteGrid(std::ostream &out, const World &world);

/// 64-bit FNV-1a over `KindAt(x, y)` as bytes, x = 1..55 outer, y = 1..55 inner.
std::uint64_t GridHash(const World &world);

/// A hash as 16 lowercase hex digits.
std::string HexHash(std::uint64_t hash);

} // namespace korvane::batch
