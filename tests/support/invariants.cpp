#include "tests/support/invariants.hpp"

#include <memory>

namespace korvane::testing {
namespace {

    /// A whole number in plain decimal at the front of text: its length, or 0.
    std::size_t Number(std::string_view text)
    {
        std::size_t n = 0;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9')
            ++n;
        if (n > 1 && text[0] == '0')
            return 0; // a leading zero
        return n;
    }

    /// "#3 : 17  ": round number from 1, change count from 0.
    bool IsRoundLine(std::string_view text)
    {
        if (text.empty() || text[0] != '#')
            return false;
        text.remove_prefix(1);
        const std::size_t round = Number(text);
        if (round == 0 || text[0] == '0')
            return false;
        text.remove_prefix(round);
        if (!text.starts_with(" : "))
            return false;
        text.remove_prefix(3);
        const std::size_t changes = Number(text);
        return changes > 0 && text.substr(changes) == "  ";
    }

    /// " 0.0 1.0 1.0 1.0 1.0": five distances with one decimal.
    bool IsTableLine(std::string_view text)
    {
        if (text.size() != 20)
            return false;
        for (std::size_t i = 0; i < 20; i += 4)
            if (text[i] != ' ' || text[i + 1] < '0' || text[i + 1] > '4'
                || text.substr(i + 2, 2) != ".0")
                return false;
        return true;
    }

} // namespace

void InvariantWatch::Fail(const RoundState &state, const std::string &what)
{
    violations.push_back((state.Phase == Phase::MovePhase ? "move round " : "change round ")
        + std::to_string(state.RoundNo) + ": " + what);
}

void InvariantWatch::AppendLog(std::string_view line)
{
    const std::string text(line);
    if (text.size() > LogLineLimit)
        violations.push_back("log line over 50 characters: " + text);
    if (!IsRoundLine(text) && !IsTableLine(text) && text != "Normal End of Job")
        violations.push_back("log line of no known form: \"" + text + "\"");
}

void InvariantWatch::RoundFinished(const RoundState &state, const World &world)
{
    ++rounds;
    int occupied = 0;
    std::array<std::int32_t, KindCount + 1> counted {};
    const std::int32_t population = world.Shape.Population;
    for (std::int32_t x = 1; x <= world.Shape.Size; ++x) {
        for (std::int32_t y = 1; y <= world.Shape.Size; ++y) {
            const Cell &cell = CellAt(world, { x, y });
            if (cell.kind == 0) {
                if (cell.agent != 0)
                    Fail(state, "empty cell with an agent");
                continue;
            }
            ++occupied;
            if (cell.kind < 1 || cell.kind > KindCount || cell.agent < 1
                || cell.agent > population) {
                Fail(state, "cell with kind or agent out of range");
                continue;
            }
            const Agent &a = AgentAt(world, cell.agent);
            if (a.x != x || a.y != y || a.kind != cell.kind)
                Fail(state, "cell and agent record disagree");
        }
    }
    if (occupied != population)
        Fail(state, std::to_string(occupied) + " occupied cells");
    for (std::int32_t i = 1; i <= population; ++i) {
        const Agent &a = AgentAt(world, i);
        ++counted[static_cast<std::size_t>(a.kind)];
        if (CellAt(world, { a.x, a.y }).agent != i)
            Fail(state, "agent " + std::to_string(i) + " not on the cell that names it");
    }
    std::int32_t sum = 0;
    for (std::size_t k = 1; k <= KindCount; ++k) {
        sum += world.KindTotals[k];
        if (world.KindTotals[k] != counted[k])
            Fail(state, "totals disagree with a recount");
    }
    if (sum != population)
        Fail(state, "totals add up to " + std::to_string(sum));

    // A round starts from where the last one ended, except the first round of a phase that
    // starts from a new population.
    const bool continues = havePrevious_
        && (state.RoundNo > 1
            || (previousPhase_ == Phase::MovePhase && state.Phase == Phase::ChangePhase
                && state.PlayMode == PlayMode::MoveChange));
    if (continues) {
        int changed = 0;
        for (std::int32_t i = 1; i <= population; ++i) {
            const Agent &now = AgentAt(world, i);
            const Agent &before = AgentAt(previous_, i);
            if (state.Phase == Phase::MovePhase)
                changed += (now.x != before.x || now.y != before.y) ? 1 : 0;
            else
                changed += now.kind != before.kind ? 1 : 0;
            if (state.Phase == Phase::ChangePhase && (now.x != before.x || now.y != before.y))
                Fail(state, "an agent moved in a change phase");
        }
        if (changed != state.ChangeCount)
            Fail(state,
                "change count " + std::to_string(state.ChangeCount) + " but "
                    + std::to_string(changed) + " agents changed");
        if (state.Phase == Phase::MovePhase && world.KindTotals != previous_.KindTotals)
            Fail(state, "a move round changed the totals");
    }
    if (state.Phase == Phase::MovePhase && state.RoundNo > 1
        && world.KindTotals != world.PrevKindTotals)
        Fail(state, "a move round changed the totals");
    previous_ = world;
    previousPhase_ = state.Phase;
    havePrevious_ = true;
}

std::vector<std::string> CheckRun(
    const RunOptions &options, std::uint32_t seed, int maxRounds, int *rounds)
{
    auto watch = std::make_unique<InvariantWatch>();
    auto world = std::make_unique<World>();
    RandomSource random;
    random.fixedSeed = seed;
    RunSetup setup;
    setup.roundFinished = [&](const RoundState &state, const World &w) {
        watch->RoundFinished(state, w);
    };
    setup.goOn = [&](const RoundState &) { return watch->rounds < maxRounds; };
    StartRun(*world, random, options, *watch, setup);
    if (rounds)
        *rounds = watch->rounds;
    return watch->violations;
}

} // namespace korvane::testing
