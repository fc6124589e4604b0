#pragma once

#include "batch/file_lock.hpp"
#include "batch/play_run.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace korvane::batch {

/// The summary's header line (without the line break).
std::string SummaryHeader();

/// A run's summary row (without the line break).
std::string SummaryRow(const RunResult &result);

/// The key a summary row is recognised by when a sweep is resumed: seed and the six captions.
std::string RunKey(const OptionSelection &selection, std::uint32_t seed);

/// The rounds table's header line (without the line break).
std::string RoundsTableHeader();

/// A run's rows in the rounds table, one per round in the order played, each with its line
/// break.
std::string RoundsTableRows(const RunResult &result);

/// A whole row of a summary.
struct RecordedRow
{
    std::int64_t number = 0; ///< the run number in its first field
    std::string key; ///< `RunKey` of its seed and captions
    std::size_t offset = 0; ///< where the row starts in the text
    bool ok = true; ///< its status is ok; a failed run may have played no round
};

/// The runs a summary's text records.
struct RecordedRuns
{
    std::vector<RecordedRow> rows; ///< in file order
    /// The length of the text up to its last line break: a last line without one (a row cut
    /// short when a sweep was killed) is not a row.
    std::size_t completeLength = 0;
};

/// Reads a summary's text; throws std::runtime_error naming the problem if it is not a summary.
RecordedRuns ReadSummary(const std::string &text);

/// The rows of one run in a rounds table.
struct RecordedRounds
{
    std::int64_t number = 0;
    std::uint32_t seed = 0;
    std::size_t offset = 0; ///< where its first row starts in the text
};

/// The runs a rounds table's text holds rows of.
struct RecordedTable
{
    std::vector<RecordedRounds> runs; ///< in file order, one entry per stretch of rows of a run
    std::size_t completeLength = 0; ///< as in `RecordedRuns`
};

/// Reads a rounds table's text; throws std::runtime_error naming the problem if it is not one.
RecordedTable ReadRoundsTable(const std::string &text);

/// Where a sweep's rows go: the summary (a file that is resumed if it exists, or standard
/// output) and, if asked for, the rounds table. Both files are locked for as long as the object
/// lives, so that a second sweep cannot write them at the same time. A run's table rows are
/// written whole and then its summary row, each flushed at once: a sweep killed at any moment
/// leaves whole rows and at most one row cut short, and the summary row is the mark that the
/// run's rounds are all in the table.
class SummaryFile
{
public:
    /// Rows to standard output, after the header.
    SummaryFile();
    /// Opens and locks the summary at the path, and the rounds table if `tablePath` is not
    /// empty, for a sweep of `runs` (in run order). An existing summary loses a row cut short
    /// and keeps the rest; with a table, both keep the runs they agree on from the start and
    /// lose the rest (the run a killed sweep was writing), so that the sweep goes on from there.
    /// New or empty files start with their header. Nothing is changed when it throws:
    /// `BadInput` if a file holds a run of this sweep's number with another seed or other
    /// options (another sweep's file), `LockHeld` if another sweep holds a file's lock, else
    /// std::runtime_error ("--summary: ...") if a file is not what it should be or cannot be
    /// written.
    SummaryFile(const std::string &path, const std::vector<RunSpec> &runs,
        const std::string &tablePath = {});
    SummaryFile(const SummaryFile &) = delete;
    SummaryFile &operator=(const SummaryFile &) = delete;
    ~SummaryFile();

    /// Whether the summary already holds the row of the run (one of the sweep's).
    bool Holds(const RunSpec &run) const;
    /// How many whole summary rows were dropped because the rounds table lacked their rounds.
    std::size_t Dropped() const { return dropped_; }
    /// Appends the result's rows (table, then summary) and flushes them.
    void Write(const RunResult &result);
    /// Closes the files; throws std::runtime_error if any row could not be written.
    void Close();

private:
    std::unique_ptr<LockedFile> summary_; ///< none: standard output
    std::unique_ptr<LockedFile> table_;
    bool failed_ = false;
    std::size_t dropped_ = 0;
    std::vector<std::int64_t> held_; ///< the numbers of this sweep's runs recorded, sorted
};

} // namespace korvane::batch
