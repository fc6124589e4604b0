#pragma once

#include "batch/batch_options.hpp"
#include "batch/descriptor.hpp"
#include "batch/summary_file.hpp"
#include "play/play_run.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::batch {

/// The summary's text, to number a grown sweep's runs by; nothing for a file that is not a
/// regular one or has a line longer than any row (the summary's own checks refuse it).
std::optional<std::string> SummaryText(const std::string &path);

/// The runs of the sweep, of this shard, numbered as the summary that it goes on with has them
/// (`NumberAsRecorded`); `sweepRuns` gets the highest number of every shard's runs.
std::vector<play::RunSpec> NumberedRuns(
    const BatchOptions &options, std::vector<play::RunSpec> runs, std::int64_t &sweepRuns);

/// The files of a sweep that writes a summary, for a program that plays the runs its own way
/// (the Python package on any executor): the summary and the rounds table opened, locked and
/// resumed as korvane-batch does, and the descriptor beside the summary, written as the sweep
/// starts and again as it ends. Rows are written as given, in the order given.
class SweepFiles
{
public:
    /// Reads the descriptor beside the summary, opens the files for the sweep's `runs` (in run
    /// order, numbered by `NumberedRuns`, of its `sweepRuns`) as `SummaryFile` does (throwing as
    /// it and `EarlierInvocations` do), and writes the descriptor with `now` as its last
    /// invocation; its plan records `planSeeds` (the seed drawn from the clock, without seeds).
    SweepFiles(const BatchOptions &options, std::vector<play::RunSpec> runs, std::int64_t sweepRuns,
        const std::vector<std::uint32_t> &planSeeds, Invocation now);
    /// The same for a sweep with seeds, its runs numbered and checked here.
    SweepFiles(const BatchOptions &options, Invocation now);
    SweepFiles(const SweepFiles &) = delete;
    SweepFiles &operator=(const SweepFiles &) = delete;

    /// What the resume kept and dropped.
    const play::ResumePlan &plan() const { return summary_->plan(); }
    /// The runs still to play, in run order (those recorded whole left out).
    const std::vector<play::RunSpec> &runs() const { return runs_; }
    /// The columns each run's rows are written with, as the files have them.
    const SummaryFile &summary() const { return *summary_; }
    /// Appends the run's rows, table then summary; throws `WriteFailed`.
    void Write(const play::RunResult &result);
    /// Appends one run's rows: its lines of the rounds table, then its summary line (with its
    /// line break); throws `WriteFailed`.
    void Write(std::string_view tableRows, std::string_view summaryRow);
    /// Writes the descriptor again, with the end, the runs played and the exit code.
    void Finish(int exitCode);

private:
    std::string descriptor_;
    OutputRole role_; ///< the descriptor's
    std::vector<DescribedTable> tables_;
    std::string planText_;
    std::vector<std::string> earlier_;
    Invocation now_;
    std::vector<play::RunSpec> runs_;
    std::unique_ptr<SummaryFile> summary_;

    void Open(const BatchOptions &options, std::int64_t sweepRuns,
        const std::vector<std::uint32_t> &planSeeds);
};

} // namespace korvane::batch
