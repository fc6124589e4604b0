#include "batch/play_runs.hpp"

#include "batch/exit_codes.hpp"
#include "batch/play_command.hpp"
#include "batch/program_exit.hpp"
#include "batch/progress_bar.hpp"
#include "batch/write_run.hpp"
#include "sweep/descriptor.hpp"
#include "sweep/output_claim.hpp"
#include "sweep/output_file.hpp"
#include "sweep/output_paths.hpp"
#include "sweep/stop_signals.hpp"
#include "sweep/summary_file.hpp"
#include "sweep/sweep_files.hpp"
#include "sweep/system.hpp"
#include "sweep/worker_pool.hpp"
#include "sweep/write_failed.hpp"

#include <atomic>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace korvane::batch {

namespace {

    using namespace korvane::play;
    using namespace korvane::sweep;

    /// The --csv file of a single run, if it has one beside which a descriptor goes: a file, not
    /// standard output, a device or a FIFO.
    std::string DescribedCsv(
        const BatchOptions &options, const OutputTable &table, const NumberedRun &run)
    {
        if (IsSweep(options))
            return {};
        const auto outputs = table.outputs();
        const OutputPaths paths = PathsFor(options.outputs, run);
        for (std::size_t i = 0; i < outputs.size(); ++i)
            if (outputs[i].option == "--csv" && !paths[i].empty()) {
                const OutputTarget target = TargetOf(paths[i]);
                return target.inPlace || target.standardOutput ? std::string() : paths[i];
            }
        return {};
    }

    int PlaySingle(const BatchOptions &options, const OutputTable &outputs,
        const SweepRequest &request, const NumberedRun &run)
    {
        // A run in a world larger than the window's may take hours: with its log going to a file, a
        // terminal shows how far it is.
        const RunOptions runOptions = ToRunOptions(run.selection);
        const bool showProgress = !options.quiet && runOptions.Shape.Size > GridSize
            && StandardErrorIsTerminal() && !StandardOutputIsTerminal();
        const std::int32_t phases = runOptions.PlayMode == PlayMode::MoveChange ? 2 : 1;
        ProgressBar progress(showProgress ? stderr : nullptr,
            static_cast<std::size_t>(runOptions.RoundLimit * phases), Counting::Rounds);
        std::atomic<std::int32_t> played { 0 };
        WrittenRun written;
        // Played on a thread of its own, so that the bar goes on while a round takes long.
        RunInOrder<WrittenRun>(
            1, 1,
            [&](std::size_t) {
                return PlayAndWrite(run, options.evaluation, outputs,
                    PathsFor(options.outputs, run),
                    RunWatch { stdout, nullptr, &StopFlag(), &played });
            },
            [&](std::size_t, WrittenRun &result) { written = std::move(result); },
            [&](std::size_t) { progress.Show(static_cast<std::size_t>(played.load()), 0); });
        progress.Clear();
        // A write that a stop cut short (SIGPIPE, above all) is the stop.
        if (written.result.stopped || (!written.result.ok && StopSignal() != 0))
            return ReportStop();
        if (!written.result.ok)
            return Refuse(written.result.error, ExitCode::Failed);
        if (const std::string csv = DescribedCsv(options, outputs, run); !csv.empty()) {
            const std::string path = DescriptorOf(csv);
            Invocation now = request.invocation;
            now.end = UtcNow();
            now.played = 1;
            now.exitCode = Code(ExitCode::Done);
            WriteDescriptor(path,
                DescriptorText(path,
                    { { "run", EndOfLinks(csv).string(), FieldsOf(RunRoundsTable()),
                        RoundsKey(RunRoundsTable()) } },
                    PlanJson(request, { run.seed }, 1), {}, now),
                DescriptorRole("--csv", path, csv, "run"));
        }
        return Code(ExitCode::Done);
    }

    /// Says on stderr what the resume of the sweep's files kept and plays again.
    void SayResumed(const BatchOptions &options, const SweepFiles &files)
    {
        const ResumePlan &plan = files.plan();
        if (!plan.done.empty())
            std::cerr << "korvane-batch: --summary: " << options.summaryPath << ": "
                      << plan.done.size() << " runs kept, "
                      << files.runs().size() - files.roundsOnly() << " played\n";
        if (plan.lacksRounds != 0 && !plan.disagreement.empty())
            std::cerr << "korvane-batch: --rounds-table: " << options.roundsTablePath
                      << " disagrees with " << options.summaryPath << " on run " << plan.lacksRounds
                      << " (" << plan.disagreement << "): its rounds and those of the "
                      << plan.roundsOnly.size() - 1
                      << " runs recorded after it are played again, their summary rows kept\n";
        else if (plan.lacksRounds != 0)
            std::cerr << "korvane-batch: --rounds-table: " << options.roundsTablePath
                      << " lacks rounds of " << plan.roundsOnly.size() << " runs of "
                      << options.summaryPath << " (the first: run " << plan.lacksRounds
                      << "); they are played again for their rounds, their summary rows kept\n";
        if (plan.failed > 0)
            std::cerr << "korvane-batch: --summary: " << options.summaryPath << " records "
                      << plan.failed << " failed runs (the first: run " << plan.replayed.front()
                      << "); they are played again"
                      << (plan.replayed.size() > plan.failed ? ", with the "
                                     + std::to_string(plan.replayed.size() - plan.failed)
                                     + " other runs recorded after the first"
                                                             : "")
                      << '\n';
    }

