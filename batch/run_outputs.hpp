#pragma once

#include "batch/run_record.hpp"

#include <array>
#include <ostream>
#include <string>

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
    void (*write)(std::ostream &out, FinishedRun &run);
};

inline constexpr std::size_t RunOutputCount = 4;

/// --csv, --grid, --map-png and --chart-png, in the order in which a run writes them.
extern const std::array<RunOutput, RunOutputCount> RunOutputs;

/// One path (or pattern) for each of `RunOutputs`, in its order; empty: not asked for.
using OutputPaths = std::array<std::string, RunOutputCount>;

/// Whether any output asked for is a picture.
bool WantsPictures(const OutputPaths &paths);

} // namespace korvane::batch
