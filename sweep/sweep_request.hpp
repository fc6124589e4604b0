#pragma once

#include "play/sweep_runs.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::sweep {

/// A file that each run of a sweep writes, named by a pattern.
struct OutputPattern
{
    std::string option; ///< the option that names it, for the messages: "--csv"
    std::string pattern; ///< with {run} and {seed}; for a file per frame with {round} too
    bool frames = false; ///< one file per frame: the pattern holds {round}
};

/// One command that wrote to the described files.
struct Invocation
{
    /// The program and its version, as the descriptor names its writer: "korvane-batch 0.2.0",
    /// "korvane (Python) 0.2.0". The build is the one this code was compiled in.
    std::string program;
    std::vector<std::string> command; ///< its words, the program's name first
    std::string host;
    std::string start; ///< UTC, ISO 8601
    std::string end; ///< empty while it runs, and for one stopped before it could say
    std::int64_t played = 0; ///< runs it played
    std::int64_t kept = 0; ///< runs it found recorded and kept
    std::optional<int> exitCode; ///< none while it runs
};

/// What the files of a sweep need to know of it: what it plays, the files it reads and writes,
/// and the command that asked for it. korvane-batch makes it from its command line, the Python
/// package from its arguments.
struct SweepRequest
{
    /// The option lists, the seeds (empty: one seed drawn from the clock), the design points,
    /// the shard and the start.
    play::SweepChoices choices;
    std::string designPath; ///< the design file the points came from, if any
    std::string summaryPath; ///< one row per run; resumed when it exists
    std::string roundsTablePath; ///< every round of every run; needs `summaryPath`
    /// The per-run outputs asked for, in the order a run writes them; in a sweep of several runs
    /// their patterns hold {run} or {seed}.
    std::vector<OutputPattern> outputs;
    Invocation invocation; ///< the command, as the descriptor records it
};

} // namespace korvane::sweep
