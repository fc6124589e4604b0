// The run controller. A run is one or two phases (move, change, or move then change); each
// phase is set up, then played round by round until a stop rule fires, then closed with the
// end-of-job block. A round shows its number, draws a fresh order, lets every agent act once
// (each step shows its number first), recounts the totals, draws the chart column, writes the
// round line and applies the stop rules. Everything runs on the caller's thread and returns
// only when the run is over; the display is reached only through `RunDisplay`, whose calls
// come exactly at these points because the screen is the user's only view of a run.
//
// The move phase of "move change" and "move", and the change phase of "change", start from a
// new population, or restore the chosen start; the change phase of "move change" continues the
// move phase's world. The caller is told when a phase has begun (its world as it stands before
// the first round, totals recounted) and when each round has ended.
//
// A caller can end a run early through `RunSetup::goOn`, asked before every step, after every
// round and now and then while the evaluator prepares a phase (seconds in a large world): the
// run then returns at once, wherever it stands.
//
// A run copied (`CopyOnto`) or resumed from a checkpoint (`Resume`) takes over the state and
// stage it is given; its evaluator, which holds nothing that the world does not tell, is prepared
// afresh by the next piece, where `goOn` may stop that preparation as any other.

#include "model/run_controller.hpp"

#include "model/change_step.hpp"
#include "model/init.hpp"
#include "model/move_step.hpp"
#include "model/numeric.hpp"

#include <array>
#include <ios>
#include <locale>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace korvane {
namespace {

    void Log(RunDisplay &display, std::string_view line)
    {
        display.AppendLog(line.substr(0, LogLineLimit));
    }

    /// v with one decimal, as printf's "%.1f" writes it in the C locale, which is what
    /// std::to_chars with a precision gives; that overload is missing from some standard
    /// libraries (emscripten's). The stream has its own classic locale, so the program's locale
    /// cannot change the text.
    std::string FixedOneDecimal(double v)
    {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << std::fixed;
        out.precision(1);
        out << v;
        return out.str();
    }

    void NewPopulation(RunContext &ctx)
    {
        BuildPopulation(ctx.world, ctx.random, ctx.options);
        ctx.display.ClearMap();
        ctx.display.DrawAllCells();
    }

    void BeginPhase(RunContext &ctx, Phase phase, bool newPopulation)
    {
        ctx.state.Phase = phase;
        if (newPopulation)
            NewPopulation(ctx);
        ctx.display.DrawChartFrame();
        ctx.state.StopRequested = false;
        ctx.state.StopReasons = {};
        ctx.state.RoundNo = 0;
        ctx.state.StepNo = 0;
        RecountTotals(ctx.world);
    }

    /// Prepares the evaluator for the phase's world; false if `goOn` stopped it first.
    bool PrepareEvaluator(RunContext &ctx)
    {
        return ctx.state.Phase == Phase::MovePhase
            ? ctx.evaluator.BeginMovePhase(ctx.world, ctx.options)
            : ctx.evaluator.BeginChangePhase(ctx.world, ctx.options);
    }

    void BeginRound(RunContext &ctx)
    {
        RoundState &state = ctx.state;
        ++state.RoundNo;
        ctx.display.ShowRound(state.RoundNo);
        ShuffleOrder(state, ctx.random, ctx.world.Shape.Population);
        state.ChangeCount = 0;
    }

    /// In a build that checks: throws std::logic_error if the evaluator does not agree with the
    /// world on the cell, that is if a change of it was not reported.
    void CheckCell(const RunContext &ctx, CellPos cell)
    {
        if (CheckingEvaluator && !ctx.evaluator.Agrees(ctx.world, cell))
            throw std::logic_error("the evaluator was not told of a change of cell ("
                + std::to_string(cell.x) + ", " + std::to_string(cell.y) + ")");
    }

    void CheckGrid(const RunContext &ctx)
    {
        if (CheckingEvaluator)
            for (std::int32_t x = 1; x <= ctx.world.Shape.Size; ++x)
                for (std::int32_t y = 1; y <= ctx.world.Shape.Size; ++y)
                    CheckCell(ctx, { x, y });
    }

