#include "model/init.hpp"
#include "options/options.hpp"
#include "tests/support/invariants.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    TEST(Invariants, HoldAfterEveryRoundUnderRandomOptions)
    {
        // Random combinations in which every index of every option group comes up.
        RandomSource pick;
        pick.seed = 20261215;
        std::array<std::vector<bool>, OptionGroupCount> seen;
        for (std::size_t g = 0; g < OptionGroupCount; ++g)
            seen[g].assign(GroupInfo(static_cast<OptionGroup>(g)).items.size(), false);
        for (int run = 0; run < 36; ++run) {
            OptionSelection selection;
            for (std::size_t g = 0; g < OptionGroupCount; ++g) {
                const auto n = static_cast<std::int32_t>(seen[g].size());
                // The first runs walk through every index; the rest are drawn.
                selection.index[g] = run < n ? run : UniformRandom(pick, n);
                seen[g][static_cast<std::size_t>(selection.index[g])] = true;
            }
            const auto violations =
                testing::CheckRun(ToRunOptions(selection), static_cast<std::uint32_t>(run), 3);
            EXPECT_TRUE(violations.empty()) << "run " << run << ": " << violations.front();
        }
        for (std::size_t g = 0; g < OptionGroupCount; ++g)
            for (std::size_t i = 0; i < seen[g].size(); ++i)
                EXPECT_TRUE(seen[g][i]) << "group " << g << " index " << i;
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
            selection[OptionGroup::SearchDist] = c.search;
            selection.shape = c.shape;
            SetThreshold(selection, 0.25);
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
        selection[OptionGroup::Rounds] = 0;
        selection[OptionGroup::SearchDist] = 0;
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
