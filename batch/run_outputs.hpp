#pragma once

#include "batch/run_record.hpp"

#include <array>
#include <ostream>
#include <string>
#include <string_view>

namespace korvane::draw {
class PictureDisplay;
}

namespace korvane::batch {

/// What a run that has ended leaves for its outputs.
struct FinishedRun
{
    const RunRecord &record;
    const World &world;
    /// The chart as drawn during the run, and a map to draw on; null unless a picture was asked
    /// for.
    draw::PictureDisplay *pictures = nullptr;
};

/// A file that each run can write: its command-line option and how it is written.
struct RunOutput
{
    const char *option; ///< "--csv"
    const char *help; ///< what the file holds, for --help
    bool picture; ///< drawn: needs `FinishedRun::pictures`
    /// Writes the file once the run has ended; null for the film (--frames, --video), which
    /// is written while the run plays.
    void (*write)(std::ostream &out, FinishedRun &run);
};

inline constexpr std::size_t RunOutputCount = 6;

/// --csv, --grid, --map-png, --chart-png, --frames and --video, in the order in which a run
/// writes them.
extern const std::array<RunOutput, RunOutputCount> RunOutputs;

/// The place of an output in `RunOutputs` by its option ("--frames").
std::size_t OutputIndex(std::string_view option);

/// One path (or pattern) for each of `RunOutputs`, in its order; empty: not asked for.
using OutputPaths = std::array<std::string, RunOutputCount>;

/// Whether any output asked for is a picture.
bool WantsPictures(const OutputPaths &paths);

} // namespace korvane::batch
