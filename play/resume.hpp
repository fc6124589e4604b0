#pragma once

#include "play/run_plan.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::play {

/// A file that is not what it should be: not a summary, not a rounds table, or a row that
/// none of them writes; bad input as any other. `what()` names the file's option and the
/// problem.
class NotResumable : public BadInput
{
public:
    using BadInput::BadInput;
};

/// A file's name, for the messages, and what it holds.
struct FileText
{
    std::string name;
    std::string_view text;
};

/// How a sweep goes on from the files an earlier one left.
struct ResumePlan
{
    std::size_t summaryLength = 0; ///< the summary keeps its first bytes, up to here
    std::size_t tableLength = 0; ///< the rounds table keeps its first bytes, up to here
    /// The header of a summary that is kept, empty for a new one: a file keeps its columns,
    /// also one written before columns were added, which gets rows without them.
    std::string summaryHeader;
    std::string tableHeader; ///< the same for the rounds table
    /// Whether the rounds table kept has each run's start (round 0) before its rounds: a table
    /// written before the start was recorded goes on without it, a new one has it.
    bool tableStarts = true;
    /// The numbers of this sweep's runs that are recorded whole, sorted; they are not played.
    std::vector<std::int64_t> done;
    /// Runs of the summary dropped and played again, in file order: from the first run whose
    /// rounds the table does not hold whole, or from the first of this sweep's runs recorded
    /// `failed`, whichever comes first in the file, every run recorded.
    std::vector<std::int64_t> replayed;
    /// The first run of `replayed` if it is dropped because the table lacks its rounds, else 0.
    std::int64_t lacksRounds = 0;
    /// How many of `replayed` are recorded `failed`.
    std::size_t failed = 0;
};

/// The longest line a resume reads, its line break not counted: far above any row written.
inline constexpr std::size_t LongestLine = std::size_t { 1 } << 20;

/// Decides, from the texts of the summary and, if there is one, the rounds table, what a
/// sweep that plays `runs` (in run order) keeps of them. The sweep numbers `sweepRuns` runs from
/// 1 (0: `runs` are all of them); `runs` may be a shard's share, and a row of another shard's run
/// is part of the sweep. Rows are found by their run number, in any order. A summary keeps its
/// whole rows (a last line cut short is dropped). With a table, both keep the runs they agree on
/// from the start: a run is kept when the table holds, right after the runs before it, as many
/// rows of each phase as its summary row says it played, each line whole. The first run that
/// fails this or, with or without a table, the first of `runs` recorded `failed`, and every run
/// recorded after it, are dropped from both files and played again. Throws `BadInput` for
/// another sweep's file (a run that the sweep lacks, a run of this sweep's number with another
/// seed or other options, a table holding more than one run that the summary does not record),
/// for a run to drop that `runs` does not play (another shard's), and for a line end, a byte
/// order mark or a blank line that no sweep writes; `NotResumable` for a file that is not a
/// summary or a rounds table (or a summary that records a run twice). Empty texts are new files.
ResumePlan PlanResume(const FileText &summary, const std::optional<FileText> &table,
    std::span<const RunSpec> runs, std::int64_t sweepRuns = 0);

} // namespace korvane::play
