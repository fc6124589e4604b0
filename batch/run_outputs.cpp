#include "batch/run_outputs.hpp"

#ifdef KORVANE_HAVE_PNG
#include "draw/picture_display.hpp"
#endif

#include <stdexcept>

namespace korvane::batch {
namespace {

    void WriteMapPng([[maybe_unused]] std::ostream &out, [[maybe_unused]] FinishedRun &run)
    {
#ifdef KORVANE_HAVE_PNG
        run.pictures->ClearMap();
        run.pictures->DrawAllCells();
        draw::WritePng(run.pictures->map(), out);
#else
        throw std::runtime_error("this build has no PNG output (built without Qt)");
#endif
    }

    void WriteChartPng([[maybe_unused]] std::ostream &out, [[maybe_unused]] FinishedRun &run)
    {
#ifdef KORVANE_HAVE_PNG
        draw::WritePng(run.pictures->chart(), out);
#else
        throw std::runtime_error("this build has no PNG output (built without Qt)");
#endif
    }

} // namespace

const std::array<RunOutput, RunOutputCount> RunOutputs { {
    { "--csv", "write phase,round,changes and the kind totals of every round", false,
        [](std::ostream &out, FinishedRun &run) { WriteRoundTable(out, run.record); } },
    { "--grid", "write the final grid as 55 lines of 55 digits (0 empty)", false,
        [](std::ostream &out, FinishedRun &run) { WriteGrid(out, run.world); } },
    { "--map-png", "write the final map as a 440 x 440 PNG", true, WriteMapPng },
    { "--chart-png", "write the chart as it stands at the end as a PNG", true, WriteChartPng },
    { "--frames",
        "write map and chart as a PNG at the start and after each round; FILE has {round}", true,
        nullptr },
    { "--video", "make an .mp4 or .gif film of the frames with ffmpeg, 10 frames a second", true,
        nullptr },
} };

std::size_t OutputIndex(std::string_view option)
{
    for (std::size_t i = 0; i < RunOutputCount; ++i)
        if (RunOutputs[i].option == option)
            return i;
    throw std::logic_error("no output " + std::string(option));
}

bool WantsPictures(const OutputPaths &paths)
{
    for (std::size_t i = 0; i < RunOutputCount; ++i)
        if (RunOutputs[i].picture && !paths[i].empty())
            return true;
    return false;
}

} // namespace korvane::batch
