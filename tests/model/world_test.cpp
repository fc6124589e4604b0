#include "model/world.hpp"
#include "tests/support/worlds.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    TEST(Wrap, BringsCoordinatesBackOntoTheTorus)
    {
        const struct
        {
            std::int32_t size, in, out;
        } cases[] = { { 55, 0, 55 }, { 55, 56, 1 }, { 55, -16, 39 }, { 55, 72, 17 }, { 55, 1, 1 },
            { 55, 55, 55 }, { 55, 28, 28 }, { 35, 0, 35 }, { 35, -16, 19 }, { 35, 52, 17 },
            { 880, 0, 880 }, { 880, 881, 1 } };
        for (const auto &c : cases)
            EXPECT_EQ(Wrap(c.in, c.size), c.out) << c.size << " " << c.in;
    }

    TEST(Reshape, GivesAnEmptyGridOfTheSizeAndRoomForTheAgents)
    {
        World world;
        EXPECT_EQ(world.Shape, WorldShape {});
        CellAt(world, { 3, 4 }).kind = 2;
        Reshape(world, WorldShape {});
        EXPECT_EQ(KindAt(world, 3, 4), 2) << "the same shape changes nothing";
        Reshape(world, { .Size = 40, .Population = 7, .Shares = { 25, 25, 25, 25 } });
        EXPECT_EQ(world.Grid.size(), 41u * 41u);
        EXPECT_EQ(world.Agents.size(), 8u);
        EXPECT_EQ(KindAt(world, 3, 4), 0);
        CellAt(world, { 40, 40 }).kind = 3;
        EXPECT_EQ(world.Grid.back().kind, 3) << "cell (40, 40) is the last";
    }

    TEST(PushChange, KeepsTheFiveLatestCountsNewestFirst)
    {
        World world;
        for (std::int32_t n : { 5, 4, 3, 2, 1 })
            PushChange(world, n);
        EXPECT_EQ(world.ChangeHistory, (std::array<std::int32_t, 6> { 0, 1, 2, 3, 4, 5 }));
        PushChange(world, 0);
        EXPECT_EQ(world.ChangeHistory, (std::array<std::int32_t, 6> { 0, 0, 1, 2, 3, 4 }));
    }

    TEST(EndOfRoundTotals, KeepsThePreviousTotalsAndRecounts)
    {
        auto world = testing::EmptyWorld();
        for (std::int32_t i = 1; i <= AgentCount; ++i)
            testing::PlaceAgent(
                *world, i, { (i - 1) / GridSize + 1, (i - 1) % GridSize + 1 }, i % 4 + 1);
        RecountTotals(*world);
        EXPECT_EQ(world->KindTotals, (std::array<std::int32_t, 5> { 0, 625, 625, 625, 625 }));
        AgentAt(*world, 1).kind = 1;
        EndOfRoundTotals(*world);
        EXPECT_EQ(world->PrevKindTotals, (std::array<std::int32_t, 5> { 0, 625, 625, 625, 625 }));
        EXPECT_EQ(world->KindTotals, (std::array<std::int32_t, 5> { 0, 626, 624, 625, 625 }));
    }

} // namespace
} // namespace korvane
