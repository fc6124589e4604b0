#include "model/init.hpp"

namespace korvane {

std::int32_t KindForDraw(std::int32_t r, const KindShares &shares)
{
    std::int32_t cut = 0;
    for (std::int32_t k = 1; k < KindCount; ++k) {
        cut += shares[static_cast<std::size_t>(k - 1)];
        if (r < cut)
            return k;
    }
    return KindCount;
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

void DefaultValues(World &world, RandomSource &random, double threshold, const WorldShape &shape)
{
    Reseed(random);
    world.Threshold = threshold;
    Reshape(world, shape);
    const std::int32_t size = shape.Size;

    for (std::int32_t x = 1; x <= size; ++x)
        for (std::int32_t y = 1; y <= size; ++y)
            CellAt(world, { x, y }) = Cell {};

    for (std::int32_t i = 1; i <= shape.Population; ++i) {
        CellPos p;
        do {
            p.x = UniformRandom(random, size) + 1;
            p.y = UniformRandom(random, size) + 1;
        } while (CellAt(world, p).kind != 0);
        Agent &agent = AgentAt(world, i);
        agent.x = p.x;
        agent.y = p.y;
        agent.kind = KindForDraw(UniformRandom(random, 100), shape.Shares);
        CellAt(world, p) = Cell { i, agent.kind };
    }

    FillKindDistance(world);

    for (std::size_t j = 1; j <= ChangeHistoryLength; ++j)
        world.ChangeHistory[j] = 0;
}

} // namespace korvane
