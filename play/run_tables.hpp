#pragma once

#include "model/measures.hpp"
#include "play/csv_table.hpp"
#include "play/play_run.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace korvane::play {

/// How one phase of a run ended, as the summary records it.
struct PhaseSummary
{
    std::int32_t rounds = 0; ///< rounds played
    std::string stop; ///< `StopReasonText`: "round limit", "no change" or "one kind"
};

/// One row of a sweep's summary: the run and how it ended.
struct SummaryRecord
{
    NumberedRun run;
    /// None for a mode without a move phase, or a run that the model did not play to its end
    /// (a failed run whose output failed after its end keeps it, and the values below).
    std::optional<PhaseSummary> move;
    std::optional<PhaseSummary> change;
    std::optional<std::array<std::int32_t, KindCount>> totals; ///< kinds 1..4
    /// The final grid's measures; none also when read from a file written without them.
    std::optional<PatternMeasures> measures;
    std::optional<std::uint64_t> gridHash;
    std::string status = "ok"; ///< "ok" or "failed: why"

    bool ok() const { return status == "ok"; }
    /// Rounds the run played in the phase, as recorded (0 for a phase it did not play).
    std::int32_t RoundsOf(Phase phase) const;
};

/// The summary row of a run's result.
SummaryRecord SummaryOf(const RunResult &result);

/// The summary's columns: run, seed, the options by keyword (captions, or a threshold's value),
/// the options beyond the window that `recordsWorld` records (size, agents and shares, the social
/// distances, the rings), when `recordsStart` start and start_hash (the
/// start file's name and its grid's `GridHash`), then move_rounds, move_stop, change_rounds,
/// change_stop, kind1..kind4, the final grid's measures (like_1..4, clusters_1..4,
/// largest_1..4, unlike_pairs), grid_hash, status. The table with all of them reads the files
/// of every table (`ForHeader`).
const CsvTable<SummaryRecord> &SummaryTable(
    const WorldColumns &recordsWorld = {}, bool recordsStart = false);

/// One round of one run.
struct RoundRecord
{
    std::int64_t run = 0;
    std::uint32_t seed = 0;
    RoundRow round;
    OptionSelection options; ///< the run's options, of which the table records the world
};

/// The rounds table's columns: run, seed, the options beyond the window that `recordsWorld`
/// records, then
/// tick, phase, round, changes, kind1..kind4 and the measures. Tables written before the tick
/// (`ForHeader`) go on without it.
const CsvTable<RoundRecord> &RoundsTable(const WorldColumns &recordsWorld = {});

/// A run's --csv columns: tick, phase, round, changes, kind1..kind4 and the measures.
const CsvTable<RoundRecord> &RunRoundsTable();

/// The columns that tell the rows of a table of rounds apart, in order (a descriptor's primary
/// key): run and tick, tick alone without run (a run's --csv); in a table written before the
/// tick, run, phase and round.
std::vector<std::string> RoundsKey(const CsvTable<RoundRecord> &table);

/// The measure columns of the tables alone (like_1..4, clusters_1..4, largest_1..4,
/// unlike_pairs), over one grid's measures.
const CsvTable<PatternMeasures> &MeasureTable();

/// The summary's header line (without the line break).
std::string SummaryHeader(const WorldColumns &recordsWorld = {});

/// A run's summary line (without the line break).
std::string SummaryRow(const RunResult &result, const WorldColumns &recordsWorld = {});

/// The rounds table's header line (without the line break).
std::string RoundsTableHeader(const WorldColumns &recordsWorld = {});

/// A run's lines in the rounds table (or a table of its columns), its start (round 0) if
/// `withStart`, then one per round in the order played, each with its line break. A table
/// written before the start was recorded goes on without it.
std::string RoundsTableRows(const RunResult &result,
    const CsvTable<RoundRecord> &table = RoundsTable(), bool withStart = true);

/// The run's --csv file: its header, then its start (round 0) and a line per round.
void WriteRoundTable(std::ostream &out, const RunRecord &record);

} // namespace korvane::play
