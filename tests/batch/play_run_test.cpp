#include "batch/play_run.hpp"
#include "tests/batch/temp_folder.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace korvane::batch {
namespace {

    namespace fs = std::filesystem;

    class PlayRunTest : public testing::TempFolderTest
    {
    protected:
        /// A short change run: 50 rounds at most, threshold 0.1.
        static RunSpec Short(std::uint32_t seed)
        {
            RunSpec run;
            run.number = 1;
            run.seed = seed;
            run.selection[OptionGroup::Rounds] = 0;
            run.selection[OptionGroup::PlayMode] = 2;
            run.selection[OptionGroup::Threshold] = 0;
            return run;
        }
    };

    TEST_F(PlayRunTest, PlaysTheRunWritesItsOutputsAndReportsItsLogAndRounds)
    {
        OutputPaths paths;
        paths[0] = (dir / "rounds.csv").string();
        paths[1] = (dir / "grid.txt").string();
        char *text = nullptr;
        std::size_t size = 0;
        std::FILE *log = ::open_memstream(&text, &size);
        ASSERT_NE(log, nullptr);
        std::atomic<std::int32_t> round { 0 };
        const RunResult result = PlayRun(
            Short(5), EvaluationPath::Fast, paths, RunWatch { .log = log, .round = &round });
        std::fclose(log);
        const std::string logText(text, size);
        std::free(text);

        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(result.record.phases.size(), 1u);
        EXPECT_EQ(round.load(), result.record.phases[0].rounds);
        EXPECT_EQ(logText.rfind("#1 : ", 0), 0u);
        EXPECT_TRUE(logText.ends_with("Normal End of Job\n 0.0 1.0 1.0 1.0 1.0\n 1.0 0.0 2.0 2.0 "
                                      "4.0\n 1.0 2.0 0.0 4.0 2.0\n 1.0 2.0 4.0 0.0 2.0\n 1.0 4.0 "
                                      "2.0 2.0 0.0\n"))
            << logText;
        std::stringstream table;
        WriteRoundTable(table, result.record);
        EXPECT_EQ(Read(paths[0]), table.str());
        EXPECT_EQ(Read(paths[1]).size(), 55u * 56u);
        std::int32_t agents = 0;
        for (std::size_t k = 1; k <= KindCount; ++k)
            agents += result.totals[k];
        EXPECT_EQ(agents, AgentCount);

        // A run of its own: the same seed gives the same run, without any outputs or watch.
        const RunResult again = PlayRun(Short(5), EvaluationPath::Fast, {});
        EXPECT_EQ(again.gridHash, result.gridHash);
        EXPECT_EQ(again.totals, result.totals);
    }

    TEST_F(PlayRunTest, AnOutputThatCannotBeOpenedFailsTheRunBeforeItStarts)
    {
        OutputPaths paths;
        paths[0] = (dir / "rounds.csv").string();
        paths[1] = (dir / "none" / "grid.txt").string();
        const RunResult result = PlayRun(Short(5), EvaluationPath::Fast, paths);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find(paths[1]), std::string::npos) << result.error;
        EXPECT_TRUE(result.record.rounds.empty()) << "the run was not played";
        EXPECT_TRUE(fs::is_empty(dir)) << "no partial file is left behind";
    }

} // namespace
} // namespace korvane::batch
