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

void FillKindDistance(World &world, const SocialDistances &distances)
{
    auto &table = world.KindDistance;
    for (std::size_t k = 0; k <= KindCount; ++k)
        table[k][k] = 0.0;
    for (std::size_t k = 1; k <= KindCount; ++k)
        table[k][0] = table[0][k] = distances[0];
    // The pairs 1-2, 1-3, 1-4, 2-3, 2-4, 3-4 at 1..6.
    std::size_t pair = 1;
    for (std::size_t from = 1; from <= KindCount; ++from)
        for (std::size_t to = from + 1; to <= KindCount; ++to, ++pair)
            table[from][to] = table[to][from] = distances[pair];
}

std::int32_t Start::Population() const
{
    std::int32_t agents = 0;
    for (const std::uint8_t kind : kinds)
        agents += kind != 0 ? 1 : 0;
    return agents;
}

namespace {

    void ClearGrid(World &world)
    {
        const std::int32_t size = world.Shape.Size;
        for (std::int32_t x = 1; x <= size; ++x)
            for (std::int32_t y = 1; y <= size; ++y)
                CellAt(world, { x, y }) = Cell {};
    }

    void ClearHistory(World &world)
    {
        for (std::size_t j = 1; j <= ChangeHistoryLength; ++j)
            world.ChangeHistory[j] = 0;
    }

} // namespace

void DefaultValues(World &world, RandomSource &random, double threshold, const WorldShape &shape,
    const SocialDistances &distances)
{
    Reseed(random);
    world.Threshold = threshold;
    Reshape(world, shape);
    const std::int32_t size = shape.Size;
    ClearGrid(world);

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

    FillKindDistance(world, distances);
    ClearHistory(world);
}

void StartValues(World &world, RandomSource &random, double threshold, const Start &start,
    const WorldShape &shape, const SocialDistances &distances)
{
    Reseed(random);
    world.Threshold = threshold;
    WorldShape startShape = shape;
    startShape.Size = start.size;
    startShape.Population = start.Population();
    Reshape(world, startShape);
    ClearGrid(world);

    std::int32_t i = 0;
    std::size_t at = 0;
    for (std::int32_t y = 1; y <= start.size; ++y) {
        for (std::int32_t x = 1; x <= start.size; ++x, ++at) {
            const std::int32_t kind = start.kinds[at];
            if (kind == 0)
                continue;
            Agent &agent = AgentAt(world, ++i);
            agent = Agent { x, y, kind };
            CellAt(world, { x, y }) = Cell { i, kind };
        }
    }

    FillKindDistance(world, distances);
    ClearHistory(world);
}

} // namespace korvane
