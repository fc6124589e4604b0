#include "tests/support/worlds.hpp"

#include "model/impact.hpp"
#include "model/init.hpp"

#include <cstring>

namespace korvane::testing {
namespace {

    class LogDisplay : public NullDisplay
    {
    public:
        explicit LogDisplay(std::vector<std::string> &log)
            : log_(log)
        {
        }
        void AppendLog(std::string_view line) override { log_.emplace_back(line); }

    private:
        std::vector<std::string> &log_;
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

RunOutcome PlayRun(const RunOptions &options, std::uint32_t seed, EvaluationPath path,
    std::int32_t maxRounds, std::int32_t maxSteps)
{
    RunOutcome outcome;
    auto world = std::make_unique<World>();
    Reshape(*world, options.Shape);
    RandomSource random;
    random.fixedSeed = seed;
    LogDisplay display(outcome.log);
    RunSetup setup;
    setup.evaluation = path;
    std::int32_t played = 0;
    setup.roundFinished = [&](const RoundState &state, const World &w) {
        std::string row = (state.Phase == Phase::MovePhase ? "move " : "change ")
            + std::to_string(state.RoundNo) + " " + std::to_string(state.ChangeCount);
        for (std::size_t k = 1; k <= KindCount; ++k)
            row += " " + std::to_string(w.KindTotals[k]);
        outcome.rounds.push_back(row);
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
