#pragma once

#include "batch/batch_options.hpp"
#include "play/sweep_runs.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::sweep {

/// Whether the command line asks for a sweep (a summary row per run) rather than one run with
/// its log: several runs, a summary file or a shard.
bool IsSweep(const batch::BatchOptions &options);

/// The pattern with {run} and {seed} replaced.
std::string ExpandPattern(const std::string &pattern, const play::RunSpec &run);

/// A frames path with {round} replaced by the frame number, in four digits or more.
std::string ExpandRound(const std::string &path, std::int32_t frame);

/// Whether the path is one of the frames that the pattern with {round} names.
bool IsFrameOf(const std::string &pattern, const std::string &path);

/// The run's output paths from the patterns.
batch::OutputPaths PathsFor(const batch::OutputPaths &patterns, const play::RunSpec &run);

/// Why a file could not be created where the path points ("... is a directory", "no folder
/// ..."), found without creating it; nothing if it could. A link is judged by what it ends at.
std::optional<std::string> Unwritable(const std::string &path);

/// A file of the sweep besides the runs' outputs, which no output may be: one it reads, writes or
/// both, with the option that names it.
struct PlanFile
{
    std::string_view option; ///< "--summary"
    std::string path;
};

/// The sweep's own files that the command line names: the summary, the rounds table, the design.
std::vector<PlanFile> PlanFiles(const batch::BatchOptions &options);

/// Checks the runs' outputs before anything is written: throws `BadInput` naming both if two
/// outputs of the runs (a frame included) or an output and one of `files` are one file, by
/// whatever names (`./a.csv`, `dir/../a.csv`, a link, a hard link), else std::runtime_error
/// naming the first output that cannot be written (for the frames, the first frame's).
void CheckOutputs(const batch::OutputPaths &patterns, const std::vector<play::RunSpec> &runs,
    const std::vector<PlanFile> &files = {});

} // namespace korvane::sweep
