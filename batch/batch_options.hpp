#pragma once

#include "batch/exit_codes.hpp"
#include "batch/run_outputs.hpp"
#include "model/run_controller.hpp"
#include "options/options.hpp"
#include "play/sweep_runs.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::batch {

/// What the command line asks for.
struct BatchOptions
{
    /// The option lists, the seeds (empty: one seed drawn from the clock) and the shard.
    play::SweepChoices sweep;
    /// The per-run outputs, one for each of the `OutputTable` that read the command line (empty:
    /// not asked for); in a sweep of several runs they are patterns with {run} and {seed}.
    OutputPaths outputs;
    std::string designPath; ///< the design file the points came from, if any
    std::string summaryPath; ///< one row per run; resumed when it exists
    std::string roundsTablePath; ///< every round of every run; needs `summaryPath`
    EvaluationPath evaluation = EvaluationPath::Fast;
    std::int32_t jobs = 0; ///< parallel runs; 0: one per core
    bool quiet = false; ///< no progress bar
    /// Plays the runs that the summary records again and compares (`--verify`): the summary
    /// and the rounds table are read, never written.
    bool verify = false;
    std::optional<std::uint64_t> sample; ///< runs of the summary to verify, drawn at random
};

/// The outcome of reading the command line: options to run with, or an exit code and the text
/// to print (help, the version or a list of values on stdout for `ExitCode::Done`, one error line
/// on stderr otherwise).
struct ParseResult
{
    std::optional<BatchOptions> options;
    int exitCode = Code(ExitCode::Done); ///< one of `ExitCodes`
    std::string message;
};

/// The program and its version, "korvane-batch 0.1.0": the first line that --version prints.
std::string ProgramVersion();

/// What --version prints: `ProgramVersion()`, then the build's line (`BuildLine()`).
std::string VersionText();

/// Reads the command line, with a flag for each of the outputs; never throws and never exits.
ParseResult ParseArguments(int argc, const char *const *argv, const OutputTable &outputs);

} // namespace korvane::batch
