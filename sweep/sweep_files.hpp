#pragma once

#include "play/play_run.hpp"
#include "play/run_numbering.hpp"
#include "sweep/descriptor.hpp"
#include "sweep/summary_file.hpp"
#include "sweep/sweep_request.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::sweep {

/// The files of a sweep that writes a summary, for every program that plays its runs (korvane-
/// batch on its threads, the Python package on any executor): the summary and the rounds table
/// opened, locked and resumed, and the descriptor beside the summary, written as the sweep
/// begins and again as it ends. Rows are written as given, in the order given.
class SweepFiles
{
public:
    /// Plans the sweep of the request (its seeds, or `defaultSeed` drawn from the clock without
    /// them), claims the descriptor beside its summary, opens and locks the files as
    /// `SummaryFile` does and decides the resume, numbering the runs as the summary has them
    /// (`PlannedRuns`); it throws as they do, and `BadInput` for a descriptor there of another
    /// file or none. Nothing is written until `Begin`; the request's invocation is the one that
    /// the descriptor adds. The request must outlive this.
    SweepFiles(const SweepRequest &request, std::uint32_t defaultSeed);
    SweepFiles(const SweepFiles &) = delete;
    SweepFiles &operator=(const SweepFiles &) = delete;

    /// What the resume kept and dropped.
    const play::ResumePlan &plan() const { return summary_->plan(); }
    /// The runs still to play: those whose summary rows are kept and rounds are played again
    /// (`roundsOnly`), in the summary's order, then the others in run order (those recorded
    /// whole left out).
    const std::vector<play::NumberedRun> &runs() const { return runs_; }
    /// Of the runs to play, those played for their rounds alone, which the summary records.
    std::size_t roundsOnly() const { return plan().roundsOnly.size(); }
    /// The highest number of the sweep's runs (every shard's).
    std::int64_t sweepRuns() const { return planned_.count(); }
    /// The run of the number, if it is this command's.
    std::optional<play::NumberedRun> Run(std::int64_t number) const { return planned_.Run(number); }
    /// The columns each run's rows are written with, as the files have them.
    const SummaryFile &summary() const { return *summary_; }

    /// Cuts the files as the resume decided, starts new ones with their header and writes the
    /// descriptor with `now` as its last invocation, so that one killed is there too; throws
    /// std::runtime_error or `WriteFailed` if it cannot.
    void Begin();
    /// Appends the run's rows, table then summary; throws `WriteFailed`.
    void Write(const play::RunResult &result);
    /// Appends one run's rows: its lines of the rounds table, then its summary line (with its
    /// line break); throws `WriteFailed`.
    void Write(std::string_view tableRows, std::string_view summaryRow);
    /// Writes the descriptor again, with the end, the runs played and the exit code.
    void Finish(int exitCode);
    /// Closes the files without a word, in a process forked from this one (a worker of a
    /// process pool), so that it never holds their locks.
    void CloseInChild();

private:
    play::PlannedRuns planned_;
    std::string descriptor_;
    OutputRole role_; ///< the descriptor's
    std::vector<DescribedTable> tables_;
    std::string planText_;
    std::vector<std::string> earlier_;
    Invocation now_;
    std::vector<play::NumberedRun> runs_;
    std::unique_ptr<SummaryFile> summary_;
};

} // namespace korvane::sweep
