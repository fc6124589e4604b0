#include "batch/verify_command.hpp"

#include "batch/exit_codes.hpp"
#include "batch/program_exit.hpp"
#include "batch/progress_bar.hpp"
#include "model/random.hpp"
#include "sweep/stop_signals.hpp"
#include "sweep/system.hpp"
#include "sweep/verify.hpp"

#include <iostream>
#include <memory>
#include <string>

namespace korvane::batch {

using namespace korvane::sweep;

int VerifyCommand(const BatchOptions &options)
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

} // namespace korvane::batch
