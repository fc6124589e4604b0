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
#include "batch/exit_codes.hpp"
#include "batch/picture_outputs.hpp"
#include "batch/play_command.hpp"
#include "batch/progress_bar.hpp"
#include "batch/write_run.hpp"
#include "sweep/descriptor.hpp"
#include "sweep/output_file.hpp"
#include "sweep/output_paths.hpp"
#include "sweep/stop_signals.hpp"
#include "sweep/summary_file.hpp"
#include "sweep/sweep_files.hpp"
#include "sweep/system.hpp"
#include "sweep/verify.hpp"
#include "sweep/worker_pool.hpp"
#include "sweep/write_failed.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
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
using namespace korvane::sweep;

int Refuse(const std::string &message, ExitCode code)
{
    std::cerr << "korvane-batch: " << OneLine(message) << '\n';
    return Code(code);
}

/// Writes the text to standard output; false (said on stderr) if a write fails.
bool WriteOut(const std::string &text)
{
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return true;
    Refuse("stdout: " + std::string(std::strerror(errno != 0 ? errno : EIO)), ExitCode::Failed);
    return false;
}

/// The exit code of a program that ended with `code`: a failure if what it wrote to standard
/// output did not all get out (a full disk, a closed pipe's error), which every write checked
/// already says but a last buffered one may not.
int Finished(int code)
{
    if (code != Code(ExitCode::Done))
        return code;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (StopSignal() != 0)
            return ReportStop();
        return Refuse(
            "stdout: " + std::string(std::strerror(errno != 0 ? errno : EIO)), ExitCode::Failed);
    }
    return code;
}

/// The line of a program stopped by a signal.
std::string StoppedLine(int signal, bool sweep)
{
    return std::string("korvane-batch: stopped by ") + SignalName(signal)
        + (sweep ? "; the same command resumes the sweep" : "");
}

/// The --csv file of a single run, if it has one beside which a descriptor goes: a file, not
/// standard output, a device or a FIFO.
std::string DescribedCsv(const BatchOptions &options, const OutputTable &table, const RunSpec &run)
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

int PlaySingle(const BatchOptions &options, const OutputTable &outputs, const SweepRequest &request,
    const RunSpec &run)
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
            return PlayAndWrite(run, options.evaluation, outputs, PathsFor(options.outputs, run),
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
        std::cerr << "korvane-batch: --summary: " << options.summaryPath << ": " << plan.done.size()
                  << " runs kept, " << files.runs().size() - files.roundsOnly() << " played\n";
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
                  << (plan.replayed.size() > plan.failed
                             ? ", with the " + std::to_string(plan.replayed.size() - plan.failed)
                                 + " other runs recorded after the first"
                             : "")
                  << '\n';
}

/// Plays the runs of a sweep and writes their rows: to the sweep's files (`files`, begun), or
/// to standard output.
int Sweep(const BatchOptions &options, const OutputTable &outputs, const std::vector<RunSpec> &runs,
    SweepFiles *files)
{
    std::unique_ptr<SummaryFile> toStdout;
    if (!files)
        toStdout =
            std::make_unique<SummaryFile>(RecordsWorld(options.sweep), options.sweep.start.given());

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

/// Plays the runs that the summary records again and prints each that differs, then the total:
/// exit code 0 only if every run checked agrees.
int Verify(const BatchOptions &options)
{
    VerifyRequest request;
    request.summaryPath = options.summaryPath;
    request.roundsTablePath = options.roundsTablePath;
    request.sample = options.sample;
    request.startPath = options.sweep.start.name;
    request.evaluation = options.evaluation;
    request.jobs = options.jobs;
    request.stop = &StopFlag();
    if (options.sample) {
        // Drawn as a run's seed is: from the clock unless given, and said so as to draw the
        // same runs again.
        request.sampleSeed =
            options.sweep.seeds.empty() ? ClockSeed() : options.sweep.seeds.front();
        if (options.sweep.seeds.empty())
            std::cerr << "seed " << request.sampleSeed << '\n';
    }
    std::unique_ptr<ProgressBar> progress;
    bool written = true;
    const VerifyReport report = sweep::Verify(
        request,
        [&](const Mismatch &m) {
            if (progress)
                progress->Clear();
            written = written && WriteOut("run " + std::to_string(m.run) + ": " + m.what + "\n");
        },
        [&](std::uint64_t checked, std::uint64_t total) {
            if (!progress && !options.quiet && StandardErrorIsTerminal())
                progress = std::make_unique<ProgressBar>(stderr, total);
            if (progress)
                progress->Show(checked, 0);
        });
    if (progress)
        progress->Clear();
    if (report.stopped || StopSignal() != 0)
        return ReportStop();
    if (!written)
        return Code(ExitCode::Failed);
    const std::string files = options.summaryPath
        + (options.roundsTablePath.empty() ? "" : " and " + options.roundsTablePath);
    const std::string checked = report.checked == report.recorded
        ? std::to_string(report.checked) + " runs played again"
        : std::to_string(report.checked) + " of its " + std::to_string(report.recorded)
            + " runs played again (drawn with seed " + std::to_string(request.sampleSeed) + ")";
    if (!WriteOut(files + ": " + checked + ", " + std::to_string(report.checked - report.differ)
            + " agree, " + std::to_string(report.differ) + " differ\n"))
        return Code(ExitCode::Failed);
    return Code(report.differ == 0 ? ExitCode::Done : ExitCode::Failed);
}

} // namespace

