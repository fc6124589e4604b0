#pragma once

#include "batch/batch_options.hpp"
#include "batch/run_plan.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::batch {

/// Whether the command line asks for a sweep (a summary row per run) rather than one run with
/// its log: several runs, a summary file or a shard.
bool IsSweep(const BatchOptions &options);

/// The pattern with {run} and {seed} replaced.
std::string ExpandPattern(const std::string &pattern, const RunSpec &run);

/// A frames path with {round} replaced by the frame number, in four digits or more.
std::string ExpandRound(const std::string &path, std::int32_t frame);

/// Whether the path is one of the frames that the pattern with {round} names.
bool IsFrameOf(const std::string &pattern, const std::string &path);

/// The run's output paths from the patterns.
OutputPaths PathsFor(const OutputPaths &patterns, const RunSpec &run);

/// Why a file could not be created where the path points ("... is a directory", "no folder
/// ..."), found without creating it; nothing if it could.
std::optional<std::string> Unwritable(const std::string &path);

/// Checks the runs' outputs before anything is written: throws `BadInput` if two runs or two
/// outputs of a run would write one file (a frame included), else std::runtime_error naming the
/// first output that cannot be written (for the frames, the first frame's).
void CheckOutputs(const OutputPaths &patterns, const std::vector<RunSpec> &runs);

} // namespace korvane::batch
