#pragma once

#include "model/evaluator.hpp"
#include "model/round_state.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvane {

/// Longest log line; text past it is dropped.
inline constexpr std::size_t LogLineLimit = 50;

/// How a run is carried out and observed, beyond the options.
struct RunSetup
{
    /// Decimal separator of the closing block, from the user's regional format.
    std::string decimalSeparator = ".";
    EvaluationPath evaluation = EvaluationPath::Fast;
    /// Called as each phase begins, with its population built (or restored) and its totals
    /// recounted, before its evaluator is prepared and its first round begins (`RoundNo` 0): the
    /// world is then the phase's start. A phase whose preparation was stopped and goes on later
    /// is not begun again.
    std::function<void(const RoundState &, const World &)> phaseBegun;
    /// Called after each round's stop rules have been applied.
    std::function<void(const RoundState &, const World &)> roundFinished;
    /// Asked before every agent step, after every round (after `roundFinished`) and now and
    /// then while a phase is prepared whether the run is to go on; none means always. When it
    /// answers false the run ends there and then: the world stays as it is, the step or round in
    /// progress is not completed, and no closing block is written. It may be asked 2500 times a
    /// round, so it must be quick.
    std::function<bool(const RoundState &)> goOn;
};

/// One run carried out piece by piece: an agent's step, the rest of a round, or all of it, in
/// any mix. The display sees exactly the calls, in the order, of a run played whole, so a run
/// stepped in any pieces gives the same log, totals, grid and draws. Nothing happens before
/// the first call: the first phase's population is built by the first step.
class RunStepper
{
public:
    /// The run of the options on the world and random source, which the caller owns and keeps
    /// for as long as the stepper lives. Throws std::invalid_argument with the message of
    /// `ReachProblem` if the options' reach is unplayable.
    RunStepper(World &world, RandomSource &random, const RunOptions &options, RunDisplay &display,
        RunSetup setup = {});
    RunStepper(const RunStepper &) = delete;
    RunStepper &operator=(const RunStepper &) = delete;
    ~RunStepper();

    /// A run that goes on exactly as this one would, on `world` and `random`, which the caller
    /// has made copies of this run's, reporting to `display` and `setup`'s hooks.
    std::unique_ptr<RunStepper> CopyOnto(
        World &world, RandomSource &random, RunDisplay &display, RunSetup setup) const;

    /// Whether the last phase has ended.
    bool Done() const { return stage_ == Stage::Done; }
    /// Whether the run is between two rounds (or has not begun), not within one.
    bool BetweenRounds() const { return stage_ != Stage::InRound; }
    /// The state of the round in progress, or of the last one.
    const RoundState &state() const { return state_; }
    /// The options the run plays with.
    const RunOptions &options() const { return options_; }

    /// Begins the phase that is due, without a step: its population is built (the start is on
    /// the map and `RunSetup::phaseBegun` told) and its evaluator prepared. False if `goOn`
    /// stopped the preparation or the run had ended.
    bool Begin();
    /// Plays one agent's step, beginning the phase and the round first where one is due, and
    /// ending the round after its last step (and the phase, with its closing block, after its
    /// last round). `RunSetup::goOn` is asked only while the phase's evaluator is prepared. False
    /// if the run had ended already, or if `goOn` stopped that preparation.
    bool Step();
    /// Plays the rest of the round in progress, or the next round, and closes the phase if the
    /// round ended it: false if `RunSetup::goOn` stopped it first (the run stays where it stood
    /// and can go on) or the run had ended.
    bool PlayRound();
    /// Plays to the end: true if the run ended, false if `RunSetup::goOn` stopped it first.
    bool Play();

private:
    /// Where the run stands: a phase to begin, its evaluator to prepare, a round to begin, steps
    /// to play, a round to settle, or the end.
    enum class Stage { PhaseDue, Preparing, RoundDue, InRound, RoundEnded, Done };

    /// Settles an ended round and begins what is due, up to the next step; false if the run is
    /// over.
    bool Enter();
    /// Settles an ended round and begins the phase that is due; false if that was stopped or
    /// the run is over.
    bool BeginDue();
    void PlayStep();
    void EndRound();
    void Settle();
    bool GoOn() const { return !setup_.goOn || setup_.goOn(state_); }

    World *world_;
    RandomSource *random_;
    RunOptions options_; ///< a copy: whatever happens to the caller's, the run keeps its own
    RunDisplay *display_;
    RunSetup setup_;
    RoundState state_;
    std::unique_ptr<Evaluator> evaluator_;
    Stage stage_ = Stage::PhaseDue;
    std::size_t phase_ = 0; ///< the phase in progress or due, an index into the mode's phases
    bool lookAhead_ = false;
};

/// Carries out one run with the options as they stand now: its phases, each round by round,
/// until a stop rule ends it. Returns when the whole run has ended: true if it played to its
/// end, false if `RunSetup::goOn` stopped it.
bool StartRun(World &world, RandomSource &random, const RunOptions &options, RunDisplay &display,
    const RunSetup &setup = {});

/// Builds the population that a run of the options starts from: the chosen start restored where
/// the options have one (`StartValues`), else a new random population in their world
/// (`DefaultValues`). Both reseed: from `random.fixedSeed` where it is set, as every run does, so
/// that the same seed builds the same start; else from the clock. Every run's start is built by it,
/// and so are the window's map outside a run and the page's map before a run.
void BuildPopulation(World &world, RandomSource &random, const RunOptions &options);

/// Fills `Order[1..population]` with a fresh random order of the agents: 10 exchanges an agent
/// (25000 for 2500 agents).
void ShuffleOrder(RoundState &state, RandomSource &random, std::int32_t population = AgentCount);

/// The log line of a round: "#3 : 17  " for round 3 with 17 changes.
std::string RoundLine(std::int32_t roundNo, std::int32_t changeCount);

/// Ends a round: the round-limit rule, the round line, the change history, the no-change rule
/// and the one-kind rule, in that order.
void FinishRound(World &world, RoundState &state, RunDisplay &display);

/// The closing block of a phase: "Normal End of Job" and the five rows of `KindDistance`.
void ReportEndOfJob(const World &world, RunDisplay &display, std::string_view decimalSeparator);

} // namespace korvane
