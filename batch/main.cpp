// korvane-batch: the model without a window. A single run prints its log to stdout, exactly as
// the window's log box receives it, and writes the outputs asked for. A sweep (several runs, a
// summary or a shard) plays every run in its own world with its own random source, on a pool of
// threads, and writes one summary row per run in run order as soon as every earlier run is done,
// so that a sweep killed at any moment leaves whole rows only and can be resumed.
//
// This file reads the command line and wires the parts: the plan of the runs (sweep_plan), one
// run and its outputs (play_run), the summary (summary_file), the pool (worker_pool) and the
// progress bar (progress_bar). The summary and the rounds table are locked for the whole sweep
// (file_lock), so a second sweep on either is refused before it plays a run.

#include "batch/batch_options.hpp"
#include "batch/play_run.hpp"
#include "batch/progress_bar.hpp"
#include "batch/summary_file.hpp"
#include "batch/sweep_plan.hpp"
#include "batch/system.hpp"
#include "batch/worker_pool.hpp"

#ifdef KORVANE_HAVE_PNG
#include "batch/video.hpp"

#include <QGuiApplication>
#endif

#include <atomic>
#include <iostream>
#include <memory>

namespace {

using namespace korvane;
using namespace korvane::batch;

int Refuse(const std::string &message, int code)
{
    std::cerr << "korvane-batch: " << message << '\n';
    return code;
}

int PlaySingle(const BatchOptions &options, const RunSpec &run)
{
    const RunResult result = PlayRun(run, options.evaluation, PathsFor(options.outputs, run),
        RunWatch { .log = stdout, .round = nullptr });
    return result.ok ? 0 : Refuse(result.error, 1);
}

int Sweep(const BatchOptions &options, std::vector<RunSpec> runs)
{
    const auto summary = options.summaryPath.empty()
        ? std::make_unique<SummaryFile>()
        : std::make_unique<SummaryFile>(options.summaryPath, runs, options.roundsTablePath);
    if (summary->Dropped() > 0)
        std::cerr << "korvane-batch: --rounds-table: " << options.roundsTablePath
                  << " lacks the rounds of " << summary->Dropped() << " runs of "
                  << options.summaryPath << "; they are played again\n";
    std::erase_if(runs, [&](const RunSpec &run) { return summary->Holds(run); });

    const bool showProgress = !options.quiet && StandardErrorIsTerminal();
    ProgressBar progress(showProgress ? stderr : nullptr, runs.size());
    std::atomic<std::int32_t> round { 0 };
    int failed = 0;
    RunInOrder<RunResult>(
        runs.size(), PoolSize(options.jobs, runs.size()),
        [&](std::size_t i) {
            return PlayRun(runs[i], options.evaluation, PathsFor(options.outputs, runs[i]),
                RunWatch { .log = nullptr, .round = &round });
        },
        [&](std::size_t, RunResult &result) {
            if (!result.ok) {
                ++failed;
                progress.Clear();
                std::cerr << "korvane-batch: run " << result.run.number
                          << " failed: " << result.error << '\n';
            }
            summary->Write(result);
        },
        [&](std::size_t finished) { progress.Show(finished, round.load()); });
    progress.Clear();
    summary->Close();
    if (failed > 0)
        return Refuse(
            std::to_string(failed) + " of " + std::to_string(runs.size()) + " runs failed", 1);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    UseBinaryStandardOutput();
    const ParseResult parsed = ParseArguments(argc, argv);
    if (!parsed.options) {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message << '\n';
        return parsed.exitCode;
    }
    const BatchOptions &options = *parsed.options;

    std::uint32_t clockSeed = 0;
    if (options.seeds.empty()) {
        clockSeed = ClockSeed();
        std::cerr << "seed " << clockSeed << '\n';
    }
    std::vector<RunSpec> runs = ExpandRuns(options, clockSeed);

#ifdef KORVANE_HAVE_PNG
    // Text on the chart needs a Gui application; it never needs a display.
    std::unique_ptr<QGuiApplication> gui;
    if (WantsPictures(options.outputs)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        gui = std::make_unique<QGuiApplication>(argc, argv);
    }
#else
    if (WantsPictures(options.outputs))
        return Refuse("this build has no PNG output (built without Qt)", 2);
#endif

    try {
        CheckOutputs(options.outputs, runs);
#ifdef KORVANE_HAVE_PNG
        CheckVideoTools(options.outputs);
#endif
        return IsSweep(options) ? Sweep(options, std::move(runs))
                                : PlaySingle(options, runs.front());
    } catch (const BadInput &e) {
        return Refuse(e.what(), 2);
    } catch (const std::runtime_error &e) {
        return Refuse(e.what(), 1);
    }
}
