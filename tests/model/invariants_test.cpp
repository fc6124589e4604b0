#include "model/init.hpp"
#include "options/options.hpp"
#include "tests/support/invariants.hpp"
#include "tests/support/worlds.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    TEST(Invariants, HoldAfterEveryRoundUnderRandomOptions)
    {
        // Random combinations in which every item of every option group comes up.
        RandomSource pick;
        pick.seed = 20261215;
        std::vector<const OptionInfo *> groups;
        for (const OptionInfo &info : Options())
            if (InWindow(info))
                groups.push_back(&info);
        std::vector<std::vector<bool>> seen;
        for (const OptionInfo *info : groups)
            seen.emplace_back(info->items.size(), false);
        for (int run = 0; run < 36; ++run) {
            OptionSelection selection;
            for (std::size_t g = 0; g < groups.size(); ++g) {
                const auto n = static_cast<std::int32_t>(seen[g].size());
                // The first runs walk through every item; the rest are drawn.
                const std::int32_t item = run < n ? run : UniformRandom(pick, n);
                selection[*groups[g]] = ItemValue(*groups[g], item);
                seen[g][static_cast<std::size_t>(item)] = true;
            }
            const auto violations =
                testing::CheckRun(ToRunOptions(selection), static_cast<std::uint32_t>(run), 3);
            EXPECT_TRUE(violations.empty()) << "run " << run << ": " << violations.front();
        }
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (std::size_t i = 0; i < seen[g].size(); ++i)
                EXPECT_TRUE(seen[g][i]) << groups[g]->keyword << " item " << i;
    }

    TEST(Invariants, HoldInOtherWorlds)
    {
        const struct
        {
            WorldShape shape;
            std::int32_t search; ///< index of the search distance
        } cases[] = {
            { { MinWorldSize, 1224, { 49, 22, 20, 9 } }, 3 },
            { { MinWorldSize, 1, { 0, 0, 0, 100 } }, 3 },
            { { 80, 600, { 10, 20, 30, 40 } }, 2 },
            { { 128, 15000, { 100, 0, 0, 0 } }, 0 },
            { { 110, 10000, { 40, 30, 20, 10 } }, 3 },
        };
        for (const auto &c : cases) {
            OptionSelection selection;
            testing::Choose(selection, "search", c.search);
            testing::SetShape(selection, c.shape);
            testing::Set(selection, "threshold", "0.25");
            int rounds = 0;
            const auto violations = testing::CheckRun(ToRunOptions(selection), 5, 3, &rounds);
            EXPECT_TRUE(violations.empty())
                << c.shape.Size << "/" << c.shape.Population << ": " << violations.front();
            EXPECT_GT(rounds, 0);
        }
    }

    TEST(Invariants, AWholeMoveChangeRunKeepsThemToTheEnd)
    {
        OptionSelection selection;
        testing::Choose(selection, "rounds", 0);
        testing::Choose(selection, "search", 0);
        int rounds = 0;
        const auto violations = testing::CheckRun(ToRunOptions(selection), 77, 1000, &rounds);
        EXPECT_TRUE(violations.empty()) << violations.front();
        EXPECT_GT(rounds, 2);
    }

} // namespace
} // namespace korvane

namespace korvane {
namespace {

    TEST(Invariants, TheWatchSeesABrokenWorldAndABadLogLine)
    {
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = 1;
        DefaultValues(*world, random, 0.5);
        RecountTotals(*world);
        RoundState state;
        state.RoundNo = 1;
        {
            auto watch = std::make_unique<testing::InvariantWatch>();
            watch->RoundFinished(state, *world);
            EXPECT_TRUE(watch->violations.empty());
        }
        const struct
        {
            const char *name;
            void (*breakIt)(World &);
        } faults[] = {
            { "agent record moved",
                [](World &w) { AgentAt(w, 5).x = Wrap(AgentAt(w, 5).x + 1, GridSize); } },
            { "cell kind changed",
                [](World &w) {
                    CellAt(w, { AgentAt(w, 9).x, AgentAt(w, 9).y }).kind =
                        AgentAt(w, 9).kind % 4 + 1;
                } },
            { "totals off", [](World &w) { ++w.KindTotals[1]; } },
        };
        for (const auto &fault : faults) {
            auto broken = std::make_unique<World>(*world);
            fault.breakIt(*broken);
            auto watch = std::make_unique<testing::InvariantWatch>();
            watch->RoundFinished(state, *broken);
            EXPECT_FALSE(watch->violations.empty()) << fault.name;
        }
        auto watch = std::make_unique<testing::InvariantWatch>();
        watch->AppendLog("#3 : 17  ");
        watch->AppendLog(" 1.0 4.0 2.0 2.0 0.0");
        EXPECT_TRUE(watch->violations.empty());
        watch->AppendLog("#3 : 17");
        watch->AppendLog("#03 : 1  ");
        watch->AppendLog(std::string(51, 'x'));
        EXPECT_EQ(watch->violations.size(), 4u); // the long line breaks both rules
    }

} // namespace
} // namespace korvane
