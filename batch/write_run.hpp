#pragma once

#include "batch/play_run.hpp"
#include "batch/run_outputs.hpp"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace korvane::batch {

/// How korvane-batch watches a run while it plays.
struct RunWatch
{
    std::FILE *log = nullptr; ///< receives the run log, a line at a time; none when null
    std::atomic<std::int32_t> *round = nullptr; ///< set to each round as it ends, if not null
    /// Once set, the run stops within the step in progress and writes nothing more.
    const std::atomic<bool> *stop = nullptr;
};

/// What korvane-batch makes of a run: its result, and the write that failed, if one did.
struct WrittenRun
{
    RunResult result;
    /// "FILE: reason" of a write or flush that failed (the run has failed then); empty if none.
    std::string writeFailure;
};

/// Plays one run and writes the outputs asked for (`paths`, in the order of `RunOutputs`).
/// Never throws: an output that cannot be written makes a failed result that says why; one
/// that cannot even be opened stops the run before it starts.
WrittenRun PlayAndWrite(
    const RunSpec &run, EvaluationPath evaluation, const OutputPaths &paths, RunWatch watch = {});

} // namespace korvane::batch
