#pragma once

#include "batch/run_outputs.hpp"
#include "batch/run_record.hpp"
#include "batch/sweep_plan.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace korvane::batch {

/// What one run produced.
struct RunResult
{
    RunSpec run;
    bool ok = false;
    std::string error; ///< why it failed
    RunRecord record;
    std::array<std::int32_t, KindCount + 1> totals {};
    std::uint64_t gridHash = 0;
};

/// How a run is watched while it plays.
struct RunWatch
{
    std::FILE *log = nullptr; ///< receives the run log, a line at a time; none when null
    std::atomic<std::int32_t> *round = nullptr; ///< set to each round as it ends, if not null
};

/// Plays one run in a world and with a random source of its own, then writes the outputs
/// asked for (`paths`, in the order of `RunOutputs`). Never throws: an output that cannot be
/// written makes a failed result that says why; one that cannot even be opened stops the run
/// before it starts.
RunResult PlayRun(
    const RunSpec &run, EvaluationPath evaluation, const OutputPaths &paths, RunWatch watch = {});

} // namespace korvane::batch
