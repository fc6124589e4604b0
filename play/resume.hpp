#pragma once

#include "play/line_reader.hpp"
#include "play/sweep_runs.hpp"

#include <cstdint>
#include <functional>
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

/// A summary that records a run that the sweep does not have under that number: another sweep's,
/// unless the sweep grew and numbers its runs otherwise (`PlannedRuns::NumberAs`).
class AnotherSweep : public BadInput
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

/// Run numbers of a sweep, 1..`count`, one bit each: a set that takes the same memory however
/// many it holds, at most `MaxRuns` bits a few times over.
class RunSet
{
public:
    explicit RunSet(std::int64_t count = 0);

    /// Adds the number, 1..count; false if it was in the set already.
    bool Add(std::int64_t number);
    /// Whether the set holds the number; false for one out of range.
    bool Contains(std::int64_t number) const;
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    /// The numbers, in increasing order.
    std::vector<std::int64_t> Numbers() const;

private:
    std::int64_t count_;
    std::vector<std::uint64_t> bits_;
    std::size_t size_ = 0;
};

/// The runs of a sweep as a resume looks them up, by number, one at a time: never expanded whole.
struct SweepRuns
{
    std::int64_t count = 0; ///< the sweep numbers its runs (every shard's) 1..count at most
    /// This command's run of the number, nothing for another shard's or for none.
    std::function<std::optional<NumberedRun>(std::int64_t number)> run;
    /// The run of the number of any shard, nothing for none; if it is given, every row is
    /// checked against the sweep, else only those of this command's runs.
    std::function<std::optional<NumberedRun>(std::int64_t number)> any {};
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
    /// The numbers of this command's runs that are recorded whole; they are not played.
    RunSet done;
    /// Runs of the summary dropped and played again, in file order: from the first of this
    /// command's runs recorded `failed`, every run recorded.
    std::vector<std::int64_t> replayed;
    /// Runs whose summary rows are kept (among `done`) and whose rounds are played again, in file
    /// order: from the first run, before any dropped, whose rounds the table does not hold whole
    /// or holds otherwise than its summary row says, every ok run recorded up to those dropped.
    std::vector<std::int64_t> roundsOnly;
    /// The first run of `roundsOnly` or, if none is ok, the first run from which the table is
    /// cut because it lacks its rounds or disagrees with its summary row; else 0.
    std::int64_t lacksRounds = 0;
    /// If the table holds that run's rounds whole but their last row disagrees with its summary
    /// row: the first field that differs and its two values ("unlike_pairs 1280 in the summary,
    /// 1090 in the rounds table"); else empty.
    std::string disagreement;
    /// How many of `replayed` are recorded `failed`.
    std::size_t failed = 0;
    /// Whether the table loses whole rows (a last line cut short aside): rounds that a run
    /// recorded whole may have, which only the table's own sweep may drop.
    bool cutsTable = false;
    /// Of them, the first run that the summary records, whose rounds the table holds otherwise
    /// than its summary row says; 0 if none.
    std::int64_t droppedRounds = 0;
};

/// Decides, from the summary read line by line and, if there is one, the rounds table, what a
/// sweep whose runs are `runs` keeps of them, reading each once in bounded memory (the runs to
/// play again aside) and refusing at the first row that tells. `runs` may be a shard's share,
/// and a row of another shard's run is part of the sweep. Rows are found by their run number,
/// in any order. A summary keeps its whole rows (a last line cut short is dropped). With a
/// table, it keeps the runs both agree on from the start: a run agrees when the table holds,
/// right after the runs before it, as many rows of each phase as its summary row says it
/// played, each line whole, the last of them with the totals and measures that the summary row
/// records (the fields both files have). From the first run that fails this, the table is cut
/// and the runs keep their summary rows and are played again for their rounds (`roundsOnly`).
/// With or without a table, the first of `runs` recorded `failed`, and every run recorded after
/// it, are dropped from both files and played again (`replayed`). Throws `AnotherSweep` for a
/// summary that records a run that the sweep lacks or a run of this sweep's number with another
/// seed or other options; `BadInput` for another sweep's table (a run with another seed, or more
/// than one run that the summary does not record), for a run to drop that `runs` does not play
/// (another shard's), for a line end, a byte order mark, a blank line or a line longer than
/// `LongestLine` that no sweep writes; `NotResumable` (bad input too) for a file that is not a
/// summary or a rounds table (or a summary that records a run twice). The names are the files' as
/// the messages give them; empty files are new ones.
ResumePlan PlanResume(LineReader &summary, const std::string &summaryName, LineReader *table,
    const std::string &tableName, const SweepRuns &runs);

/// The same over texts, for the runs `runs` (in run order) of a sweep that numbers `sweepRuns`
/// runs from 1 (0: `runs` are all of them).
ResumePlan PlanResume(const FileText &summary, const std::optional<FileText> &table,
    std::span<const NumberedRun> runs, std::int64_t sweepRuns = 0);

/// This command's runs, as a resume looks them up: `runs` (in run order) of a sweep of
/// `sweepRuns` runs (0: `runs` are all of them).
SweepRuns RunsOf(std::span<const NumberedRun> runs, std::int64_t sweepRuns = 0);

} // namespace korvane::play
