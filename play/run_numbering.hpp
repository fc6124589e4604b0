#pragma once

#include "play/line_reader.hpp"
#include "play/resume.hpp"
#include "play/sweep_runs.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::play {

/// The runs of a sweep, looked up by number one at a time, numbered as the plan numbers them or,
/// for a sweep that grew, as the summary that it goes on with has them: the plan is never
/// expanded whole, so that a shard of ten runs of a plan of ten million keeps its ten.
class PlannedRuns
{
public:
    /// The sweep's plan (every shard's runs, with its seeds or else `defaultSeed`), numbered
    /// as planned; the sweep's shard is this command's share. The sweep is not copied (its seeds
    /// may be ten million): it must outlive this.
    PlannedRuns(const SweepChoices &sweep, std::uint32_t defaultSeed);

    /// Numbers the runs so that a sweep can grow (more seeds, more values in a list, more design
    /// points): `read()` gives the summary's lines from its start, each time it is called (a
    /// pass or two). When the summary records each of its runs under the number the plan gives
    /// it (a new summary, a resume of the same plan, seeds added to one combination), the
    /// numbers stay the plan's. Otherwise, when every run it records is one of the plan's (by
    /// its options, seed and start, whatever its number), each recorded run keeps the number
    /// it has there, and the plan's other runs are numbered on from the highest recorded
    /// number, in plan order. A shard (`shardCount` > 1) numbers them on from the highest
    /// number it holds of another shard's run instead (the numbers after it that it holds too
    /// counted in), so that every shard that goes on from one summary numbers them alike
    /// however far each got: it throws `BadInput` if the summary lacks a run below that (a
    /// shard's own summary: a grown sweep's shards go on from the summary of the whole sweep)
    /// or if the runs recorded past it are not numbered as a sweep grown from it numbers them.
    /// A summary that is not one, or that records a run the plan lacks, leaves the plan's
    /// numbers, for `PlanResume` to refuse. A grown sweep keeps 16 bytes for each of its
    /// recorded runs.
    /// Returns whether the numbers changed.
    bool NumberAs(const std::function<LineReader()> &read, const std::string &name);

    /// Runs in the plan (every shard's).
    std::uint64_t planned() const { return planned_; }
    /// The highest number of any run (every shard's): runs are numbered 1..count() at most.
    std::int64_t count() const;
    /// This command's run of the number; nothing for another shard's or a number no run has.
    std::optional<NumberedRun> Run(std::int64_t number) const;
    /// The run of the number of any shard; nothing for a number no run has.
    std::optional<NumberedRun> AnyRun(std::int64_t number) const;
    /// This command's runs, in run order, but those whose numbers `skip` holds.
    std::vector<NumberedRun> Runs(const RunSet *skip = nullptr) const;
    /// The lookup that `PlanResume` takes; valid while this lives.
    SweepRuns Lookup() const;
    const SweepChoices &sweep() const { return sweep_; }

private:
    /// The number of the plan's run at `index`.
    std::int64_t NumberOf(std::uint64_t index) const;
    /// The index of the plan's run numbered `number`, of any shard.
    std::optional<std::uint64_t> IndexOf(std::int64_t number) const;
    /// Runs whose index is below `index` and that keep their recorded number.
    std::uint64_t KeptBelow(std::uint64_t index) const;

    const SweepChoices &sweep_;
    std::uint32_t defaultSeed_;
    std::uint64_t planned_;
    bool asPlanned_ = true;
    /// Of a grown sweep: the runs that keep their recorded numbers (all up to `base_`), as
    /// (plan index, number) by index, and as (number, plan index) by number; the plan's other
    /// runs are numbered on from `base_` in plan order.
    std::int64_t base_ = 0;
    std::vector<std::pair<std::uint64_t, std::int64_t>> kept_;
    std::vector<std::pair<std::int64_t, std::uint64_t>> keptByNumber_;
};

} // namespace korvane::play
