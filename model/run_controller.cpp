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
    auto copy = std::make_unique<RunStepper>(world, random, options_, display, std::move(setup));
    copy->state_ = state_;
    copy->stage_ = stage_;
    copy->phase_ = phase_;
    // The evaluator answers from the world as it stands, however it came there: a fresh one
    // set up on the copied world gives the same answers as this run's.
    if (stage_ != Stage::PhaseDue && stage_ != Stage::Preparing && stage_ != Stage::Done) {
        [[maybe_unused]] const ExtendedPrecisionScope precision;
        RunContext ctx { world, random, copy->options_, display, copy->state_, *copy->evaluator_ };
        if (!PrepareEvaluator(ctx))
            copy->stage_ = Stage::Preparing;
    }
    return copy;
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
    if (stage_ == Stage::Preparing) {
        // Cut short, the preparation starts again when the run goes on.
        if (!PrepareEvaluator(ctx))
            return false;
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
