#pragma once

#include "batch/run_outputs.hpp"
#include "play/play_run.hpp"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace korvane::batch {

/// How korvane-batch watches a run while it plays.
struct RunWatch
{
    /// Receives the run log, a line at a time, flushed after each round; none when null.
    std::FILE *log = nullptr;
    std::atomic<std::int32_t> *round = nullptr; ///< set to each round as it ends, if not null
    /// Once set, the run stops within the step in progress and writes nothing more.
    const std::atomic<bool> *stop = nullptr;
    std::atomic<std::int32_t> *played = nullptr; ///< counts the rounds of all phases, if not null
};

/// What korvane-batch makes of a run: its result, and the write that failed, if one did.
struct WrittenRun
{
    play::RunResult result;
    /// "FILE: reason" of a write or flush that failed (the run has failed then); empty if none.
    std::string writeFailure;
};

/// Plays one run and writes the outputs of the table asked for (`paths`, in its order).
/// Never throws: an output that cannot be written makes a failed result that says why; one
/// that cannot even be opened stops the run before it starts. A run whose stop is set before it
/// starts opens nothing and builds no world.
WrittenRun PlayAndWrite(const play::NumberedRun &run, EvaluationPath evaluation,
    const OutputTable &outputs, const OutputPaths &paths, RunWatch watch = {});

} // namespace korvane::batch