    void MovePhaseStep(RunContext &ctx)
    {
        RoundState &state = ctx.state;
        ctx.display.ShowStep(state.StepNo);
        state.ActingAgent = state.Order[static_cast<std::size_t>(state.StepNo)];
        const Agent &agent = AgentAt(ctx.world, state.ActingAgent);
        state.ActorCell = { agent.x, agent.y };
        state.MoveTarget = MoveSearch(ctx, state.ActingAgent);
        if (state.MoveTarget != state.ActorCell)
            RelocateAgent(ctx, state.ActingAgent, state.MoveTarget, state.ActorCell);
        CheckCell(ctx, state.ActorCell);
        CheckCell(ctx, state.MoveTarget);
    }

    void ChangePhaseStep(RunContext &ctx)
    {
        RoundState &state = ctx.state;
        state.ActingAgent = state.Order[static_cast<std::size_t>(state.StepNo)];
        BeginChangeStep(ctx, state.ActingAgent);
        ChangeStep(ctx, state.ActingAgent);
        ctx.display.DrawCell(state.ActorCell.x, state.ActorCell.y);
        CheckCell(ctx, state.ActorCell);
    }

    /// How many steps ahead a phase names the acting agent's cell to the evaluator, and how many
    /// ahead it starts fetching the agent's record: enough for memory to answer in time in a
    /// large world, whose records and sums are mostly out of the caches.
    constexpr std::int32_t UpcomingSteps = 6;
    constexpr std::int32_t AgentRecordSteps = 14;

    void LookAhead(RunContext &ctx)
    {
        const RoundState &state = ctx.state;
        const std::int32_t population = ctx.world.Shape.Population;
        const auto agentIn = [&](std::int32_t steps) -> const Agent & {
            return AgentAt(ctx.world, state.Order[static_cast<std::size_t>(state.StepNo + steps)]);
        };
        if (state.StepNo + AgentRecordSteps <= population)
            __builtin_prefetch(&agentIn(AgentRecordSteps));
        if (state.StepNo + UpcomingSteps <= population) {
            const Agent &agent = agentIn(UpcomingSteps);
            const CellPos cell { agent.x, agent.y };
            __builtin_prefetch(&CellAt(ctx.world, cell));
            ctx.evaluator.Upcoming(cell);
        }
    }

    struct PhasePlan
    {
        Phase phase;
        bool newPopulation;
    };

    /// The phases of a mode in order.
    std::span<const PhasePlan> PhasesOf(PlayMode mode)
    {
        static constexpr std::array<PhasePlan, 2> moveChange { { { Phase::MovePhase, true },
            { Phase::ChangePhase, false } } };
        static constexpr std::array<PhasePlan, 1> move { { { Phase::MovePhase, true } } };
        static constexpr std::array<PhasePlan, 1> change { { { Phase::ChangePhase, true } } };
        switch (mode) {
        case PlayMode::MoveChange:
            return moveChange;
        case PlayMode::Move:
            return move;
        case PlayMode::Change:
            break;
        }
        return change;
    }

} // namespace

RunStepper::RunStepper(World &world, RandomSource &random, const RunOptions &options,
    RunDisplay &display, RunSetup setup)
    : world_(&world)
    , random_(&random)
    , options_(options)
    , display_(&display)
    , setup_(std::move(setup))
    , evaluator_(MakeEvaluator(setup_.evaluation))
    , lookAhead_(evaluator_->WantsUpcoming())
{
    if (const auto problem = ReachProblem(options_))
        throw std::invalid_argument(*problem);
    if (setup_.goOn)
        evaluator_->SetGoOn([this] { return setup_.goOn(state_); });
    state_.RoundLimit = options_.RoundLimit;
    state_.PlayMode = options_.PlayMode;
    state_.SearchRadius = options_.SearchRadius;
    state_.SearchGlobal = options_.SearchGlobal;
    state_.CandidateList.reserve(100);
}

RunStepper::~RunStepper() = default;

std::unique_ptr<RunStepper> RunStepper::CopyOnto(
    World &world, RandomSource &random, RunDisplay &display, RunSetup setup) const
{
    return Resume(world, random, options_, display, std::move(setup), Progress());
}

