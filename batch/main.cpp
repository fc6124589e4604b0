// korvane-batch: the model without a window. A single run prints its log to stdout, exactly as
// the window's log box receives it, and writes the outputs asked for. A sweep (several runs, a
// summary or a shard) plays every run in its own world with its own random source, on a pool of
// threads, and writes one summary row per run in run order as soon as every earlier run is done,
// so that a sweep stopped at any moment leaves whole rows only and can be resumed.
//
// This file reads the command line and wires the parts: the plan of the runs (sweep_plan), one
// run and its outputs (write_run), the summary and its resume (summary_file), the pool
// (worker_pool) and the progress bar (progress_bar). The summary and the rounds table are locked
// for the whole sweep (locked_file), so a second sweep on either is refused before it plays a run.
//
// Stopping: SIGTERM, SIGINT or SIGPIPE, or a write that fails, sets one flag that every run asks
// before it builds its world, while it prepares a phase and before each step. From then on
// nothing more is written: the runs in progress end within their step, no run starts, and
// results not yet written are dropped, so that the files end after a whole run and the same
// command resumes the sweep. A program not ended a second after the signal (a write that blocks)
// is ended then, as is one that receives a second signal later than that: the partial files
// being written are removed and the summary is left as a kill leaves it, which the resume
// repairs (stop_signals).

#include "batch/batch_options.hpp"
#include "batch/descriptor.hpp"
#include "batch/exit_codes.hpp"
#include "batch/output_file.hpp"
#include "batch/progress_bar.hpp"
#include "batch/stop_signals.hpp"
#include "batch/summary_file.hpp"
#include "batch/sweep_files.hpp"
#include "batch/sweep_plan.hpp"
#include "batch/system.hpp"
#include "batch/worker_pool.hpp"
#include "batch/write_failed.hpp"
#include "batch/write_run.hpp"
#include "text/quoted.hpp"

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace korvane;
using namespace korvane::batch;
using namespace korvane::play;

int Refuse(const std::string &message, ExitCode code)
{
    std::cerr << "korvane-batch: " << OneLine(message) << '\n';
    return Code(code);
}

/// The line of a program stopped by a signal.
std::string StoppedLine(int signal, bool sweep)
{
    return std::string("korvane-batch: stopped by ") + SignalName(signal)
        + (sweep ? "; the same command resumes the sweep" : "");
}

/// The --csv file of a single run, if it has one beside which a descriptor goes: a file, not
/// standard output, a device or a FIFO.
std::string DescribedCsv(const BatchOptions &options, const RunSpec &run)
{
    if (IsSweep(options))
        return {};
    const auto outputs = RunOutputs();
    const OutputPaths paths = PathsFor(options.outputs, run);
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].option == "--csv" && !paths[i].empty()) {
            const OutputTarget target = TargetOf(paths[i]);
            return target.inPlace || target.standardOutput ? std::string() : paths[i];
        }
    return {};
}

int PlaySingle(const BatchOptions &options, const RunSpec &run, Invocation now)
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
            return PlayAndWrite(run, options.evaluation, PathsFor(options.outputs, run),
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
    if (const std::string csv = DescribedCsv(options, run); !csv.empty()) {
        const std::string path = DescriptorPath(csv);
        now.end = UtcNow();
        now.played = 1;
        now.exitCode = Code(ExitCode::Done);
        WriteDescriptor(path,
            DescriptorText(path,
                { { "run", csv, FieldsOf(RunRoundsTable()), RoundsKey(RunRoundsTable()) } },
                PlanJson(options, { run.seed }, 1), {}, now));
    }
    return Code(ExitCode::Done);
}

