#include "batch/batch_options.hpp"
#include "batch/output_file.hpp"
#include "batch/run_record.hpp"
#include "model/run_controller.hpp"

#ifdef KORVANE_HAVE_PNG
#include "ui/picture_display.hpp"

#include <QGuiApplication>
#endif

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using namespace korvane;
using namespace korvane::batch;

/// Prints the log to stdout and hands the chart drawings to an optional picture.
class BatchDisplay : public NullDisplay
{
public:
    explicit BatchDisplay(RunDisplay *chart)
        : chart_(chart)
    {
    }
    void AppendLog(std::string_view line) override
    {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    void DrawChartFrame() override
    {
        if (chart_)
            chart_->DrawChartFrame();
    }
    void DrawRound(std::int32_t iRound) override
    {
        if (chart_)
            chart_->DrawRound(iRound);
    }

private:
    RunDisplay *chart_;
};

void OpenIfAsked(std::optional<OutputFile> &file, const std::string &path)
{
    if (!path.empty())
        file.emplace(path);
}

int RunOnce(const BatchOptions &options, int argc, char **argv)
{
    OptionSelection selection;
    for (std::size_t g = 0; g < OptionGroupCount; ++g) {
        if (options.choices[g].size() != 1) {
            std::cerr << "korvane-batch: one value per option: lists of values are not supported\n";
            return 2;
        }
        selection.index[g] = options.choices[g].front();
    }
    if (options.seeds.size() > 1) {
        std::cerr << "korvane-batch: --seed: one seed: lists of seeds are not supported\n";
        return 2;
    }
#ifndef KORVANE_HAVE_PNG
    if (!options.mapPngPath.empty() || !options.chartPngPath.empty()) {
        std::cerr << "korvane-batch: this build has no PNG output (built without Qt)\n";
        return 2;
    }
#endif

    std::uint32_t seed = 0;
    if (options.seeds.empty()) {
        seed = ClockSeed();
        std::cerr << "seed " << seed << '\n';
    } else {
        seed = options.seeds.front();
    }

    std::optional<OutputFile> csv, grid, mapPng, chartPng;
    try {
        OpenIfAsked(csv, options.csvPath);
        OpenIfAsked(grid, options.gridPath);
        OpenIfAsked(mapPng, options.mapPngPath);
        OpenIfAsked(chartPng, options.chartPngPath);
    } catch (const std::runtime_error &e) {
        std::cerr << "korvane-batch: " << e.what() << '\n';
        return 1;
    }

    auto world = std::make_unique<World>();
    RandomSource random;
    random.fixedSeed = seed;
    RunRecord record;
    RunSetup setup;
    setup.evaluation = options.evaluation;
    setup.roundFinished = [&record](
                              const RoundState &state, const World &w) { record.Add(state, w); };

#ifdef KORVANE_HAVE_PNG
    // Text on the chart needs a Gui application; it never needs a display.
    std::unique_ptr<QGuiApplication> gui;
    std::unique_ptr<ui::PictureDisplay> pictures;
    if (mapPng || chartPng) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        gui = std::make_unique<QGuiApplication>(argc, argv);
        pictures = std::make_unique<ui::PictureDisplay>(*world);
    }
    BatchDisplay display(pictures.get());
#else
    (void)argc;
    (void)argv;
    BatchDisplay display(nullptr);
#endif

    StartRun(*world, random, ToRunOptions(selection), display, setup);
    std::fflush(stdout);

    try {
        if (csv) {
            WriteRoundTable(csv->stream(), record);
            csv->Commit();
        }
        if (grid) {
            WriteGrid(grid->stream(), *world);
            grid->Commit();
        }
#ifdef KORVANE_HAVE_PNG
        if (mapPng) {
            pictures->ClearMap();
            pictures->DrawAllCells();
            ui::WritePng(pictures->map(), mapPng->stream());
            mapPng->Commit();
        }
        if (chartPng) {
            ui::WritePng(pictures->chart(), chartPng->stream());
            chartPng->Commit();
        }
#endif
    } catch (const std::runtime_error &e) {
        std::cerr << "korvane-batch: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const ParseResult parsed = ParseArguments(argc, argv);
    if (!parsed.options) {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message << '\n';
        return parsed.exitCode;
    }
    return RunOnce(*parsed.options, argc, argv);
}
