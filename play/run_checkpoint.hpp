#pragma once

#include "model/checkpoint.hpp"
#include "play/play_run.hpp"
#include "play/run_record.hpp"
#include "play/sweep_runs.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::play {

/// The first word of a run checkpoint's first line; its second is the version.
inline constexpr std::string_view RunCheckpointFormat = "korvane-run";
inline constexpr std::int32_t RunCheckpointVersion = 1;
/// Most bytes a run checkpoint is read of: far beyond what the largest world and the longest run
/// write.
inline constexpr std::size_t MaxRunCheckpointBytes = std::size_t { 1 } << 30;

/// A run as a program plays it, saved between two of its pieces: the run (number, options by
/// their texts, seed, start file), the rounds and phases recorded, the log written, and the
/// model's checkpoint.
struct RunCheckpoint
{
    NumberedRun run;
    RunRecord record;
    std::vector<std::string> log;
    Checkpoint model;
};

/// The text of the player's run, with its log so far: a header of `key value` lines, the log,
/// the rounds and the phases, then the model's checkpoint (see docs/GUIDE.md). Throws
/// std::invalid_argument for a run that failed, which plays no more.
std::string WriteRunCheckpoint(const RunPlayer &player, const std::vector<std::string> &log);

/// The run checkpoint that the text holds, exactly as `WriteRunCheckpoint` writes it, its model's
/// options, seed and start those of its run; throws `BadInput` ("line N: why") otherwise.
RunCheckpoint ReadRunCheckpoint(std::string_view text);

} // namespace korvane::play
