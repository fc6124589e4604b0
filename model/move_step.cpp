#include "model/move_step.hpp"

#include "model/impact.hpp"
#include "model/impact_cache.hpp"

namespace korvane {

CellPos MoveSearch(RunContext &ctx, std::int32_t agent)
{
    if (ctx.cache)
        return ctx.cache->MoveSearch(ctx, agent);

    const World &world = ctx.world;
    RoundState &state = ctx.state;
    const std::int32_t kind = AgentAt(world, agent).kind;
    const CellPos origin = state.ActorCell;
    auto &list = state.CandidateList;

    double best = MoveImpact(world, ctx.options, origin, origin.x, origin.y, kind);
    list.clear();
    list.push_back({ 1, best, origin.x, origin.y });

    auto consider = [&](CellPos cell) {
        if (CellAt(world, cell).kind != 0)
            return;
        const double v = MoveImpact(world, ctx.options, origin, cell.x, cell.y, kind);
        if (v > best) {
            best = v;
            list.clear();
            list.push_back({ 1, v, cell.x, cell.y });
        } else if (v == best) {
            list.push_back({ static_cast<std::int32_t>(list.size()) + 1, v, cell.x, cell.y });
        }
    };
    if (state.SearchGlobal) {
        for (std::int32_t x = 1; x <= GridSize; ++x)
            for (std::int32_t y = 1; y <= GridSize; ++y)
                consider({ x, y });
    } else {
        RingWalk(origin.x, origin.y, state.SearchRadius,
            [&](CellPos cell, std::int32_t) { consider(cell); });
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
    if (ctx.cache) {
        ctx.cache->CellChanged(target, 0, a.kind);
        ctx.cache->CellChanged(origin, a.kind, 0);
    }
}

} // namespace korvane
