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

std::span<const RunOutput> RunOutputs()
{
    static const std::vector<RunOutput> outputs = [] {
        std::vector<RunOutput> all(TextOutputs.begin(), TextOutputs.end());
        if (const PictureSupport *pictures = Pictures())
            all.insert(all.end(), pictures->outputs.begin(), pictures->outputs.end());
        return all;
    }();
    return outputs;
}

OutputPaths NoOutputs() { return OutputPaths(RunOutputs().size()); }

std::span<const std::string> PicturePaths(const OutputPaths &paths)
{
    return std::span<const std::string>(paths).subspan(TextOutputs.size());
}

bool WantsPictures(const OutputPaths &paths)
{
    const auto outputs = RunOutputs();
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].picture && !paths[i].empty())
            return true;
    return false;
}

std::vector<sweep::OutputPattern> Patterns(const OutputPaths &paths)
{
    const auto outputs = RunOutputs();
    std::vector<sweep::OutputPattern> patterns;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (!paths[i].empty())
            patterns.push_back({ std::string(outputs[i].option), paths[i], outputs[i].needsRound });
    return patterns;
}

} // namespace korvane::batch
