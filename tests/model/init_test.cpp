#include "model/init.hpp"
#include "options/options.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace korvane {
namespace {

    std::unique_ptr<World> BuiltWith(
        std::uint32_t seed, double threshold = 0.5, const WorldShape &shape = {})
    {
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = seed;
        DefaultValues(*world, random, threshold, shape);
        return world;
    }

    TEST(DefaultValues, SeedZeroPopulation)
    {
        const auto world = BuiltWith(0);
        const struct
        {
            std::int32_t agent, x, y, kind;
        } expected[] = { { 1, 1, 2, 3 }, { 2, 12, 16, 2 }, { 3, 18, 9, 1 } };
        for (const auto &e : expected) {
            const Agent &a = AgentAt(*world, e.agent);
            EXPECT_EQ(a.x, e.x) << e.agent;
            EXPECT_EQ(a.y, e.y) << e.agent;
            EXPECT_EQ(a.kind, e.kind) << e.agent;
        }
        std::array<std::int32_t, 5> totals {};
        for (std::int32_t i = 1; i <= AgentCount; ++i)
            ++totals[static_cast<std::size_t>(AgentAt(*world, i).kind)];
        EXPECT_EQ(totals, (std::array<std::int32_t, 5> { 0, 1216, 581, 482, 221 }));
    }

    TEST(DefaultValues, EveryAgentOnItsOwnCellAndTheRestEmptyInEveryShape)
    {
        const WorldShape shapes[] = {
            {},
            { .Size = MinWorldSize, .Population = 1224, .Shares = { 49, 22, 20, 9 } },
            { .Size = 80, .Population = 1, .Shares = { 0, 0, 0, 100 } },
            { .Size = 128, .Population = 9000, .Shares = { 10, 0, 60, 30 } },
        };
        for (const WorldShape &shape : shapes) {
            const std::string name =
                std::to_string(shape.Size) + "/" + std::to_string(shape.Population);
            const auto world = BuiltWith(99, 0.5, shape);
            ASSERT_EQ(world->Shape, shape);
            std::vector<int> seen(static_cast<std::size_t>(shape.Population + 1));
            std::array<std::int32_t, KindCount + 1> kinds {};
            int empty = 0;
            for (std::int32_t x = 1; x <= shape.Size; ++x) {
                for (std::int32_t y = 1; y <= shape.Size; ++y) {
                    const Cell &cell = CellAt(*world, { x, y });
                    if (cell.kind == 0) {
                        EXPECT_EQ(cell.agent, 0);
                        ++empty;
                        continue;
                    }
                    ASSERT_GE(cell.agent, 1);
                    ASSERT_LE(cell.agent, shape.Population);
                    ++seen[static_cast<std::size_t>(cell.agent)];
                    ++kinds[static_cast<std::size_t>(cell.kind)];
                    const Agent &a = AgentAt(*world, cell.agent);
                    EXPECT_EQ(a.x, x);
                    EXPECT_EQ(a.y, y);
                    EXPECT_EQ(a.kind, cell.kind);
                }
            }
            EXPECT_EQ(empty, shape.Cells() - shape.Population) << name;
            for (std::int32_t i = 1; i <= shape.Population; ++i)
                EXPECT_EQ(seen[static_cast<std::size_t>(i)], 1) << name << " agent " << i;
            for (std::size_t k = 1; k <= KindCount; ++k) {
                if (shape.Shares[k - 1] == 0) {
                    EXPECT_EQ(kinds[k], 0) << name << " kind " << k << " has no share";
                }
            }
        }
    }

    TEST(DefaultValues, ClearsHistoryKeepsTotalsAndTakesTheThreshold)
    {
        auto world = std::make_unique<World>();
        world->ChangeHistory = { 0, 9, 8, 7, 6, 5 };
        world->KindTotals = { 0, 1, 2, 3, 4 };
        world->PrevKindTotals = { 0, 5, 6, 7, 8 };
        RandomSource random;
        for (double threshold : { 0.1, 0.3, 0.5, 0.7, 1.0, 2.0 }) {
            DefaultValues(*world, random, threshold);
            EXPECT_EQ(world->Threshold, threshold);
        }
        EXPECT_EQ(world->ChangeHistory, (std::array<std::int32_t, 6> {}));
        EXPECT_EQ(world->KindTotals, (std::array<std::int32_t, 5> { 0, 1, 2, 3, 4 }));
        EXPECT_EQ(world->PrevKindTotals, (std::array<std::int32_t, 5> { 0, 5, 6, 7, 8 }));
    }

