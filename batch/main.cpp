// korvane-batch: the model without a window. A single run prints its log to stdout, exactly as
// the window's log box receives it, and writes the outputs asked for. A sweep (several runs, a
// summary or a shard) plays every run in its own world with its own random source, on a pool of
// threads, and writes one summary row per run in run order as soon as every earlier run is done,
// so that a sweep stopped at any moment leaves whole rows only and can be resumed.
//
// This file reads the command line and wires the parts: the command line (batch_options), the
// request that the sweep's files take (play_command), the runs played and their outputs checked
// first (play_runs: the runs of the sweep from play/sweep_runs, the output paths from
// sweep/output_paths, one run and its outputs from write_run, the pool, the progress bar and
// the sweep's files from sweep/sweep_files), and --verify (verify_command). The summary and the
// rounds table are locked for the whole sweep (sweep/locked_file), so a second sweep on either
// is refused before it plays a run.
//
// Stopping: SIGTERM, SIGINT or SIGPIPE, or a write that fails, sets one flag that every run asks
// before it builds its world, while it prepares a phase and before each step. From then on
// nothing more is written: the runs in progress end within their step, no run starts, and
// results not yet written are dropped, so that the files end after a whole run and the same
// command resumes the sweep. A program not ended a second after the signal (a write that blocks)
// is ended then, as is one that receives a second signal later than that: the partial files
// being written are removed and the summary is left as a kill leaves it, which the resume
// repairs (sweep/stop_signals).

#include "batch/batch_options.hpp"
#include "batch/exit_codes.hpp"
#include "batch/picture_outputs.hpp"
#include "batch/play_command.hpp"
#include "batch/play_runs.hpp"
#include "batch/program_exit.hpp"
#include "batch/verify_command.hpp"
#include "model/random.hpp"
#include "sweep/stop_signals.hpp"
#include "sweep/system.hpp"

#include <atomic>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

using namespace korvane;
using namespace korvane::batch;
using namespace korvane::sweep;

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
            return Finished(VerifyCommand(options));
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
        return PlayRuns(options, outputs, request, clockSeed);
    } catch (const BadInput &e) {
        return Refuse(e.what(), ExitCode::BadInput);
    } catch (const std::runtime_error &e) {
        // A write that a stop cut short (SIGPIPE on the summary's header) is the stop.
        return StopSignal() != 0 ? ReportStop() : Refuse(e.what(), ExitCode::Failed);
    }
}
