#include "model/change_step.hpp"

#include "model/evaluator.hpp"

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
    const Shortlist<std::int32_t> &shortlist = ctx.evaluator.ChangeShortlist(world, cell);
    if (shortlist.clear) {
        chosen = shortlist.candidates.front();
    } else {
        // The kinds at the best support, in ascending order; every such kind is on the
        // shortlist.
        std::array<std::int32_t, KindCount> tied {};
        std::int32_t t = 0;
        double top = 0.0;
        for (const std::int32_t k : shortlist.candidates) {
            const double v = ctx.evaluator.ChangeValue(world, cell, k);
            if (t == 0 || v > top) {
                top = v;
                t = 0;
                tied[static_cast<std::size_t>(t++)] = k;
            } else if (v == top) {
                tied[static_cast<std::size_t>(t++)] = k;
            }
        }
        chosen = t == 1 ? tied[0] : tied[static_cast<std::size_t>(UniformRandom(ctx.random, t))];
    }

    Agent &a = AgentAt(world, agent);
    if (chosen == a.kind)
        return;
    ++ctx.state.ChangeCount;
    const std::int32_t before = a.kind;
    a.kind = chosen;
    CellAt(world, cell).kind = chosen;
    ctx.evaluator.CellChanged(cell, before, chosen);
}

} // namespace korvane
