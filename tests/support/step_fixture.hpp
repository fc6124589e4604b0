#pragma once

#include "model/evaluator.hpp"
#include "model/run_context.hpp"
#include "tests/support/recording_display.hpp"
#include "tests/support/worlds.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace korvane::testing {

/// Agent 1 of kind `own` on the actor cell, other agents as given, on an otherwise empty grid,
/// with everything an agent step works on: the evaluator of the path, prepared for the phase.
struct StepFixture
{
    StepFixture(const RunOptions &runOptions, CellPos actor, std::int32_t own,
        const std::vector<std::pair<CellPos, std::int32_t>> &others, EvaluationPath path,
        Phase phase)
        : world(EmptyWorld())
        , options(runOptions)
        , evaluator(MakeEvaluator(path))
    {
        PlaceAgent(*world, 1, actor, own);
        std::int32_t i = 2;
        for (const auto &[cell, kind] : others)
            PlaceAgent(*world, i++, cell, kind);
        state.ActingAgent = 1;
        state.ActorCell = actor;
        if (phase == Phase::MovePhase)
            evaluator->BeginMovePhase(*world, options);
        else
            evaluator->BeginChangePhase(*world, options);
    }

    /// Sets the generator so that the next draw comes from `seed`, and counts draws afresh.
    void SeedNextDraw(std::uint32_t seed)
    {
        random.seed = seed;
        random.draws = 0;
    }

    std::unique_ptr<World> world;
    RunOptions options;
    RoundState state;
    RandomSource random;
    RecordingDisplay display;
    std::unique_ptr<Evaluator> evaluator;
    RunContext ctx { *world, random, options, display, state, *evaluator };
};

} // namespace korvane::testing
