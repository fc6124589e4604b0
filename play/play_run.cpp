#include "play/play_run.hpp"

#include <exception>
#include <memory>

namespace korvane::play {

RunResult PlayRun(const RunSpec &run, EvaluationPath evaluation, RunObserver &observer)
{
    RunResult result;
    result.run = run;
    try {
        RunOptions options = ToRunOptions(run.selection);
        if (run.start.grid) {
            options.start = run.start.grid;
            options.Shape.Size = run.start.grid->size;
            options.Shape.Population = run.start.grid->Population();
        }
        CheckShape(options.Shape);
        // A large world takes a while to build: a run stopped before it starts builds none.
        if (!observer.GoOn()) {
            result.stopped = true;
            return result;
        }
        auto world = std::make_unique<World>();
        Reshape(*world, options.Shape);
        RandomSource random;
        random.fixedSeed = run.seed;
        RunSetup setup;
        setup.evaluation = evaluation;
        // The first phase's start is the run's; the change phase of "move change" goes on
        // from the move phase's end, which is recorded already.
        setup.phaseBegun = [&](const RoundState &state, const World &w) {
            if (result.record.rounds.empty()) {
                result.record.AddStart(state, w);
                observer.StartRecorded(result.record.rounds.back(), w);
            }
        };
        setup.roundFinished = [&](const RoundState &state, const World &w) {
            result.record.Add(state, w);
            observer.RoundFinished(result.record.rounds.back(), state, w);
        };
        setup.goOn = [&](const RoundState &) { return observer.GoOn(); };
        observer.Begin(*world);
        if (!StartRun(*world, random, options, observer, setup)) {
            result.stopped = true;
            return result;
        }
        observer.End(*world, result.record);
        result.totals = world->KindTotals;
        result.gridHash = GridHash(*world);
        result.measures = MeasurePattern(*world);
        result.grid = KindsByRow(*world);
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

} // namespace korvane::play
