#include "model/world.hpp"

namespace korvane {

void RecountTotals(World &world)
{
    for (std::int32_t k = 1; k <= KindCount; ++k)
        world.KindTotals[static_cast<std::size_t>(k)] = 0;
    for (std::int32_t i = 1; i <= AgentCount; ++i)
        ++world.KindTotals[static_cast<std::size_t>(AgentAt(world, i).kind)];
}

void EndOfRoundTotals(World &world)
{
    for (std::size_t k = 1; k <= KindCount; ++k)
        world.PrevKindTotals[k] = world.KindTotals[k];
    RecountTotals(world);
}

void PushChange(World &world, std::int32_t n)
{
    for (std::size_t j = ChangeHistoryLength - 1; j >= 1; --j)
        world.ChangeHistory[j + 1] = world.ChangeHistory[j];
    world.ChangeHistory[1] = n;
}

} // namespace korvane