std::unique_ptr<RunStepper> RunStepper::Resume(World &world, RandomSource &random,
    const RunOptions &options, RunDisplay &display, RunSetup setup, const RunProgress &progress)
{
    auto run = std::make_unique<RunStepper>(world, random, options, display, std::move(setup));
    if (const auto problem = ProgressProblem(progress, run->options_, world))
        throw std::invalid_argument(*problem);
    run->state_ = progress.state;
    run->state_.CandidateList.clear();
    run->state_.CandidateList.reserve(100);
    run->stage_ = progress.stage;
    run->phase_ = progress.phase;
    // The evaluator answers from the world as it stands, however it came there: a fresh one
    // set up on the world gives the same answers as the original run's. It is prepared by the
    // next piece, which `goOn` may stop as it may stop any preparation.
    run->evaluatorDue_ = progress.stage == Stage::RoundDue || progress.stage == Stage::InRound
        || progress.stage == Stage::RoundEnded;
    return run;
}

RunProgress RunStepper::Progress() const
{
    RunProgress progress { stage_, phase_, state_ };
    progress.state.CandidateList.clear();
    return progress;
}

bool WorldBuilt(const RunProgress &progress)
{
    return progress.stage != RunStage::PhaseDue || progress.phase != 0;
}

namespace {

    bool IsCellOrNone(CellPos p, std::int32_t size)
    {
        return (p.x == 0 && p.y == 0) || (p.x >= 1 && p.x <= size && p.y >= 1 && p.y <= size);
    }

    /// Whether `order[1..population]` holds each agent once, `order[0]` unused and 0.
    bool IsOrder(const std::vector<std::int32_t> &order, std::int32_t population)
    {
        if (order.size() != static_cast<std::size_t>(population) + 1 || order[0] != 0)
            return false;
        std::vector<bool> seen(order.size());
        for (std::size_t i = 1; i < order.size(); ++i) {
            const std::int32_t agent = order[i];
            if (agent < 1 || agent > population || seen[static_cast<std::size_t>(agent)])
                return false;
            seen[static_cast<std::size_t>(agent)] = true;
        }
        return true;
    }

} // namespace

