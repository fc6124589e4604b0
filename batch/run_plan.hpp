#pragma once

#include "model/options.hpp"

#include <array>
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

    friend bool operator==(const RunSpec &, const RunSpec &) = default;
};

/// The runs a sweep asks for: every combination of the option lists and the seeds.
struct SweepChoices
{
    /// The chosen item indices of each option group, in `OptionGroup` order; a single run uses
    /// one of each. The threshold's list may hold -1 for a value that is none of the captions:
    /// the value at the same place in `thresholds` (`SetThresholds` fills both).
    std::array<std::vector<std::int32_t>, OptionGroupCount> choices;
    std::vector<double> thresholds;
    /// The values of each world option (`WorldOptions()` order) as `OptionText` writes them;
    /// an empty list is the default alone. The sweep varies them after the groups.
    std::array<std::vector<std::string>, 3> world;
    /// Design points (from a design file): when there are any, the runs are every point with
    /// every seed, in the points' order, and `choices` is not used.
    std::vector<OptionSelection> points;
    /// Seeds in the order given; empty means one seed chosen by the caller.
    std::vector<std::uint32_t> seeds;
    std::int32_t shardIndex = 0; ///< only the runs whose number is shardIndex modulo shardCount
    std::int32_t shardCount = 1;
};

/// Sets the threshold's list to these values.
void SetThresholds(SweepChoices &sweep, const std::vector<double> &values);

/// Whether a run of the sweep plays in a world other than the window's, which its tables then
/// record.
bool RecordsWorld(const SweepChoices &sweep);

/// Throws `BadInput` (`CheckShape`'s, without the option's name) for a combination of size and
/// population of the sweep that leaves no empty cell.
void CheckShapes(const SweepChoices &sweep);

/// Most runs one sweep may have.
inline constexpr std::uint64_t MaxRuns = 10'000'000;

/// Most runs played at once.
inline constexpr std::int32_t MaxJobs = 1024;

/// The text for a number of parallel runs out of range: "x" is not a number of parallel runs
/// 1..1024.
std::string NotAJobCount(std::string_view given);

/// Runs in the whole sweep (every shard): the product of the list lengths and the seed count.
std::uint64_t RunCount(const SweepChoices &sweep);

/// Every combination of the option lists and the seeds, numbered in `OptionGroup` order, then
/// size, agents and shares: the first group slowest, the seeds fastest; or every design point
/// with every seed, the seeds fastest. `defaultSeed` stands in when no seeds were given. Only the
/// runs of the shard are returned.
std::vector<RunSpec> ExpandRuns(const SweepChoices &sweep, std::uint32_t defaultSeed);

} // namespace korvane::batch
