#pragma once

#include "model/options.hpp"
#include "model/run_controller.hpp"

#include <cstdint>
#include <optional>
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
    /// Output paths; in a sweep of several runs they are patterns with {run} and {seed}.
    std::string csvPath;
    std::string gridPath;
    std::string mapPngPath;
    std::string chartPngPath;
    std::string summaryPath; ///< one row per run; resumed when it exists
    EvaluationPath evaluation = EvaluationPath::Fast;
    std::int32_t jobs = 0; ///< parallel runs; 0: one per core
    std::int32_t shardIndex = 0; ///< run only the runs whose number is shardIndex modulo shardCount
    std::int32_t shardCount = 1;
    bool quiet = false; ///< no progress bar
};

/// Most runs one sweep may have.
inline constexpr std::uint64_t MaxRuns = 10'000'000;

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

/// Parses a seed list: "5", "1..100", "5,9,20..29"; each seed 0..4294967295.
/// Returns an empty optional and sets `error` if the text is not such a list.
std::optional<std::vector<std::uint32_t>> ParseSeeds(const std::string &text, std::string &error);

} // namespace korvane::batch
