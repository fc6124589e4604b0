#pragma once

#include "model/init.hpp"
#include "options/options.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::play {

/// A start file (`--start`) that every run of a sweep restores; its name and its grid's hash
/// stand for it, as the summary records it.
struct StartFile
{
    // Constructors of its own: as an aggregate inside the rows that CsvTable::Read builds it
    // makes GCC 12 warn that the row may be used uninitialised.
    StartFile() { }
    StartFile(std::string fileName, std::uint64_t gridHash, std::shared_ptr<const Start> start)
        : name(std::move(fileName))
        , hash(gridHash)
        , grid(std::move(start))
    {
    }

    std::string name; ///< the file as the command line names it; empty for none
    std::uint64_t hash = 0; ///< `GridHash` of its grid
    std::shared_ptr<const Start> grid; ///< none in a row read back from a summary

    bool given() const { return !name.empty(); }
    /// One start whatever names its file: the same grid is the same start.
    friend bool operator==(const StartFile &a, const StartFile &b)
    {
        return a.given() == b.given() && a.hash == b.hash;
    }
};

/// One run of a sweep: its number (from 1), its options, its seed and the start it restores.
/// With a start the selection keeps the window's world: the run's world is the start's.
struct NumberedRun
{
    std::int64_t number = 0;
    OptionSelection selection;
    std::uint32_t seed = 0;
    StartFile start {};

    friend bool operator==(const NumberedRun &, const NumberedRun &) = default;
};

/// Each option's default alone, in `Options()` order: the lists of a sweep that sets none.
std::vector<std::vector<OptionValue>> DefaultLists();

/// The runs a sweep asks for: every combination of the option lists and the seeds.
struct SweepChoices
{
    /// Each option's values, in `Options()` order, each list in the order given and each value
    /// at most once; an option that is not given holds its default alone. A single run has one
    /// value in each.
    std::vector<std::vector<OptionValue>> lists = DefaultLists();
    /// Design points (from a design file): when there are any, the runs are every point with
    /// every seed, in the points' order, and `lists` is not used.
    std::vector<OptionSelection> points;
    /// Seeds in the order given; empty means one seed chosen by the caller.
    std::vector<std::uint32_t> seeds;
    std::int32_t shardIndex = 0; ///< only the runs whose number is shardIndex modulo shardCount
    std::int32_t shardCount = 1;
    StartFile start; ///< the start of every run, if `start.given()`

    std::vector<OptionValue> &List(const OptionInfo &info) { return lists[OptionIndex(info)]; }
    const std::vector<OptionValue> &List(const OptionInfo &info) const
    {
        return lists[OptionIndex(info)];
    }
};

/// The options beyond the window that the sweep's tables record: those off their default in a
/// run of the sweep, each with its group (`WorldColumns`); none for a sweep in the window's world.
WorldColumns RecordsWorld(const SweepChoices &sweep);

/// The first problem of the options together (`ProblemOf`) that a run of the sweep would meet:
/// a design point's, or that of the lists' hardest values (each option's `Worst` value, the
/// others' first), with the option it is blamed on; nothing if there is none.
std::optional<OptionProblem> SweepProblem(const SweepChoices &sweep);

/// Throws `OptionsConflict` for `SweepProblem`'s problem.
void CheckSweep(const SweepChoices &sweep);

/// Most runs one sweep may have.
inline constexpr std::uint64_t MaxRuns = 10'000'000;

/// A sweep of more runs than `MaxRuns`: "the sweep has 12000000 runs, more than 10000000".
class TooManyRuns : public BadInput
{
public:
    explicit TooManyRuns(std::uint64_t runs);
    std::uint64_t runs() const { return runs_; }

private:
    std::uint64_t runs_;
};

/// Design points beside option lists that do not allow them: an option with several values
/// (`SeveralValues`), or one that the points set and that is given too (`GivenToo`). Each front
/// end words it with its own names for the option and the design.
class DesignConflict : public BadInput
{
public:
    enum class Kind { SeveralValues, GivenToo };
    DesignConflict(Kind kind, const OptionInfo &info);
    Kind kind() const { return kind_; }
    const OptionInfo &option() const { return *option_; }

private:
    Kind kind_;
    const OptionInfo *option_;
};

/// The base of every design point, the one run of the sweep's lists: the options the points do
/// not set take its values. Throws `DesignConflict` (`SeveralValues`) for the first option, in
/// `Options()` order, whose list holds more than one value.
OptionSelection DesignBase(const SweepChoices &sweep);

/// Throws `DesignConflict` (`GivenToo`) for the first option, in `Options()` order, that the
/// design sets and that is given beside it, whatever its value (both in `Options()` order).
void CheckDesignBeside(const std::vector<bool> &sets, const std::vector<bool> &given);

/// Most shards a sweep may be cut into (`--shard I/N`, N at most this).
inline constexpr std::int32_t MaxShards = 1'000'000;

/// Most runs played at once.
inline constexpr std::int32_t MaxJobs = 1024;

/// The text for a number of parallel runs out of range: "x" is not a number of parallel runs
/// 1..1024.
std::string NotAJobCount(std::string_view given);

/// Runs in the whole sweep (every shard): the product of the list lengths and the seed count.
std::uint64_t RunCount(const SweepChoices &sweep);

/// Every combination of the option lists and the seeds, numbered in `Options()` order: the
/// first option slowest, the seeds fastest; or every design point
/// with every seed, the seeds fastest. `defaultSeed` stands in when no seeds were given. Only the
/// runs of the shard are returned.
std::vector<NumberedRun> ExpandRuns(const SweepChoices &sweep, std::uint32_t defaultSeed);

/// The run at `index` (from 0) of every combination in `ExpandRuns`' order, every shard's, as
/// `ExpandRuns` gives it (numbered `index` + 1), without the others: a sweep looked into, never
/// expanded whole. `index` < `RunCount(sweep)`.
NumberedRun RunAt(const SweepChoices &sweep, std::uint64_t index, std::uint32_t defaultSeed);

/// Whether two runs play alike: options, seed and start, their numbers aside.
bool PlaysAlike(const NumberedRun &a, const NumberedRun &b);

/// Finds where a run stands in a sweep's order by its options, seed and start, in memory of the
/// order of the sweep's lists (never of its runs).
class PlanIndex
{
public:
    explicit PlanIndex(const SweepChoices &sweep);

    /// The index (from 0) of the sweep's run that plays as `run`, whatever its number; nothing
    /// if the sweep has none.
    std::optional<std::uint64_t> Find(const NumberedRun &run) const;

private:
    const SweepChoices &sweep_;
    /// Each list's values with their places in it, in `Options()` order; the points with theirs.
    std::vector<std::map<OptionValue, std::size_t>> lists_;
    std::map<OptionSelection, std::size_t> points_;
    /// The places of the seeds, in the seeds' order, unless they are in increasing order.
    std::vector<std::uint32_t> seedOrder_;
};

/// Throws `TooManyRuns` for a sweep of more than `MaxRuns` runs (`RunCount`): the last check of
/// every front end's sweep.
void CheckRunCount(const SweepChoices &sweep);

} // namespace korvane::play
