#pragma once

#include "model/run_controller.hpp"
#include "play/run_record.hpp"
#include "play/sweep_runs.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane::play {

/// What one run produced.
struct RunResult
{
    NumberedRun run;
    bool ok = false; ///< played to its end, and its observer's `End` succeeded
    /// The model played it to its end, whether or not its observer's `End` succeeded (an output
    /// that failed): the final values below are there.
    bool finished = false;
    bool stopped = false; ///< `GoOn` ended it before its end
    std::string error; ///< why it failed
    RunRecord record; ///< the rounds played, also when it failed or stopped
    std::array<std::int32_t, KindCount + 1> totals {}; ///< final totals, when finished
    std::uint64_t gridHash = 0; ///< `GridHash` of the final grid, when finished
    PatternMeasures measures; ///< of the final grid, when finished
    /// The final kinds, row y - 1 holding x = 1..size, when finished.
    std::vector<std::uint8_t> grid;
    std::uint64_t draws = 0; ///< random numbers the run drew, also when it stopped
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
    /// The same once the world is built, asked with the run's state; by default `GoOn()`.
    virtual bool GoOnAt(const RoundState &) { return GoOn(); }
    /// The run has played to its end; what it throws fails the run.
    virtual void End(const World &, const RunRecord &) { }
};

struct RunCheckpoint;

/// One run in progress, in a world and with a random source of its own, as every program of
/// the project plays it: played one agent's step, the rest of a round or to the end, in any
/// mix, and copied at any point (see `RunStepper`). The world is built by the first piece
/// played, after the observer's first `GoOn`; `End` is called when the last phase has ended.
/// A piece that the observer throws from fails the run, which then plays no more.
class RunPlayer
{
public:
    /// Throws `BadInput` for options that make no run (a world without an empty cell).
    RunPlayer(const NumberedRun &run, EvaluationPath evaluation, RunObserver &observer);
    RunPlayer(const RunPlayer &) = delete;
    RunPlayer &operator=(const RunPlayer &) = delete;
    ~RunPlayer();

    /// The run saved in the checkpoint, going on exactly as it would have, reporting to
    /// `observer` (which is not told `Begin` or `End` of what was played before).
    static std::unique_ptr<RunPlayer> Resume(
        RunCheckpoint checkpoint, EvaluationPath evaluation, RunObserver &observer);

    /// A run that goes on exactly as this one would, reporting to `observer`, with this run's
    /// record so far. The observer is not told `Begin` again.
    std::unique_ptr<RunPlayer> Copy(RunObserver &observer) const;

    /// Builds the world and begins its first phase without a step: the start is on the map
    /// and recorded. False as `Step`.
    bool Prepare();
    /// One agent's step: false if the run had ended or failed, or `GoOn` stopped it first.
    bool Step();
    /// The rest of the round in progress, or the next round; false as `Step`.
    bool PlayRound();
    /// To the end: true if the run ended (now or before), false if it failed or `GoOn` stopped
    /// it.
    bool Play();

    /// Whether the last phase has ended (and `End` was called).
    bool Done() const { return stepper_ && stepper_->Done(); }
    /// Whether the observer threw: the run plays no more.
    bool Failed() const { return failed_; }
    /// The world, once the first piece has built it; null before.
    const World *world() const { return world_.get(); }
    /// The stepper, once the first piece has built the world; null before.
    const RunStepper *stepper() const { return stepper_.get(); }
    /// The options the run plays with, its world the start's where it has one.
    const RunOptions &options() const { return options_; }
    /// The rounds and phases played so far.
    const RunRecord &record() const { return record_; }
    /// The run played.
    const NumberedRun &run() const { return run_; }
    /// The run's random source.
    const RandomSource &random() const { return random_; }
    /// What the run has produced so far: ok once it has ended, stopped if the last piece was
    /// stopped by `GoOn`; the final grid and its measures once the model has played it to its
    /// end, also when `End` then failed.
    RunResult Result() const;

private:
    /// Builds the world and the stepper if not yet done; false if `GoOn` said no first.
    bool Begin();
    RunSetup Setup();
    /// Plays a piece; what it or `End` throws fails the run.
    template <class Piece> bool Played(Piece &&piece);

    NumberedRun run_;
    EvaluationPath evaluation_;
    RunObserver *observer_;
    RunOptions options_;
    std::unique_ptr<World> world_;
    RandomSource random_;
    std::unique_ptr<RunStepper> stepper_;
    RunRecord record_;
    bool stopped_ = false;
    bool ended_ = false; ///< `End` has returned
    bool failed_ = false;
    std::string error_;
};

/// Plays one whole run through a `RunPlayer`. Never throws: what the observer throws makes a
/// failed result that says why.
RunResult PlayRun(const NumberedRun &run, EvaluationPath evaluation, RunObserver &observer);

/// The same with an observer that watches nothing.
RunResult PlayRun(const NumberedRun &run, EvaluationPath evaluation = EvaluationPath::Fast);

} // namespace korvane::play
