#include "model/init.hpp"

namespace korvane {

std::int32_t KindForDraw(std::int32_t r)
{
    if (r < 49)
        return 1;
    if (r < 71)
        return 2;
    if (r < 91)
        return 3;
    return 4;
}

void FillKindDistance(World &world)
{
    auto &table = world.KindDistance;
    for (std::size_t from = 0; from <= KindCount; ++from)
        for (std::size_t to = 0; to <= KindCount; ++to)
            table[from][to] = from == to ? 0.0 : 2.0;
    for (std::size_t k = 1; k <= KindCount; ++k) {
        table[k][0] = 1.0;
        table[0][k] = 1.0;
    }
    table[1][4] = table[4][1] = table[2][3] = table[3][2] = 4.0;
}

void DefaultValues(World &world, RandomSource &random, double threshold)
{
    Reseed(random);
    world.Threshold = threshold;

    for (std::int32_t x = 1; x <= GridSize; ++x)
        for (std::int32_t y = 1; y <= GridSize; ++y)
            CellAt(world, { x, y }) = Cell {};

    for (std::int32_t i = 1; i <= AgentCount; ++i) {
        CellPos p;
        do {
            p.x = UniformRandom(random, GridSize) + 1;
            p.y = UniformRandom(random, GridSize) + 1;
        } while (CellAt(world, p).kind != 0);
        Agent &agent = AgentAt(world, i);
        agent.x = p.x;
        agent.y = p.y;
        agent.kind = KindForDraw(UniformRandom(random, 100));
        CellAt(world, p) = Cell { i, agent.kind };
    }

    FillKindDistance(world);

    for (std::size_t j = 1; j <= ChangeHistoryLength; ++j)
        world.ChangeHistory[j] = 0;
}

} // namespace korvane