    TEST(DefaultValues, SameSeedSameWorld)
    {
        const auto a = BuiltWith(4242);
        const auto b = BuiltWith(4242);
        EXPECT_TRUE(a->Grid == b->Grid);
        EXPECT_TRUE(a->Agents == b->Agents);
    }

    TEST(DefaultValues, FillsTheDistanceTable)
    {
        const auto world = BuiltWith(1);
        const double expected[5][5] = { { 0, 1, 1, 1, 1 }, { 1, 0, 2, 2, 4 }, { 1, 2, 0, 4, 2 },
            { 1, 2, 4, 0, 2 }, { 1, 4, 2, 2, 0 } };
        for (std::size_t f = 0; f < 5; ++f)
            for (std::size_t t = 0; t < 5; ++t)
                EXPECT_EQ(world->KindDistance[f][t], expected[f][t]) << f << "," << t;
    }

    TEST(FillKindDistance, TakesTheTableOfTheOptionsSymmetricWithZeroOnTheDiagonal)
    {
        World world;
        FillKindDistance(world, { 0.3, 1, 2.5, 7, 0, 3, 4 });
        const double expected[5][5] = { { 0, 0.3, 0.3, 0.3, 0.3 }, { 0.3, 0, 1, 2.5, 7 },
            { 0.3, 1, 0, 0, 3 }, { 0.3, 2.5, 0, 0, 4 }, { 0.3, 7, 3, 4, 0 } };
        for (std::size_t f = 0; f < 5; ++f)
            for (std::size_t t = 0; t < 5; ++t)
                EXPECT_EQ(world.KindDistance[f][t], expected[f][t]) << f << "," << t;

        // Each initialisation fills the table it is given.
        auto drawn = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = 1;
        DefaultValues(*drawn, random, 0.5, {}, { 1, 3, 3, 3, 3, 3, 3 });
        EXPECT_EQ(drawn->KindDistance[1][4], 3.0);
        EXPECT_EQ(drawn->KindDistance[0][2], 1.0);
        World restored;
        StartValues(restored, random, 0.5,
            Start { MinWorldSize, std::vector<std::uint8_t>(MinWorldSize * MinWorldSize, 1) }, {},
            { 2, 0, 0, 0, 0, 0, 0 });
        EXPECT_EQ(restored.KindDistance[3][0], 2.0);
        EXPECT_EQ(restored.KindDistance[3][2], 0.0);
    }

