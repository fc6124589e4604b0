#include "tests/support/worlds.hpp"

#include "model/impact.hpp"
#include "model/init.hpp"
#include "play/play_run.hpp"

#include <cstring>
#include <stdexcept>

namespace korvane::testing {
namespace {

    /// Keeps what `RunOutcome` holds as the run plays, and stops it at the outcome's limits.
    class Recorder : public play::RunObserver
    {
    public:
        Recorder(RunOutcome &outcome, std::int32_t maxRounds, std::int32_t maxSteps)
            : outcome_(outcome)
            , maxRounds_(maxRounds)
            , maxSteps_(maxSteps)
        {
        }
        void AppendLog(std::string_view line) override { outcome_.log.emplace_back(line); }
        void Begin(const World &world) override { world_ = &world; }
        void RoundFinished(const play::RoundRow &row, const RoundState &, const World &w) override
        {
            std::string text = std::string(row.phase == Phase::MovePhase ? "move " : "change ")
                + std::to_string(row.round) + " " + std::to_string(row.changes);
            for (std::size_t k = 1; k <= KindCount; ++k)
                text += " " + std::to_string(w.KindTotals[k]);
            outcome_.rounds.push_back(text);
            ++played_;
        }
        bool GoOn() override { return maxRounds_ == 0 || played_ < maxRounds_; }
        bool GoOnAt(const RoundState &state) override
        {
            const bool goOn =
                GoOn() && (maxSteps_ == 0 || state.RoundNo > 1 || state.StepNo <= maxSteps_);
            if (!goOn)
                Keep(*world_);
            return goOn;
        }
        void End(const World &world, const play::RunRecord &) override { Keep(world); }

    private:
        void Keep(const World &world)
        {
            outcome_.grid.clear();
            for (std::int32_t x = 1; x <= world.Shape.Size; ++x)
                for (std::int32_t y = 1; y <= world.Shape.Size; ++y)
                    outcome_.grid += static_cast<char>('0' + KindAt(world, x, y));
        }

        RunOutcome &outcome_;
        std::int32_t maxRounds_;
        std::int32_t maxSteps_;
        std::int32_t played_ = 0;
        const World *world_ = nullptr;
    };

} // namespace

std::unique_ptr<World> EmptyWorld(const WorldShape &shape)
{
    auto world = std::make_unique<World>();
    Reshape(*world, shape);
    FillKindDistance(*world);
    return world;
}

void SetKind(World &world, CellPos cell, std::int32_t kind) { CellAt(world, cell).kind = kind; }

void FillRings(World &world, CellPos centre, std::int32_t radius,
    const std::function<std::int32_t(CellPos, std::int32_t)> &kindOf)
{
    RingWalk(world.Shape.Size, centre.x, centre.y, radius,
        [&](CellPos cell, std::int32_t d) { SetKind(world, cell, kindOf(cell, d)); });
}

void PlaceAgent(World &world, std::int32_t i, CellPos cell, std::int32_t kind)
{
    AgentAt(world, i) = Agent { cell.x, cell.y, kind };
    CellAt(world, cell) = Cell { i, kind };
}

RunOptions ImpactOptions(ImpactShape shape, std::int32_t exponent)
{
    RunOptions options;
    options.ImpactShape = shape;
    options.DistanceExponent = exponent;
    return options;
}

std::uint64_t Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

RunOutcome PlayRun(const OptionSelection &options, std::uint32_t seed, EvaluationPath path,
    std::int32_t maxRounds, std::int32_t maxSteps)
{
    RunOutcome outcome;
    Recorder recorder(outcome, maxRounds, maxSteps);
    const play::RunResult result = play::PlayRun({ 1, options, seed }, path, recorder);
    if (!result.ok && !result.stopped)
        throw std::runtime_error("the run failed: " + result.error);
    outcome.draws = result.draws;
    return outcome;
}

RunOutcome PlayRun(const RunOptions &options, std::uint32_t seed, EvaluationPath path,
    std::int32_t maxRounds, std::int32_t maxSteps)
{
    class Log : public NullDisplay
    {
    public:
        explicit Log(std::vector<std::string> &lines)
            : lines_(lines)
        {
        }
        void AppendLog(std::string_view line) override { lines_.emplace_back(line); }

    private:
        std::vector<std::string> &lines_;
    };

    RunOutcome outcome;
    auto world = std::make_unique<World>();
    RandomSource random;
    random.fixedSeed = seed;
    Log display(outcome.log);
    RunSetup setup;
    setup.evaluation = path;
    std::int32_t played = 0;
    setup.roundFinished = [&](const RoundState &state, const World &w) {
        std::string text = std::string(state.Phase == Phase::MovePhase ? "move " : "change ")
            + std::to_string(state.RoundNo) + " " + std::to_string(state.ChangeCount);
        for (std::size_t k = 1; k <= KindCount; ++k)
            text += " " + std::to_string(w.KindTotals[k]);
        outcome.rounds.push_back(text);
        ++played;
    };
    setup.goOn = [&](const RoundState &state) {
        return (maxRounds == 0 || played < maxRounds)
            && (maxSteps == 0 || state.RoundNo > 1 || state.StepNo <= maxSteps);
    };
    StartRun(*world, random, options, display, setup);
    for (std::int32_t x = 1; x <= world->Shape.Size; ++x)
        for (std::int32_t y = 1; y <= world->Shape.Size; ++y)
            outcome.grid += static_cast<char>('0' + KindAt(*world, x, y));
    outcome.draws = random.draws;
    return outcome;
}

std::uint64_t Fnv1a(const std::string &text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::uint32_t SeedDrawing(std::int32_t n, std::int32_t r)
{
    for (std::uint32_t seed = 0;; ++seed) {
        RandomSource probe;
        probe.seed = seed;
        if (UniformRandom(probe, n) == r)
            return seed;
    }
}

} // namespace korvane::testing