int main(int argc, char **argv)
{
    UseBinaryStandardOutput();
    // From the start: a stop while a design file, a start file or a summary is read says so too.
    static std::atomic<bool> sweep { false };
    CatchStopSignals([](int signal) { return StoppedLine(signal, sweep.load()); });
    const OutputTable outputs(PictureOutputs());
    const ParseResult parsed = ParseArguments(argc, argv, outputs);
    if (!parsed.options) {
        if (parsed.exitCode != Code(ExitCode::Done)) {
            std::cerr << parsed.message << '\n';
            return parsed.exitCode;
        }
        // Help, the version or a list of values: exit code 0 only once they are out.
        return WriteOut(parsed.message + "\n") ? Finished(Code(ExitCode::Done))
                                               : Code(ExitCode::Failed);
    }
    const BatchOptions &options = *parsed.options;
    if (options.verify) {
        try {
            return Finished(Verify(options));
        } catch (const BadInput &e) {
            return Refuse(e.what(), ExitCode::BadInput);
        } catch (const std::runtime_error &e) {
            return StopSignal() != 0 ? ReportStop() : Refuse(e.what(), ExitCode::Failed);
        }
    }
    sweep = IsSweep(options);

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

    // Text on the pictures needs what the build's drawing needs (never a display).
    std::shared_ptr<void> drawing;
    if (outputs.WantsPictures(options.outputs))
        drawing = outputs.pictures()->prepare(argc, argv);

    try {
        Invocation now;
        now.program = ProgramVersion();
        now.command.assign(argv, argv + argc);
        now.host = HostName();
        now.start = UtcNow();
        const SweepRequest request = SweepRequestOf(options, outputs, std::move(now));
        // A sweep with a summary plays the runs that its files lack, looked up in the plan;
        // any other command all of its runs.
        std::unique_ptr<SweepFiles> files;
        std::vector<RunSpec> runs;
        if (!options.summaryPath.empty()) {
            files = std::make_unique<SweepFiles>(request, clockSeed);
            runs = files->runs();
        } else {
            runs = ExpandRuns(options.sweep, clockSeed);
        }
        if (StopSignal() != 0)
            return ReportStop();
        std::vector<PlanFile> planFiles = PlanFiles(request);
        const std::string csv =
            sweep ? std::string() : DescribedCsv(options, outputs, runs.front());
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
        return Finished(Sweep(options, outputs, runs, files.get()));
    } catch (const BadInput &e) {
        return Refuse(e.what(), ExitCode::BadInput);
    } catch (const std::runtime_error &e) {
        // A write that a stop cut short (SIGPIPE on the summary's header) is the stop.
        return StopSignal() != 0 ? ReportStop() : Refuse(e.what(), ExitCode::Failed);
    }
}
