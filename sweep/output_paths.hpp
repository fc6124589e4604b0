#pragma once

#include "play/sweep_runs.hpp"
#include "sweep/sweep_request.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::sweep {

/// The pattern with {run} and {seed} replaced.
std::string ExpandPattern(const std::string &pattern, const play::NumberedRun &run);

/// A frames path with {round} replaced by the frame number, in four digits or more.
std::string ExpandRound(const std::string &path, std::int32_t frame);

/// Whether the path is one of the frames that the pattern with {round} names.
bool IsFrameOf(const std::string &pattern, const std::string &path);

/// The run's output paths from the patterns (an empty pattern gives an empty path).
std::vector<std::string> PathsFor(
    const std::vector<std::string> &patterns, const play::NumberedRun &run);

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

/// The sweep's own files that the request names: the summary and its descriptor, the rounds
/// table, the design and the start.
std::vector<PlanFile> PlanFiles(const SweepRequest &request);

/// Checks the runs' outputs before anything is written: throws `BadInput` naming both if two
/// outputs of the runs (a frame included) or an output and one of `files` are one file, by
/// whatever names (`./a.csv`, `dir/../a.csv`, a link, a hard link), else std::runtime_error
/// naming the first output that cannot be written (for the frames, the first frame's).
void CheckOutputs(const std::vector<OutputPattern> &outputs,
    const std::vector<play::NumberedRun> &runs, const std::vector<PlanFile> &files = {});

} // namespace korvane::sweep
