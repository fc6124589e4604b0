#include "model/world.hpp"
#include "tests/support/worlds.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    TEST(Wrap, BringsCoordinatesBackOntoTheTorus)
    {
        const struct
        {
            std::int32_t in, out;
        } cases[] = { { 0, 55 }, { 56, 1 }, { -16, 39 }, { 72, 17 }, { 1, 1 }, { 55, 55 },
            { 28, 28 } };
        for (const auto &c : cases)
            EXPECT_EQ(Wrap(c.in), c.out) << c.in;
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