    /// A start of the size whose cells are empty but for the (x, y, kind) given.
    Start StartWith(std::int32_t size, std::initializer_list<Agent> agents)
    {
        Start start { size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size)) };
        for (const Agent &a : agents)
            start.kinds[static_cast<std::size_t>((a.y - 1) * size + a.x - 1)] =
                static_cast<std::uint8_t>(a.kind);
        return start;
    }

    TEST(StartValues, RestoresTheStartNumberingTheAgentsInReadingOrder)
    {
        // Given out of reading order: the numbering follows the lines, not the list.
        const Start start = StartWith(MinWorldSize,
            { { 3, 2, 4 }, { 1, 1, 2 }, { MinWorldSize, 1, 1 }, { 2, 2, 3 },
                { 1, MinWorldSize, 1 } });
        auto world = std::make_unique<World>();
        world->ChangeHistory = { 0, 9, 8, 7, 6, 5 };
        RandomSource random;
        random.fixedSeed = 17;
        StartValues(*world, random, 0.7, start);
        EXPECT_EQ(world->Shape.Size, MinWorldSize);
        EXPECT_EQ(world->Shape.Population, 5);
        EXPECT_EQ(world->Threshold, 0.7);
        const Agent expected[] = { {}, { 1, 1, 2 }, { MinWorldSize, 1, 1 }, { 2, 2, 3 },
            { 3, 2, 4 }, { 1, MinWorldSize, 1 } };
        ASSERT_EQ(world->Agents.size(), std::size(expected));
        for (std::int32_t i = 1; i <= 5; ++i) {
            const Agent &a = expected[i];
            EXPECT_EQ(AgentAt(*world, i), a) << "agent " << i;
            EXPECT_EQ(CellAt(*world, { a.x, a.y }), (Cell { i, a.kind })) << "agent " << i;
        }
        EXPECT_EQ(KindsByRow(*world), start.kinds);
        EXPECT_EQ(world->ChangeHistory, (std::array<std::int32_t, 6> {}));
        EXPECT_EQ(world->KindDistance, BuiltWith(1)->KindDistance);
    }

    TEST(StartValues, DrawsNothingAfterTheReseed)
    {
        const Start start = StartWith(40, { { 5, 6, 1 }, { 7, 8, 4 } });
        for (const std::uint32_t seed : { 0u, 1u, 4294967295u }) {
            RandomSource reseeded;
            reseeded.fixedSeed = seed;
            reseeded.seed = 12345;
            reseeded.draws = 99;
            RandomSource restored = reseeded;
            Reseed(reseeded);
            auto world = std::make_unique<World>();
            StartValues(*world, restored, 0.5, start);
            EXPECT_EQ(restored.seed, reseeded.seed) << seed;
            EXPECT_EQ(restored.draws, reseeded.draws) << seed;
        }
    }

    TEST(StartValues, ADrawnPopulationsGridGivesItsWorldWithAgentsNumberedByReadingOrder)
    {
        const WorldShape shape { .Size = 60, .Population = 3000, .Shares = { 40, 30, 20, 10 } };
        const auto drawn = BuiltWith(321, 0.5, shape);
        const Start start { shape.Size, KindsByRow(*drawn) };
        auto world = std::make_unique<World>();
        world->Grid.assign(7, Cell { 1, 1 }); // a world of another shape is made over
        RandomSource random;
        random.fixedSeed = 321;
        StartValues(*world, random, 0.5, start, shape);
        EXPECT_EQ(world->Shape, shape);
        EXPECT_EQ(KindsByRow(*world), KindsByRow(*drawn));
        EXPECT_EQ(world->KindDistance, drawn->KindDistance);
        EXPECT_EQ(world->ChangeHistory, drawn->ChangeHistory);
        // The same agents stand on the same cells, numbered by the lines rather than by the
        // order in which they were drawn: agent i is the i-th agent met in reading order.
        std::int32_t next = 0;
        std::int32_t renumbered = 0;
        for (std::int32_t y = 1; y <= shape.Size; ++y) {
            for (std::int32_t x = 1; x <= shape.Size; ++x) {
                const Cell &cell = CellAt(*world, { x, y });
                const Cell &was = CellAt(*drawn, { x, y });
                ASSERT_EQ(cell.kind, was.kind);
                if (cell.kind == 0)
                    continue;
                ASSERT_EQ(cell.agent, ++next);
                ASSERT_EQ(AgentAt(*world, cell.agent), AgentAt(*drawn, was.agent));
                renumbered += cell.agent != was.agent ? 1 : 0;
            }
        }
        EXPECT_EQ(next, shape.Population);
        EXPECT_GT(renumbered, 0) << "a drawn population is not numbered in reading order";
    }

    TEST(KindForDraw, CutPointsAreTheRunningSumsOfTheShares)
    {
        EXPECT_EQ(KindForDraw(0), 1);
        EXPECT_EQ(KindForDraw(48), 1);
        EXPECT_EQ(KindForDraw(49), 2);
        EXPECT_EQ(KindForDraw(70), 2);
        EXPECT_EQ(KindForDraw(71), 3);
        EXPECT_EQ(KindForDraw(90), 3);
        EXPECT_EQ(KindForDraw(91), 4);
        EXPECT_EQ(KindForDraw(99), 4);
        // Each draw 0..99 by the kind it gives: the counts are the shares.
        const KindShares cases[] = { { 49, 22, 20, 9 }, { 40, 30, 20, 10 }, { 0, 0, 0, 100 },
            { 100, 0, 0, 0 }, { 25, 0, 75, 0 }, { 0, 1, 0, 99 } };
        for (const KindShares &shares : cases) {
            KindShares counted {};
            std::int32_t last = 1;
            for (std::int32_t r = 0; r < 100; ++r) {
                const std::int32_t k = KindForDraw(r, shares);
                ASSERT_GE(k, last) << "kinds follow each other in order";
                last = k;
                ++counted[static_cast<std::size_t>(k - 1)];
            }
            EXPECT_EQ(counted, shares) << SharesText(shares);
        }
    }

} // namespace
} // namespace korvane
