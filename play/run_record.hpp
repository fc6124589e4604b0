#pragma once

#include "model/init.hpp"
#include "model/measures.hpp"
#include "model/round_state.hpp"
#include "options/options.hpp"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::play {

/// What one round left behind, for the per-round tables; round 0 is a run's start.
struct RoundRow
{
    Phase phase = Phase::MovePhase;
    std::int32_t round = 0; ///< from 1 in each phase; 0 for the start, before the first round
    std::int32_t changes = 0;
    std::array<std::int32_t, KindCount + 1> totals {};
    PatternMeasures measures; ///< of the grid after the round
    /// Rounds of the run up to and with this one, counted on across its phases: 0 for the start,
    /// then 1, 2, ... (the time axis, as NetLogo's ticks).
    std::int32_t tick = 0;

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
    /// The start (round 0 of the first phase, once it has begun), then every round played.
    std::vector<RoundRow> rounds;
    std::vector<PhaseRecord> phases;

    /// Records the start of the run: round 0 of its first phase, with no changes and the
    /// totals and measures of the world before the first round (`RunSetup::phaseBegun` of the
    /// first phase).
    void AddStart(const RoundState &state, const World &world);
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

/// The same over a start's kinds: the hash of the world that restores it.
std::uint64_t GridHash(const Start &start);

/// Most bytes a grid file holds: MaxWorldSize lines of MaxWorldSize digits, each with "\r\n".
inline constexpr std::size_t MaxGridFileBytes =
    static_cast<std::size_t>(MaxWorldSize) * (MaxWorldSize + 2);

/// The start that the text of a grid file holds, as `WriteGrid` writes it: N lines of N digits
/// 0..4, N in MinWorldSize..MaxWorldSize, with an empty cell and an agent; a line break may end
/// the last line, and "\r\n" stands for one. Throws `BadInput` in one line, "NAME: line L,
/// column C: why", at the first fault; it never looks further into a line than the cells that
/// the first line allows, so a text cut after MaxGridFileBytes + 1 bytes has its fault in it.
Start ReadGrid(std::string_view text, std::string_view name);

/// Reads the grid file at the path (`ReadGrid`), at most MaxGridFileBytes + 1 bytes of it, by
/// the rule of every input (`InputFile`: a folder or a FIFO that nothing writes to refused at
/// once); throws `BadInput` ("PATH: cannot open it: why") for a file that cannot be read.
Start ReadGridFile(const std::string &path);

/// A hash as 16 lowercase hex digits.
std::string HexHash(std::uint64_t hash);

} // namespace korvane::play
