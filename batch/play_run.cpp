#include "batch/play_run.hpp"

#include "batch/output_file.hpp"
#include "model/run_controller.hpp"

#ifdef KORVANE_HAVE_PNG
#include "batch/film.hpp"
#include "draw/picture_display.hpp"
#endif

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace korvane::batch {
namespace {

    /// Prints the log and hands the chart drawings to the pictures, if there are any, and for
    /// a film the map drawings too; calls `startUp` once the first phase has drawn its map and
    /// empty chart.
    class BatchDisplay : public NullDisplay
    {
    public:
        BatchDisplay(
            RunDisplay *chart, RunDisplay *map, std::FILE *log, std::function<void()> startUp = {})
            : chart_(chart)
            , map_(map)
            , log_(log)
            , startUp_(std::move(startUp))
        {
        }
        void ClearMap() override
        {
            if (map_)
                map_->ClearMap();
        }
        void DrawAllCells() override
        {
            if (map_)
                map_->DrawAllCells();
        }
        void DrawCell(std::int32_t x, std::int32_t y) override
        {
            if (map_)
                map_->DrawCell(x, y);
        }
        void AppendLog(std::string_view line) override
        {
            if (!log_)
                return;
            std::fwrite(line.data(), 1, line.size(), log_);
            std::fputc('\n', log_);
        }
        void DrawChartFrame() override
        {
            if (chart_)
                chart_->DrawChartFrame();
            if (startUp_)
                std::exchange(startUp_, {})();
        }
        void DrawRound(std::int32_t iRound) override
        {
            if (chart_)
                chart_->DrawRound(iRound);
        }

    private:
        RunDisplay *chart_;
        RunDisplay *map_;
        std::FILE *log_;
        std::function<void()> startUp_;
    };

    void Play(
        RunResult &result, EvaluationPath evaluation, const OutputPaths &paths, RunWatch watch)
    {
        std::array<std::optional<OutputFile>, RunOutputCount> files;
        for (std::size_t i = 0; i < RunOutputCount; ++i)
            if (!paths[i].empty() && RunOutputs[i].write)
                files[i].emplace(paths[i]);

        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = result.run.seed;
        RunSetup setup;
        setup.evaluation = evaluation;
#ifdef KORVANE_HAVE_PNG
        std::unique_ptr<draw::PictureDisplay> owned;
        if (WantsPictures(paths))
            owned = std::make_unique<draw::PictureDisplay>(*world);
        draw::PictureDisplay *pictures = owned.get();
        std::optional<Film> film;
        const std::string &frames = paths[OutputIndex("--frames")];
        const std::string &video = paths[OutputIndex("--video")];
        if (!frames.empty() || !video.empty())
            film.emplace(frames, video);
        const auto addFrame = [&] { film->AddFrame(pictures->map(), pictures->chart()); };
        BatchDisplay display(pictures, film ? pictures : nullptr, watch.log,
            film ? std::function<void()>(addFrame) : nullptr);
#else
        draw::PictureDisplay *pictures = nullptr;
        BatchDisplay display(nullptr, nullptr, watch.log);
#endif
        setup.roundFinished = [&](const RoundState &state, const World &w) {
            result.record.Add(state, w);
#ifdef KORVANE_HAVE_PNG
            if (film)
                addFrame();
#endif
            if (watch.round)
                watch.round->store(state.RoundNo, std::memory_order_relaxed);
        };
        StartRun(*world, random, ToRunOptions(result.run.selection), display, setup);
        if (watch.log)
            std::fflush(watch.log);

        FinishedRun finished { result.record, *world, pictures };
        for (std::size_t i = 0; i < RunOutputCount; ++i) {
            if (!files[i])
                continue;
            RunOutputs[i].write(files[i]->stream(), finished);
            files[i]->Commit();
        }
#ifdef KORVANE_HAVE_PNG
        if (film)
            film->Finish();
#endif
        result.totals = world->KindTotals;
        result.gridHash = GridHash(*world);
    }

} // namespace

RunResult PlayRun(
    const RunSpec &run, EvaluationPath evaluation, const OutputPaths &paths, RunWatch watch)
{
    RunResult result;
    result.run = run;
    try {
        Play(result, evaluation, paths, watch);
        result.ok = true;
    } catch (const std::exception &e) {
        result.error = e.what();
    }
    return result;
}

} // namespace korvane::batch
