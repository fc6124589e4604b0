#include "batch/run_outputs.hpp"

#include "play/run_tables.hpp"

namespace korvane::batch {

using namespace korvane::play;
namespace {

    const std::array<RunOutput, 2> TextOutputs { {
        // option, help, needsRound, extensions, picture, write, columns
        { "--csv", "write a CSV row for the start (tick 0) and one for each round", false, {},
            false,
            [](std::ostream &out, const FinishedRun &run) { WriteRoundTable(out, run.record); },
            [] { return RunRoundsTable().Header(); } },
        { "--grid",
            "write the final grid as N lines of N digits, 55 in the window's world (0 empty)",
            false, {}, false,
            [](std::ostream &out, const FinishedRun &run) { WriteGrid(out, run.world); } },
    } };

} // namespace

OutputTable::OutputTable(const PictureSupport *pictures)
    : pictures_(pictures)
    , outputs_(TextOutputs.begin(), TextOutputs.end())
{
    if (pictures)
        outputs_.insert(outputs_.end(), pictures->outputs.begin(), pictures->outputs.end());
}

std::span<const std::string> OutputTable::PicturePaths(const OutputPaths &paths) const
{
    return std::span<const std::string>(paths).subspan(TextOutputs.size());
}

bool OutputTable::WantsPictures(const OutputPaths &paths) const
{
    for (std::size_t i = 0; i < outputs_.size(); ++i)
        if (outputs_[i].picture && !paths[i].empty())
            return true;
    return false;
}

std::vector<sweep::OutputPattern> OutputTable::Patterns(const OutputPaths &paths) const
{
    std::vector<sweep::OutputPattern> patterns;
    for (std::size_t i = 0; i < outputs_.size(); ++i)
        if (!paths[i].empty())
            patterns.push_back(
                { std::string(outputs_[i].option), paths[i], outputs_[i].needsRound });
    return patterns;
}

} // namespace korvane::batch
