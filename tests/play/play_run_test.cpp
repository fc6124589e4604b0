#include "play/play_run.hpp"
#include "tests/support/worlds.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::play {
namespace {

    /// Keeps the log, and counts the observer's calls of Begin and End.
    class Keeper : public RunObserver
    {
    public:
        void AppendLog(std::string_view line) override { log.emplace_back(line); }
        void Begin(const World &) override { ++begun; }
        void End(const World &, const RunRecord &) override { ++ended; }

        std::vector<std::string> log;
        int begun = 0;
        int ended = 0;
    };

    /// A short run of each mode in a small world: move change, move, change.
    NumberedRun Short(std::int32_t mode)
    {
        NumberedRun run;
        run.number = 1;
        run.seed = 8;
        testing::Choose(run.selection, "rounds", 0);
        testing::Choose(run.selection, "mode", mode);
        testing::Set(run.selection, "size", "40");
        testing::Set(run.selection, "agents", "700");
        return run;
    }

    TEST(RunPlayer, AnyPiecesAndCopiesGiveTheResultOfPlayRun)
    {
        // 's' a step, 'r' a round, 'c' a copy that goes on in place of the player; then to the
        // end.
        const std::string_view ways[] = { "", "sss", "rrsr", "c", "rc", "rsssscr", "rcrc" };
        for (std::int32_t mode = 0; mode < 3; ++mode) {
            Keeper wholeKeeper;
            const RunResult whole = PlayRun(Short(mode), EvaluationPath::Fast, wholeKeeper);
            ASSERT_TRUE(whole.ok) << whole.error;
            for (const std::string_view way : ways) {
                auto keeper = std::make_unique<Keeper>();
                auto player =
                    std::make_unique<RunPlayer>(Short(mode), EvaluationPath::Fast, *keeper);
                int begun = 0;
                for (const char piece : way) {
                    if (piece == 's')
                        ASSERT_TRUE(player->Step()) << way;
                    else if (piece == 'r')
                        ASSERT_TRUE(player->PlayRound()) << way;
                    else {
                        auto copyKeeper = std::make_unique<Keeper>();
                        copyKeeper->log = keeper->log;
                        begun += keeper->begun;
                        auto copy = player->Copy(*copyKeeper);
                        player = std::move(copy);
                        keeper = std::move(copyKeeper);
                    }
                }
                EXPECT_FALSE(player->Done()) << way;
                EXPECT_FALSE(player->Result().ok) << way;
                while (player->PlayRound()) { }
                ASSERT_TRUE(player->Done()) << way;
                EXPECT_TRUE(player->Play()) << way;
                EXPECT_FALSE(player->Step()) << way;
                const RunResult result = player->Result();
                ASSERT_TRUE(result.ok) << way;
                EXPECT_EQ(keeper->log, wholeKeeper.log) << way;
                EXPECT_EQ(result.record.rounds, whole.record.rounds) << way;
                EXPECT_EQ(result.grid, whole.grid) << way;
                EXPECT_EQ(result.gridHash, whole.gridHash) << way;
                EXPECT_EQ(result.totals, whole.totals) << way;
                EXPECT_EQ(begun + keeper->begun, 1) << way;
                EXPECT_EQ(keeper->ended, 1) << way;
            }
        }
    }

    TEST(RunPlayer, AFailingObserverFailsTheRunWhichPlaysNoMore)
    {
        class Failing : public RunObserver
        {
        public:
            void RoundFinished(const RoundRow &row, const RoundState &, const World &) override
            {
                if (row.round == 2)
                    throw std::runtime_error("disk full");
            }
        } failing;
        RunPlayer player(Short(2), EvaluationPath::Fast, failing);
        EXPECT_TRUE(player.PlayRound());
        EXPECT_FALSE(player.PlayRound());
        EXPECT_TRUE(player.Failed());
        EXPECT_FALSE(player.Step());
        EXPECT_FALSE(player.Play());
        const RunResult result = player.Result();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, "disk full");
        EXPECT_EQ(result.record.rounds.size(), 3u) << "the start and rounds 1 and 2";
    }

} // namespace
} // namespace korvane::play
