#include "batch/play_run.hpp"

#include "batch/output_file.hpp"
#include "model/run_controller.hpp"

#ifdef KORVANE_HAVE_PNG
#include "draw/picture_display.hpp"
#endif

#include <memory>
#include <optional>

namespace korvane::batch {
namespace {

    /// Prints the log and hands the chart drawings to the pictures, if there are any.
    class BatchDisplay : public NullDisplay
    {
    public:
        BatchDisplay(RunDisplay *chart, std::FILE *log)
            : chart_(chart)
            , log_(log)
        {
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
        }
        void DrawRound(std::int32_t iRound) override
        {
            if (chart_)
                chart_->DrawRound(iRound);
        }

    private:
        RunDisplay *chart_;
        std::FILE *log_;
    };

    void Play(
        RunResult &result, EvaluationPath evaluation, const OutputPaths &paths, RunWatch watch)
    {
        std::array<std::optional<OutputFile>, RunOutputCount> files;
        for (std::size_t i = 0; i < RunOutputCount; ++i)
            if (!paths[i].empty())
                files[i].emplace(paths[i]);

        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = result.run.seed;
        RunSetup setup;
        setup.evaluation = evaluation;
        setup.roundFinished = [&result, watch](const RoundState &state, const World &w) {
            result.record.Add(state, w);
            if (watch.round)
                watch.round->store(state.RoundNo, std::memory_order_relaxed);
        };
#ifdef KORVANE_HAVE_PNG
        std::unique_ptr<draw::PictureDisplay> owned;
        if (WantsPictures(paths))
            owned = std::make_unique<draw::PictureDisplay>(*world);
        draw::PictureDisplay *pictures = owned.get();
        BatchDisplay display(pictures, watch.log);
#else
        draw::PictureDisplay *pictures = nullptr;
        BatchDisplay display(nullptr, watch.log);
#endif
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
