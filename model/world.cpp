#include "model/world.hpp"

namespace korvane {

void Reshape(World &world, const WorldShape &shape)
{
    if (world.Shape == shape)
        return;
    world.Shape = shape;
    const auto side = static_cast<std::size_t>(shape.Size + 1);
    world.Grid.assign(side * side, Cell {});
    world.Agents.assign(static_cast<std::size_t>(shape.Population + 1), Agent {});
}

std::vector<std::uint8_t> KindsByRow(const World &world)
{
    const std::int32_t size = world.Shape.Size;
    std::vector<std::uint8_t> kinds(static_cast<std::size_t>(size * size));
    std::size_t c = 0;
    for (std::int32_t y = 1; y <= size; ++y)
        for (std::int32_t x = 1; x <= size; ++x)
            kinds[c++] = static_cast<std::uint8_t>(KindAt(world, x, y));
    return kinds;
}

void RecountTotals(World &world)
{
    for (std::int32_t k = 1; k <= KindCount; ++k)
        world.KindTotals[static_cast<std::size_t>(k)] = 0;
    for (std::int32_t i = 1; i <= world.Shape.Population; ++i)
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
