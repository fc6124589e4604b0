#pragma once

#include "play/play_run.hpp"
#include "play/resume.hpp"
#include "play/run_numbering.hpp"
#include "play/run_tables.hpp"
#include "sweep/locked_file.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::sweep {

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
    explicit SummaryFile(const WorldColumns &recordsWorld = {}, bool recordsStart = false);
    /// Opens and locks the summary at the path, and the rounds table if `tablePath` is not
    /// empty, for a sweep whose runs are `planned`, numbers them as the summary has them
    /// (`PlannedRuns::NumberAs`) if `numberAsRecorded`, and decides what the resume keeps
    /// (`PlanResume`), reading each file once or twice, in bounded memory; nothing is changed
    /// until `Begin`. It throws `BadInput` for another sweep's file, a file that is not a
    /// regular one, not a summary or not a rounds table (`play::NotResumable`) or has a line too
    /// long, `LockHeld` if another command holds a file's lock, else std::runtime_error
    /// ("--summary: ...") if a file cannot be opened or read, and leaves no file that was not
    /// there. New files get the world's columns if `recordsWorld` (`RecordsWorld` of the
    /// sweep), the start's if `recordsStart`.
    SummaryFile(const std::string &path, play::PlannedRuns &planned, const std::string &tablePath,
        const WorldColumns &recordsWorld, bool recordsStart, bool numberAsRecorded);
    /// The same for a sweep that plays `runs` (in run order) of its `sweepRuns` (0: all of
    /// them), numbered as given, and `Begin` at once.
    SummaryFile(const std::string &path, const std::vector<play::NumberedRun> &runs,
        const std::string &tablePath = {}, const WorldColumns &recordsWorld = {},
        bool recordsStart = false, std::int64_t sweepRuns = 0);
    SummaryFile(const SummaryFile &) = delete;
    SummaryFile &operator=(const SummaryFile &) = delete;
    /// Closes the files, which releases their locks; removes a file that this sweep created
    /// if it never began.
    ~SummaryFile();

    /// Cuts the files as the resume decided and starts new ones with their header: the first
    /// change to them; throws std::runtime_error ("--summary: cannot repair ...") or
    /// `WriteFailed` if it cannot.
    void Begin();

    /// What the resume kept and dropped.
    const play::ResumePlan &plan() const { return plan_; }
    /// Whether the summary already holds the row of the run (one of the sweep's).
    bool Holds(const play::NumberedRun &run) const { return plan_.done.Contains(run.number); }
    /// The summary's columns, as the file has them.
    const play::CsvTable<play::SummaryRecord> &summaryColumns() const { return summaryColumns_; }
    /// The rounds table's columns, as the file has them; null without one.
    const play::CsvTable<play::RoundRecord> *tableColumns() const
    {
        return table_ ? &tableColumns_ : nullptr;
    }
    /// Appends the result's rows, table then summary (its rounds alone for a run whose summary
    /// row is kept, `play::ResumePlan::roundsOnly`); throws `WriteFailed` if a write fails.
    void Write(const play::RunResult &result);
    /// Whether the summary keeps the run's row and the run is played for its rounds alone.
    bool RoundsOnly(std::int64_t number) const { return roundsOnly_.Contains(number); }
    /// Closes the files without a word (no file removed, no lock asked for), in a process forked
    /// from this one, so that the child never holds their locks.
    void CloseInChild();
    /// Appends rows made elsewhere with these columns (a run played in another process): the
    /// run's lines of the rounds table, then its summary line, each with its line break.
    void WriteRows(std::string_view tableRows, std::string_view summaryRow);

private:
    /// Opens and locks both files, and plans the resume.
    /// Opens and locks both files, and plans the resume: as the runs are numbered, or, for a
    /// summary that records its runs otherwise, again once `numberAsRecorded` has numbered them
    /// as it does (if it says it did).
    void Open(const std::string &path, const std::string &tablePath,
        const std::function<bool()> &numberAsRecorded,
        const std::function<play::SweepRuns()> &lookup);

    std::string path_;
    std::string tablePath_;
    bool begun_ = false;
    std::unique_ptr<LockedFile> summary_; ///< none: standard output
    std::unique_ptr<LockedFile> table_;
    play::ResumePlan plan_;
    play::RunSet roundsOnly_; ///< `plan_.roundsOnly`, to look up
    /// The columns each file is written with: its own, for a file written before some were
    /// added.
    play::CsvTable<play::SummaryRecord> summaryColumns_ = play::SummaryTable();
    play::CsvTable<play::RoundRecord> tableColumns_ = play::RoundsTable();
};

} // namespace korvane::sweep
