#include "model/move_step.hpp"

#include "model/evaluator.hpp"

namespace korvane {

CellPos MoveSearch(RunContext &ctx, std::int32_t agent)
{
    const World &world = ctx.world;
    RoundState &state = ctx.state;
    const std::int32_t kind = AgentAt(world, agent).kind;
    const CellPos origin = state.ActorCell;
    const SearchArea area { state.SearchRadius, state.SearchGlobal };

    const Shortlist<CellPos> &shortlist = ctx.evaluator.MoveShortlist(world, origin, kind, area);
    if (shortlist.clear)
        return shortlist.candidates.front();

    // The cells at the best value, in scan order; every such cell is on the shortlist.
    auto &list = state.CandidateList;
    list.clear();
    double best = 0.0;
    for (const CellPos cell : shortlist.candidates) {
        const double v = ctx.evaluator.MoveValue(world, origin, cell, kind);
        if (list.empty() || v > best) {
            best = v;
            list.clear();
            list.push_back({ 1, v, cell.x, cell.y });
        } else if (v == best) {
            list.push_back({ static_cast<std::int32_t>(list.size()) + 1, v, cell.x, cell.y });
        }
    }
    if (list.size() == 1)
        return { list[0].x, list[0].y };
    const auto p = UniformRandom(ctx.random, static_cast<std::int32_t>(list.size()));
    const Candidate &chosen = list[static_cast<std::size_t>(p)];
    return { chosen.x, chosen.y };
}

void RelocateAgent(RunContext &ctx, std::int32_t agent, CellPos target, CellPos origin)
{
    World &world = ctx.world;
    Agent &a = AgentAt(world, agent);
    a.x = target.x;
    a.y = target.y;
    CellAt(world, target) = Cell { agent, a.kind };
    ctx.display.DrawCell(target.x, target.y);
    CellAt(world, origin) = Cell {};
    ctx.display.DrawCell(origin.x, origin.y);
    ++ctx.state.ChangeCount;
    ctx.evaluator.AgentMoved(origin, target, a.kind);
}

} // namespace korvane
