#pragma once

#include "play/resume.hpp"
#include "play/run_plan.hpp"

#include <cstdint>
#include <vector>

namespace korvane::play {

/// Numbers the runs of a sweep that goes on with a summary, so that a sweep can grow (more
/// seeds, more values in a list, more design points): `runs` are every run of the plan, of every
/// shard, as `ExpandRuns` numbers them. When the summary records each of its runs under the
/// number the plan gives it (a new summary, a resume of the same plan, seeds added to one
/// combination), the runs are returned as they are. Otherwise, when every run it records is one
/// of the plan's (by its options, seed and start, whatever its number), each recorded run keeps
/// the number it has there, and the plan's other runs are numbered on from the highest recorded
/// number, in plan order; the runs come back in run order. A shard (`shardCount` > 1) numbers
/// them on from the highest number it holds of another shard's run instead (the numbers after it
/// that it holds too counted in), so that every shard that goes on from one summary numbers them
/// alike however far each got: it throws `BadInput` if the summary lacks a run below that (a
/// shard's own summary: a grown sweep's shards go on from the summary of the whole sweep) or if
/// the runs recorded past it are not numbered as a sweep grown from it numbers them. A summary
/// that is not one, or that records a run the plan lacks, leaves the runs as they are, for
/// `PlanResume` to refuse.
std::vector<RunSpec> NumberAsRecorded(const FileText &summary, std::vector<RunSpec> runs,
    std::int32_t shardIndex = 0, std::int32_t shardCount = 1);

} // namespace korvane::play
