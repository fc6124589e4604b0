#pragma once

#include "model/run_controller.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace korvane::sweep {

/// What a verification checks: a summary, and the rounds table beside it if one is given.
struct VerifyRequest
{
    std::string summaryPath;
    std::string roundsTablePath; ///< empty: the summary alone
    /// Runs to check, drawn at random with `sampleSeed` (every recorded run if there are no
    /// more); none: every recorded run.
    std::optional<std::uint64_t> sample;
    std::uint32_t sampleSeed = 0;
    /// The start file of a sweep that started from one; empty: each row's, found by the name
    /// it records (as given, else beside the summary).
    std::string startPath;
    EvaluationPath evaluation = EvaluationPath::Fast;
    std::int32_t jobs = 0; ///< runs played at once; 0: one per core
    const std::atomic<bool> *stop = nullptr; ///< once set, no more runs are played
};

/// A recorded run that its replay does not give.
struct Mismatch
{
    std::int64_t run = 0;
    /// One line: the first field or line that differs, with what the file records and what the
    /// run gives ("unlike_pairs is 1280 in s.csv, 1090 played again").
    std::string what;
};

/// What a verification found.
struct VerifyReport
{
    std::uint64_t recorded = 0; ///< runs the summary records
    std::uint64_t checked = 0; ///< runs played again and compared
    std::uint64_t differ = 0; ///< of them, those that a replay does not give
    bool stopped = false; ///< `stop` ended it before every run was checked
};

/// Plays each run that the summary records (or a sample of them) again from its recorded
/// options, seed and start, compares the row it writes with the summary's row byte for byte
/// and, with a rounds table, its rounds with the table's lines of the run, and calls
/// `mismatch` for each run that differs, in the summary's order. The files are read as they
/// come, a block of runs at a time. Throws `BadInput` for a summary or a table that is not one
/// (or not a regular file), for a start file that is not there or holds another grid than the
/// one recorded, and std::runtime_error if a file cannot be read.
VerifyReport Verify(const VerifyRequest &request,
    const std::function<void(const Mismatch &)> &mismatch,
    const std::function<void(std::uint64_t checked, std::uint64_t total)> &progress = {});

} // namespace korvane::sweep
