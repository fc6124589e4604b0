#pragma once

#include "model/run_controller.hpp"
#include "play/run_plan.hpp"
#include "play/run_record.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::play {

/// What one run produced.
struct RunResult
{
    RunSpec run;
    bool ok = false; ///< played to its end, and its observer's `End` succeeded
    bool stopped = false; ///< `GoOn` ended it before its end
    std::string error; ///< why it failed
    RunRecord record; ///< the rounds played, also when it failed or stopped
    std::array<std::int32_t, KindCount + 1> totals {}; ///< final totals, when ok
    std::uint64_t gridHash = 0; ///< `GridHash` of the final grid, when ok
    PatternMeasures measures; ///< of the final grid, when ok
    /// The final kinds, row y - 1 holding x = 1..size, when ok.
    std::vector<std::uint8_t> grid;
};

/// Watches one run as it plays: it is the run's display (drawing and log) and is told of its
/// world, its rounds and its end. Each part does nothing unless overridden.
class RunObserver : public NullDisplay
{
public:
    /// The run's world, made and not yet initialised; it lives until `End` has returned.
    virtual void Begin(const World &) { }
    /// The run's start recorded, as the record has it (round 0 of the first phase), before its
    /// first round. It is no round: `RoundFinished` is not called for it.
    virtual void StartRecorded(const RoundRow &, const World &) { }
    /// After each round's stop rules, with the round as the record has it.
    virtual void RoundFinished(const RoundRow &, const RoundState &, const World &) { }
    /// Asked before the world is built, while each phase is prepared, before every agent step
    /// and after every round: false stops the run there.
    virtual bool GoOn() { return true; }
    /// The run has played to its end; what it throws fails the run.
    virtual void End(const World &, const RunRecord &) { }
};

/// Plays one run in a world and with a random source of its own, as every program of the
/// project plays it. Never throws: what the observer throws makes a failed result that says
/// why.
RunResult PlayRun(const RunSpec &run, EvaluationPath evaluation, RunObserver &observer);

/// The same with an observer that watches nothing.
RunResult PlayRun(const RunSpec &run, EvaluationPath evaluation = EvaluationPath::Fast);

} // namespace korvane::play
