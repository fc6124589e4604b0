#pragma once

#include "batch/batch_options.hpp"
#include "batch/run_record.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::batch {

/// One run of a sweep: its number (from 1), its options and its seed.
struct RunSpec
{
    std::int64_t number = 0;
    OptionSelection selection;
    std::uint32_t seed = 0;
};

/// Every combination of the option lists and the seeds, numbered in the documented order:
/// --rounds slowest, then --mode, --search, --impact, --distance, --threshold, seeds fastest.
/// `defaultSeed` stands in when no seeds were given. Only the runs of the shard are returned.
std::vector<RunSpec> ExpandRuns(const BatchOptions &options, std::uint32_t defaultSeed);

/// The pattern with {run} and {seed} replaced.
std::string ExpandPattern(const std::string &pattern, const RunSpec &run);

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

/// The summary's header line (without the line break).
std::string SummaryHeader();

/// A run's summary row (without the line break).
std::string SummaryRow(const RunResult &result);

/// The key a summary row is recognised by when a sweep is resumed: seed and the six captions.
std::string RunKey(const OptionSelection &selection, std::uint32_t seed);

/// The keys of the runs recorded in a summary's text; throws std::runtime_error naming the
/// problem if the text is not a summary. A last line without its line break (a row cut short
/// when a sweep was killed) is not a row: `completeLength` is the length up to it.
std::vector<std::string> RecordedRuns(const std::string &text, std::size_t &completeLength);

} // namespace korvane::batch
