#include "model/change_step.hpp"

#include "model/impact.hpp"
#include "model/impact_cache.hpp"

#include <array>

namespace korvane {

void BeginChangeStep(RunContext &ctx, std::int32_t agent)
{
    ctx.display.ShowStep(ctx.state.StepNo);
    const Agent &a = AgentAt(ctx.world, agent);
    ctx.state.ActorCell = { a.x, a.y };
}

void ChangeStep(RunContext &ctx, std::int32_t agent)
{
    World &world = ctx.world;
    const CellPos cell = ctx.state.ActorCell;

    std::int32_t chosen = 0;
    if (ctx.cache) {
        chosen = ctx.cache->ChooseKind(ctx, cell);
    } else {
        std::array<double, KindCount + 1> support {};
        for (std::int32_t k = 1; k <= KindCount; ++k)
            support[static_cast<std::size_t>(k)] =
                ChangeSupport(world, ctx.options, cell.x, cell.y, k);
        double top = support[1];
        for (std::size_t k = 2; k <= KindCount; ++k)
            top = support[k] > top ? support[k] : top;
        std::array<std::int32_t, KindCount> tied {};
        std::int32_t t = 0;
        for (std::int32_t k = 1; k <= KindCount; ++k)
            if (support[static_cast<std::size_t>(k)] == top)
                tied[static_cast<std::size_t>(t++)] = k;
        chosen = t == 1 ? tied[0] : tied[static_cast<std::size_t>(UniformRandom(ctx.random, t))];
    }

    Agent &a = AgentAt(world, agent);
    if (chosen == a.kind)
        return;
    ++ctx.state.ChangeCount;
    const std::int32_t before = a.kind;
    a.kind = chosen;
    CellAt(world, cell).kind = chosen;
    if (ctx.cache)
        ctx.cache->CellChanged(cell, before, chosen);
}

} // namespace korvane
