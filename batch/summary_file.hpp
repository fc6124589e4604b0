#pragma once

#include "batch/locked_file.hpp"
#include "play/play_run.hpp"
#include "play/resume.hpp"
#include "play/run_tables.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::batch {

/// Where a sweep's rows go: the summary (a file that is resumed if it exists, or standard
/// output) and, if asked for, the rounds table. Both files are locked for as long as the object
/// lives, so that a second sweep cannot write them at the same time. A run's table rows are
/// written whole and then its summary row: a sweep stopped at any moment leaves whole rows and
/// at most one row cut short, and the summary row is the mark that the run's rounds are all in
/// the table.
class SummaryFile
{
public:
    /// Rows to standard output, after the header; with the world's columns if `recordsWorld`,
    /// the start's if `recordsStart`.
    explicit SummaryFile(bool recordsWorld = false, bool recordsStart = false);
    /// Opens and locks the summary at the path, and the rounds table if `tablePath` is not
    /// empty, for a sweep that plays `runs` (in run order) of its `sweepRuns` (0: all of them),
    /// and cuts them as `PlanResume` decides. New or empty files start with their header.
    /// Nothing is changed when it throws, and no file is left that was not there: `BadInput`
    /// for another sweep's file, a file that is not a regular one or a line too long, `LockHeld`
    /// if another sweep holds a file's lock, `play::NotResumable` for a file that is not what it
    /// should be, else std::runtime_error ("--summary: ...") if a file cannot be opened, read
    /// or cut. New files get the world's columns if `recordsWorld` (`RecordsWorld` of the
    /// sweep), the start's if `recordsStart`.
    SummaryFile(const std::string &path, const std::vector<play::RunSpec> &runs,
        const std::string &tablePath = {}, bool recordsWorld = false, bool recordsStart = false,
        std::int64_t sweepRuns = 0);
    SummaryFile(const SummaryFile &) = delete;
    SummaryFile &operator=(const SummaryFile &) = delete;
    ~SummaryFile();

    /// What the resume kept and dropped.
    const play::ResumePlan &plan() const { return plan_; }
    /// Whether the summary already holds the row of the run (one of the sweep's).
    bool Holds(const play::RunSpec &run) const;
    /// The summary's columns, as the file has them.
    const play::CsvTable<play::SummaryRecord> &summaryColumns() const { return summaryColumns_; }
    /// The rounds table's columns, as the file has them; null without one.
    const play::CsvTable<play::RoundRecord> *tableColumns() const
    {
        return table_ ? &tableColumns_ : nullptr;
    }
    /// Appends the result's rows, table then summary; throws `WriteFailed` if a write fails.
    void Write(const play::RunResult &result);
    /// Appends rows made elsewhere with these columns (a run played in another process): the
    /// run's lines of the rounds table, then its summary line, each with its line break.
    void WriteRows(std::string_view tableRows, std::string_view summaryRow);

private:
    std::unique_ptr<LockedFile> summary_; ///< none: standard output
    std::unique_ptr<LockedFile> table_;
    play::ResumePlan plan_;
    /// The columns each file is written with: its own, for a file written before some were
    /// added.
    play::CsvTable<play::SummaryRecord> summaryColumns_ = play::SummaryTable();
    play::CsvTable<play::RoundRecord> tableColumns_ = play::RoundsTable();
};

} // namespace korvane::batch