int Sweep(const BatchOptions &options, std::vector<RunSpec> runs, std::int64_t sweepRuns,
    std::uint32_t clockSeed, Invocation now)
{
    const std::size_t planned = runs.size();
    std::unique_ptr<SweepFiles> files;
    std::unique_ptr<SummaryFile> toStdout;
    if (options.summaryPath.empty()) {
        toStdout =
            std::make_unique<SummaryFile>(RecordsWorld(options.sweep), options.sweep.start.given());
    } else {
        files = std::make_unique<SweepFiles>(options, std::move(runs), sweepRuns,
            options.sweep.seeds.empty() ? std::vector<std::uint32_t> { clockSeed }
                                        : options.sweep.seeds,
            std::move(now));
        runs = files->runs();
    }
    const ResumePlan &plan = files ? files->plan() : toStdout->plan();
    if (!plan.done.empty())
        std::cerr << "korvane-batch: --summary: " << options.summaryPath << ": " << plan.done.size()
                  << " runs kept, " << planned - plan.done.size() << " played\n";
    if (plan.lacksRounds != 0)
        std::cerr << "korvane-batch: --rounds-table: " << options.roundsTablePath
                  << " lacks rounds of " << plan.replayed.size() << " runs of "
                  << options.summaryPath << " (the first: run " << plan.lacksRounds
                  << "); they are played again\n";
    else if (plan.failed > 0)
        std::cerr << "korvane-batch: --summary: " << options.summaryPath << " records "
                  << plan.failed << " failed runs (the first: run " << plan.replayed.front()
                  << "); they are played again"
                  << (plan.replayed.size() > plan.failed
                             ? ", with the " + std::to_string(plan.replayed.size() - plan.failed)
                                 + " other runs recorded after the first"
                             : "")
                  << '\n';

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
            return PlayAndWrite(runs[i], options.evaluation, PathsFor(options.outputs, runs[i]),
                RunWatch { nullptr, &round, &stop });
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

int main(int argc, char **argv)
{
    UseBinaryStandardOutput();
    const ParseResult parsed = ParseArguments(argc, argv);
    if (!parsed.options) {
        (parsed.exitCode == Code(ExitCode::Done) ? std::cout : std::cerr) << parsed.message << '\n';
        return parsed.exitCode;
    }
    const BatchOptions &options = *parsed.options;

    std::uint32_t clockSeed = 0;
    if (options.sweep.seeds.empty()) {
        // A seed from the clock is never the one an earlier sweep recorded.
        std::error_code ec;
        if (!options.summaryPath.empty()
            && std::filesystem::is_regular_file(options.summaryPath, ec)
            && std::filesystem::file_size(options.summaryPath, ec) > 0 && !ec)
            return Refuse("--summary: " + options.summaryPath
                    + " exists, and a sweep without --seeds draws its seed from the clock, which "
                      "never resumes it: give --seeds (those it records) or a new summary",
                ExitCode::BadInput);
        clockSeed = ClockSeed();
        std::cerr << "seed " << clockSeed << '\n';
    }
    std::vector<RunSpec> runs = ExpandRuns(options.sweep, clockSeed);

    // Text on the pictures needs what the build's drawing needs (never a display).
    std::shared_ptr<void> drawing;
    if (WantsPictures(options.outputs))
        drawing = Pictures()->prepare(argc, argv);

    try {
        std::int64_t sweepRuns = 0;
        runs = NumberedRuns(options, std::move(runs), sweepRuns);
        std::vector<PlanFile> files = PlanFiles(options);
        const bool sweep = IsSweep(options);
        const std::string csv = sweep ? std::string() : DescribedCsv(options, runs.front());
        if (!csv.empty()) {
            files.push_back({ "--csv (its descriptor)", DescriptorPath(csv) });
            EarlierInvocations(files.back().path); // refuses a file there that is not one
        }
        CheckOutputs(options.outputs, runs, files);
        if (const PictureSupport *pictures = Pictures())
            pictures->checkTools(PicturePaths(options.outputs));
        CatchStopSignals([sweep](int signal) { return StoppedLine(signal, sweep); });
        Invocation now;
        now.command.assign(argv, argv + argc);
        now.host = HostName();
        now.start = UtcNow();
        return sweep ? Sweep(options, std::move(runs), sweepRuns, clockSeed, std::move(now))
                     : PlaySingle(options, runs.front(), std::move(now));
    } catch (const BadInput &e) {
        return Refuse(e.what(), ExitCode::BadInput);
    } catch (const std::runtime_error &e) {
        // A write that a stop cut short (SIGPIPE on the summary's header) is the stop.
        return StopSignal() != 0 ? ReportStop() : Refuse(e.what(), ExitCode::Failed);
    }
}
