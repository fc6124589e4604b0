#pragma once

#include "batch/run_outputs.hpp"
#include "model/options.hpp"
#include "model/run_controller.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::batch {

/// What the command line asks for.
struct BatchOptions
{
    /// The chosen item indices of each option group; a single run uses one of each.
    std::array<std::vector<std::int32_t>, OptionGroupCount> choices;
    /// Seeds in the order given; empty means one seed drawn from the clock.
    std::vector<std::uint32_t> seeds;
    /// The per-run outputs, in the order of `RunOutputs`; in a sweep of several runs they are
    /// patterns with {run} and {seed}.
    OutputPaths outputs;
    std::string summaryPath; ///< one row per run; resumed when it exists
    std::string roundsTablePath; ///< every round of every run; needs `summaryPath`
    EvaluationPath evaluation = EvaluationPath::Fast;
    std::int32_t jobs = 0; ///< parallel runs; 0: one per core
    std::int32_t shardIndex = 0; ///< run only the runs whose number is shardIndex modulo shardCount
    std::int32_t shardCount = 1;
    bool quiet = false; ///< no progress bar
};

/// Most runs one sweep may have.
inline constexpr std::uint64_t MaxRuns = 10'000'000;

/// Input that cannot be run: `what()` is the one line to print, naming the option.
class BadInput : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

/// The outcome of reading the command line: options to run with, or an exit code and the text
/// to print (help on stdout for code 0, one error line on stderr otherwise).
struct ParseResult
{
    std::optional<BatchOptions> options;
    int exitCode = 0;
    std::string message;
};

/// Reads the command line; never throws and never exits.
ParseResult ParseArguments(int argc, const char *const *argv);

/// Parses a seed list: "5", "1..100", "5,9,20..29"; each seed 0..4294967295, none twice.
/// Throws `BadInput` saying what is wrong with the text.
std::vector<std::uint32_t> ParseSeeds(const std::string &text);

/// Runs in the whole sweep (every shard): the product of the list lengths and the seed count.
std::uint64_t RunCount(const BatchOptions &options);

} // namespace korvane::batch