std::optional<std::string> ProgressProblem(
    const RunProgress &progress, const RunOptions &options, const World &world)
{
    using Stage = RunStage;
    const RoundState &state = progress.state;
    const std::span<const PhasePlan> phases = PhasesOf(options.PlayMode);
    const Stage stage = progress.stage;
    if (stage == Stage::Done ? progress.phase != phases.size() : progress.phase >= phases.size())
        return "the play mode has no phase " + std::to_string(progress.phase + 1)
            + (stage == Stage::Done ? " to have ended at" : " to play");
    if (state.RoundLimit != options.RoundLimit || state.PlayMode != options.PlayMode
        || state.SearchRadius != options.SearchRadius || state.SearchGlobal != options.SearchGlobal)
        return std::string(
            "the round state's round limit, play mode or search is not the options'");
    if (stage != Stage::PhaseDue) {
        const Phase phase = phases[stage == Stage::Done ? phases.size() - 1 : progress.phase].phase;
        if (state.Phase != phase)
            return std::string("the round state's phase is not the stage's");
    }
    const StopReasons reasons = state.StopReasons;
    const bool anyReason = reasons.roundLimit || reasons.noChange || reasons.oneKind;
    if (state.StopRequested != anyReason)
        return std::string("a stop is requested without a reason, or a reason without a stop");
    const bool stopped = stage == Stage::Done || (stage == Stage::PhaseDue && progress.phase > 0);
    const bool going =
        stage == Stage::Preparing || stage == Stage::RoundDue || stage == Stage::InRound;
    if ((stopped && !state.StopRequested)
        || ((going || !WorldBuilt(progress)) && state.StopRequested))
        return std::string("the stop does not agree with the stage");
    if (!WorldBuilt(progress)) {
        const bool fresh = state.Phase == Phase::MovePhase && state.RoundNo == 0
            && state.StepNo == 0 && state.ChangeCount == 0 && state.ActingAgent == 0
            && state.ActorCell == CellPos {} && state.MoveTarget == CellPos {}
            && state.Order.empty();
        if (!fresh)
            return std::string("a run not yet begun has the round state of a new run");
        return std::nullopt;
    }

    const std::int32_t population = world.Shape.Population;
    const std::int32_t size = world.Shape.Size;
    if (state.RoundNo < 0 || state.RoundNo > MaxRoundLimit)
        return "round " + std::to_string(state.RoundNo) + " is not 0.."
            + std::to_string(MaxRoundLimit);
    if (state.StepNo < 0 || state.StepNo > population)
        return "step " + std::to_string(state.StepNo) + " is not 0.." + std::to_string(population);
    if (state.ChangeCount < 0 || state.ChangeCount > population)
        return "the change count " + std::to_string(state.ChangeCount) + " is not 0.."
            + std::to_string(population);
    if (state.ActingAgent < 0 || state.ActingAgent > population)
        return "the acting agent " + std::to_string(state.ActingAgent) + " is not 0.."
            + std::to_string(population);
    if (!IsCellOrNone(state.ActorCell, size) || !IsCellOrNone(state.MoveTarget, size))
        return std::string("the actor's cell or the move target is off the grid");
    if (!state.Order.empty() && !IsOrder(state.Order, population))
        return "the order is not one of the agents 1.." + std::to_string(population);
    if (stage == Stage::Preparing && (state.RoundNo != 0 || state.StepNo != 0))
        return std::string("a phase being prepared is at round 0, step 0");
    if ((stage == Stage::InRound || stage == Stage::RoundEnded)
        && (state.RoundNo < 1 || state.Order.empty()
            || (stage == Stage::InRound ? state.StepNo < 1 : state.StepNo != population)))
        return std::string("a round in progress or ended needs its number, its order and its step");
    return std::nullopt;
}

void RunStepper::Settle()
{
    if (stage_ != Stage::RoundEnded)
        return;
    if (!state_.StopRequested) {
        stage_ = Stage::RoundDue;
        return;
    }
    ReportEndOfJob(*world_, *display_, setup_.decimalSeparator);
    ++phase_;
    stage_ = phase_ < PhasesOf(options_.PlayMode).size() ? Stage::PhaseDue : Stage::Done;
}

bool RunStepper::BeginDue()
{
    Settle();
    RunContext ctx { *world_, *random_, options_, *display_, state_, *evaluator_ };
    if (stage_ == Stage::PhaseDue) {
        const PhasePlan plan = PhasesOf(options_.PlayMode)[phase_];
        BeginPhase(ctx, plan.phase, plan.newPopulation);
        stage_ = Stage::Preparing;
        if (setup_.phaseBegun)
            setup_.phaseBegun(state_, *world_);
    }
    if (stage_ == Stage::Preparing || (evaluatorDue_ && stage_ != Stage::Done)) {
        // Cut short, the preparation starts again when the run goes on.
        if (!PrepareEvaluator(ctx))
            return false;
        evaluatorDue_ = false;
        if (stage_ == Stage::Preparing)
            stage_ = Stage::RoundDue;
    }
    return stage_ == Stage::RoundDue || stage_ == Stage::InRound;
}

bool RunStepper::Enter()
{
    if (!BeginDue())
        return false;
    if (stage_ == Stage::RoundDue) {
        RunContext ctx { *world_, *random_, options_, *display_, state_, *evaluator_ };
        BeginRound(ctx);
        state_.StepNo = 1;
        stage_ = Stage::InRound;
    }
    return true;
}

bool RunStepper::Begin()
{
    [[maybe_unused]] const ExtendedPrecisionScope precision;
    return BeginDue();
}

void RunStepper::PlayStep()
{
    RunContext ctx { *world_, *random_, options_, *display_, state_, *evaluator_ };
    if (lookAhead_)
        LookAhead(ctx);
    if (state_.Phase == Phase::MovePhase)
        MovePhaseStep(ctx);
    else
        ChangePhaseStep(ctx);
    if (state_.StepNo < world_->Shape.Population)
        ++state_.StepNo;
    else
        EndRound();
}

