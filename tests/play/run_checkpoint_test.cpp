#include "options/options.hpp"
#include "play/run_checkpoint.hpp"
#include "tests/support/worlds.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::play {
namespace {

    class Keeper : public RunObserver
    {
    public:
        void AppendLog(std::string_view line) override { log.emplace_back(line); }
        std::vector<std::string> log;
    };

    /// A short run of the mode (0 move change, 1 move, 2 change) in a small world.
    NumberedRun Short(std::int32_t mode, std::uint32_t seed)
    {
        NumberedRun run;
        run.number = 3;
        run.seed = seed;
        testing::Choose(run.selection, "rounds", 0);
        testing::Choose(run.selection, "mode", mode);
        testing::Set(run.selection, "size", "40");
        testing::Set(run.selection, "agents", "700");
        return run;
    }

    // Saved at random moments and resumed, a run gives the log, the record, the grid and the
    // draws of the run played whole, and its checkpoint reads back as the same text.
    TEST(RunCheckpoint, AResumedRunGivesTheResultOfPlayRun)
    {
        std::mt19937 draw(9);
        for (std::int32_t c = 0; c < 9; ++c) {
            const NumberedRun run = Short(c % 3, static_cast<std::uint32_t>(draw()));
            SCOPED_TRACE("case " + std::to_string(c));
            Keeper whole;
            const RunResult expected = PlayRun(run, EvaluationPath::Fast, whole);
            ASSERT_TRUE(expected.ok);

            auto keeper = std::make_unique<Keeper>();
            auto player = std::make_unique<RunPlayer>(run, EvaluationPath::Fast, *keeper);
            std::vector<std::string> log;
            while (!player->Done()) {
                const std::int32_t steps =
                    std::uniform_int_distribution<std::int32_t>(0, 900)(draw);
                for (std::int32_t s = 0; s < steps && player->Step(); ++s) { }
                const std::string text = WriteRunCheckpoint(*player, keeper->log);
                RunCheckpoint loaded = ReadRunCheckpoint(text);
                EXPECT_EQ(loaded.log, keeper->log);
                auto next = std::make_unique<Keeper>();
                next->log = std::move(loaded.log);
                player = RunPlayer::Resume(std::move(loaded), EvaluationPath::Fast, *next);
                keeper = std::move(next);
                ASSERT_EQ(WriteRunCheckpoint(*player, keeper->log), text);
            }
            const RunResult result = player->Result();
            EXPECT_TRUE(result.ok);
            EXPECT_EQ(keeper->log, whole.log);
            EXPECT_EQ(result.record.rounds, expected.record.rounds);
            EXPECT_EQ(result.grid, expected.grid);
            EXPECT_EQ(result.draws, expected.draws);
            EXPECT_EQ(result.run, expected.run);
        }
    }

    // A run checkpoint whose parts disagree, or that is not as written, is refused naming the
    // line.
    TEST(RunCheckpoint, ABadOneIsRefusedNamingTheLine)
    {
        Keeper keeper;
        RunPlayer player(Short(0, 5), EvaluationPath::Fast, keeper);
        player.PlayRound();
        player.Step();
        const std::string good = WriteRunCheckpoint(player, keeper.log);
        const auto edited = [&](std::string_view from, std::string_view to) {
            std::string text = good;
            const auto at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            return text.replace(at, from.size(), to);
        };
        const struct
        {
            std::string text;
            const char *says;
        } cases[] = {
            { edited("korvane-run 1", "korvane-run 2"),
                "line 1: not a run checkpoint of version 1" },
            { edited("\nseed 5\n", "\nseed 6\n"), "the model's fixed seed is not the run's seed" },
            { edited("\noption threshold 0.5\n", "\noption threshold 0.7\n"),
                "the model's options are not those of the run's option texts" },
            { edited("\noption threshold 0.5\n", "\noption threshold 0.50\n"),
                "threshold: not the value as the tables write it" },
            { edited("\noption threshold 0.5\n", "\noption threshold x\n"), "threshold: " },
            { edited("\nlog 1\n", "\nlog 2\n"), "expected \"rounds ...\"" },
            { edited("\nrounds 2\nmove 0 0", "\nrounds 2\nmove 0"), "expected 25 values" },
            { edited("\nphases 0\n", "\nphases 3\n"), "not a whole number 0..2" },
            { edited("\nround-limit 50\n", "\nround-limit 51\n"), "the model's options are not" },
            { good.substr(0, good.size() - 1), "no line break" },
        };
        for (const auto &c : cases) {
            try {
                ReadRunCheckpoint(c.text);
                ADD_FAILURE() << c.says << ": accepted";
            } catch (const BadInput &e) {
                const std::string message = e.what();
                EXPECT_TRUE(message.starts_with("line ")) << message;
                EXPECT_NE(message.find(c.says), std::string::npos) << message;
            }
        }
    }

} // namespace
} // namespace korvane::play