    /// Plays the runs of a sweep and writes their rows: to the sweep's files (`files`, begun), or
    /// to standard output.
    int PlaySweep(const BatchOptions &options, const OutputTable &outputs,
        const std::vector<NumberedRun> &runs, SweepFiles *files)
    {
        std::unique_ptr<SummaryFile> toStdout;
        if (!files)
            toStdout = std::make_unique<SummaryFile>(
                RecordsWorld(options.sweep), options.sweep.start.given());

        const bool showProgress = !options.quiet && StandardErrorIsTerminal();
        ProgressBar progress(showProgress ? stderr : nullptr, runs.size());
        std::atomic<std::int32_t> round { 0 };
        std::atomic<bool> &stop = StopFlag();
        std::string writeFailure;
        bool halted = false; // nothing more is written
        int failed = 0;
        RunInOrder<WrittenRun>(
            runs.size(), PoolSize(options.jobs, runs.size()),
            [&](std::size_t i) {
                return PlayAndWrite(runs[i], options.evaluation, outputs,
                    PathsFor(options.outputs, runs[i]), RunWatch { nullptr, &round, &stop });
            },
            [&](std::size_t, WrittenRun &written) {
                halted = halted || written.result.stopped || stop.load();
                if (halted)
                    return;
                if (!written.writeFailure.empty()) {
                    writeFailure = written.writeFailure;
                    halted = true;
                    stop = true;
                    return;
                }
                const RunResult &result = written.result;
                if (!result.ok) {
                    ++failed;
                    progress.Clear();
                    std::cerr << "korvane-batch: run " << result.run.number
                              << " failed: " << result.error << '\n';
                }
                try {
                    if (files)
                        files->Write(result);
                    else
                        toStdout->Write(result);
                } catch (const WriteFailed &e) {
                    // One that a stop cut short (SIGPIPE on a summary to stdout) is the stop.
                    if (StopSignal() == 0)
                        writeFailure = e.what();
                    halted = true;
                    stop = true;
                }
            },
            [&](std::size_t finished) { progress.Show(finished, round.load()); });
        progress.Clear();
        if (!writeFailure.empty())
            return Refuse(writeFailure, ExitCode::Failed);
        if (StopSignal() != 0)
            return ReportStop();
        if (files)
            files->Finish(failed > 0 ? 1 : 0);
        if (failed > 0)
            return Refuse(
                std::to_string(failed) + " of " + std::to_string(runs.size()) + " runs failed",
                ExitCode::Failed);
        return Code(ExitCode::Done);
    }

} // namespace

int PlayRuns(const BatchOptions &options, const OutputTable &outputs, const SweepRequest &request,
    std::uint32_t defaultSeed)
{
    const bool sweep = IsSweep(options);
    // A sweep with a summary plays the runs that its files lack, looked up in the plan;
    // any other command all of its runs.
    std::unique_ptr<SweepFiles> files;
    std::vector<NumberedRun> runs;
    if (!options.summaryPath.empty()) {
        files = std::make_unique<SweepFiles>(request, defaultSeed);
        runs = files->runs();
    } else {
        runs = ExpandRuns(options.sweep, defaultSeed);
    }
    if (StopSignal() != 0)
        return ReportStop();
    std::vector<PlanFile> planFiles = PlanFiles(request);
    const std::string csv = sweep ? std::string() : DescribedCsv(options, outputs, runs.front());
    const std::string descriptor = csv.empty() ? std::string() : DescriptorOf(csv);
    if (!descriptor.empty())
        planFiles.push_back({ "--csv (its descriptor)", descriptor });
    CheckOutputs(request.outputs, runs, planFiles);
    // The run's own descriptor (of this --csv) is replaced with it, no other file.
    if (!descriptor.empty())
        CheckClaim(EndOfLinks(descriptor), DescriptorRole("--csv", descriptor, csv, "run"));
    if (const PictureSupport *pictures = outputs.pictures())
        pictures->checkTools(outputs.PicturePaths(options.outputs));
    if (!sweep)
        return Finished(PlaySingle(options, outputs, request, runs.front()));
    if (files) {
        files->Begin();
        SayResumed(options, *files);
    }
    return Finished(PlaySweep(options, outputs, runs, files.get()));
}

} // namespace korvane::batch
