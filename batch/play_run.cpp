#include "batch/play_run.hpp"

#include <exception>
#include <memory>

namespace korvane::batch {

RunResult PlayRun(const RunSpec &run, EvaluationPath evaluation, RunObserver &observer)
{
    RunResult result;
    result.run = run;
    try {
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = run.seed;
        RunSetup setup;
        setup.evaluation = evaluation;
        setup.roundFinished = [&](const RoundState &state, const World &w) {
            result.record.Add(state, w);
            observer.RoundFinished(result.record.rounds.back(), state, w);
        };
        setup.goOn = [&](const RoundState &) { return observer.GoOn(); };
        observer.Begin(*world);
        if (!StartRun(*world, random, ToRunOptions(run.selection), observer, setup)) {
            result.stopped = true;
            return result;
        }
        observer.End(*world, result.record);
        result.totals = world->KindTotals;
        result.gridHash = GridHash(*world);
        result.measures = MeasurePattern(*world);
        result.grid.resize(CellCount);
        for (std::int32_t y = 1; y <= GridSize; ++y)
            for (std::int32_t x = 1; x <= GridSize; ++x)
                result.grid[static_cast<std::size_t>((y - 1) * GridSize + (x - 1))] =
                    static_cast<std::uint8_t>(KindAt(*world, x, y));
        result.ok = true;
    } catch (const std::exception &e) {
        result.error = e.what();
    }
    return result;
}

RunResult PlayRun(const RunSpec &run, EvaluationPath evaluation)
{
    RunObserver nothing;
    return PlayRun(run, evaluation, nothing);
}

} // namespace korvane::batch