void RunStepper::EndRound()
{
    RunContext ctx { *world_, *random_, options_, *display_, state_, *evaluator_ };
    CheckGrid(ctx);
    EndOfRoundTotals(*world_);
    display_->DrawRound(state_.RoundNo);
    FinishRound(*world_, state_, *display_);
    stage_ = Stage::RoundEnded;
    if (setup_.roundFinished)
        setup_.roundFinished(state_, *world_);
}

bool RunStepper::Step()
{
    [[maybe_unused]] const ExtendedPrecisionScope precision; // a no-op without x87
    if (!Enter())
        return false;
    PlayStep();
    Settle();
    return true;
}

bool RunStepper::PlayRound()
{
    [[maybe_unused]] const ExtendedPrecisionScope precision;
    if (!Enter())
        return false;
    while (stage_ == Stage::InRound) {
        if (!GoOn())
            return false;
        PlayStep();
    }
    if (!GoOn())
        return false;
    // The phase that the round ended closes now, as after a step, so that the run is done
    // after its last round.
    Settle();
    return true;
}

bool RunStepper::Play()
{
    while (!Done())
        if (!PlayRound() && !Done())
            return false;
    Settle();
    return true;
}

bool StartRun(World &world, RandomSource &random, const RunOptions &options, RunDisplay &display,
    const RunSetup &setup)
{
    return RunStepper(world, random, options, display, setup).Play();
}

void BuildPopulation(World &world, RandomSource &random, const RunOptions &options)
{
    if (options.start)
        StartValues(world, random, options.Threshold, *options.start, options.Shape,
            options.SocialDistances);
    else
        DefaultValues(world, random, options.Threshold, options.Shape, options.SocialDistances);
}

void ShuffleOrder(RoundState &state, RandomSource &random, std::int32_t population)
{
    auto &order = state.Order;
    order.resize(static_cast<std::size_t>(population + 1));
    for (std::int32_t i = 1; i <= population; ++i)
        order[static_cast<std::size_t>(i)] = i;
    for (std::int32_t pass = 0; pass < 10; ++pass) {
        for (std::int32_t i = 0; i < population; ++i) {
            const auto a = static_cast<std::size_t>(UniformRandom(random, population) + 1);
            const auto b = static_cast<std::size_t>(UniformRandom(random, population) + 1);
            std::swap(order[a], order[b]);
        }
    }
}

std::string RoundLine(std::int32_t roundNo, std::int32_t changeCount)
{
    std::string line = "#";
    line += std::to_string(roundNo);
    line += " : ";
    line += std::to_string(changeCount);
    line += "  ";
    return line;
}

void FinishRound(World &world, RoundState &state, RunDisplay &display)
{
    if (state.RoundNo >= state.RoundLimit) {
        state.StopRequested = true;
        state.StopReasons.roundLimit = true;
    }
    Log(display, RoundLine(state.RoundNo, state.ChangeCount));
    PushChange(world, state.ChangeCount);
    if (state.RoundNo >= 2 && world.ChangeHistory[1] + world.ChangeHistory[2] == 0) {
        state.StopRequested = true;
        state.StopReasons.noChange = true;
    }
    for (std::size_t k = 1; k <= KindCount; ++k) {
        if (world.KindTotals[k] == world.Shape.Population) {
            state.StopRequested = true;
            state.StopReasons.oneKind = true;
        }
    }
}

void ReportEndOfJob(const World &world, RunDisplay &display, std::string_view decimalSeparator)
{
    Log(display, "Normal End of Job");
    for (std::size_t from = 0; from <= KindCount; ++from) {
        std::string line;
        for (std::size_t to = 0; to <= KindCount; ++to) {
            const std::string number = FixedOneDecimal(world.KindDistance[from][to]);
            const auto point = number.find('.');
            line += ' ';
            line += number.substr(0, point);
            if (point != std::string::npos) {
                line += decimalSeparator;
                line += number.substr(point + 1);
            }
        }
        Log(display, line);
    }
}

} // namespace korvane
