#include "batch/write_run.hpp"
#include "play/run_tables.hpp"
#include "tests/batch/this_build.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/worlds.hpp"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvane::batch {

using namespace korvane::play;
namespace {

    namespace fs = std::filesystem;

    class PlayRunTest : public testing::TempFolderTest
    {
    public:
        static NumberedRun ShortRun(std::uint32_t seed) { return Short(seed); }

    protected:
        /// A short change run: 50 rounds at most, threshold 0.1.
        static NumberedRun Short(std::uint32_t seed)
        {
            NumberedRun run;
            run.number = 1;
            run.seed = seed;
            testing::Choose(run.selection, "rounds", 0);
            testing::Choose(run.selection, "mode", 2);
            testing::Choose(run.selection, "threshold", 0);
            return run;
        }
    };

    TEST_F(PlayRunTest, PlaysTheRunWritesItsOutputsAndReportsItsLogAndRounds)
    {
        OutputPaths paths = testing::BuildOutputs().NoPaths();
        paths[0] = (dir / "rounds.csv").string();
        paths[1] = (dir / "grid.txt").string();
        char *text = nullptr;
        std::size_t size = 0;
        std::FILE *log = ::open_memstream(&text, &size);
        ASSERT_NE(log, nullptr);
        std::atomic<std::int32_t> round { 0 };
        const RunResult result = PlayAndWrite(Short(5), EvaluationPath::Fast,
            testing::BuildOutputs(), paths, RunWatch { log, &round, nullptr })
                                     .result;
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
        const RunResult again = PlayRun(Short(5));
        EXPECT_EQ(again.gridHash, result.gridHash);
        EXPECT_EQ(again.totals, result.totals);
    }

    TEST_F(PlayRunTest, AnOutputThatCannotBeOpenedFailsTheRunBeforeItStarts)
    {
        OutputPaths paths = testing::BuildOutputs().NoPaths();
        paths[0] = (dir / "rounds.csv").string();
        paths[1] = (dir / "none" / "grid.txt").string();
        const WrittenRun written =
            PlayAndWrite(Short(5), EvaluationPath::Fast, testing::BuildOutputs(), paths);
        const RunResult &result = written.result;
        EXPECT_EQ(written.writeFailure, result.error) << "a file that cannot be opened is a write";
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find(paths[1]), std::string::npos) << result.error;
        EXPECT_TRUE(result.record.rounds.empty()) << "the run was not played";
        EXPECT_TRUE(fs::is_empty(dir)) << "no partial file is left behind";
    }

    TEST_F(PlayRunTest, AFullDiskStopsTheWritingAndNamesTheFile)
    {
        OutputPaths paths = testing::BuildOutputs().NoPaths();
        paths[0] = "/dev/full";
        const WrittenRun written =
            PlayAndWrite(Short(5), EvaluationPath::Fast, testing::BuildOutputs(), paths);
        EXPECT_FALSE(written.result.ok);
        EXPECT_EQ(written.writeFailure, "/dev/full: No space left on device");
    }

    TEST_F(PlayRunTest, AStopFlagEndsTheRunWithinItsStepAndWritesNothing)
    {
        OutputPaths paths = testing::BuildOutputs().NoPaths();
        paths[0] = (dir / "rounds.csv").string();
        const std::atomic<bool> stop { true };
        const WrittenRun written = PlayAndWrite(Short(5), EvaluationPath::Fast,
            testing::BuildOutputs(), paths, RunWatch { nullptr, nullptr, &stop });
        EXPECT_TRUE(written.result.stopped);
        EXPECT_FALSE(written.result.ok);
        EXPECT_TRUE(written.result.record.rounds.empty());
        EXPECT_TRUE(fs::is_empty(dir)) << "no partial file is left behind";
    }

    TEST_F(PlayRunTest, EachRoundsLineIsWrittenOutWhenTheRoundEnds)
    {
        // A log whose buffer outlasts the run: only the flushes write it out before the end.
        std::vector<std::string> writes;
        cookie_io_functions_t functions {};
        functions.write = [](void *cookie, const char *text, std::size_t size) -> ssize_t {
            static_cast<std::vector<std::string> *>(cookie)->emplace_back(text, size);
            return static_cast<ssize_t>(size);
        };
        std::FILE *log = ::fopencookie(&writes, "w", functions);
        ASSERT_NE(log, nullptr);
        std::vector<char> buffer(1 << 20);
        std::setvbuf(log, buffer.data(), _IOFBF, buffer.size());
        const RunResult result = PlayAndWrite(Short(5), EvaluationPath::Fast,
            testing::BuildOutputs(), testing::BuildOutputs().NoPaths(), RunWatch { log })
                                     .result;
        std::fclose(log);

        ASSERT_TRUE(result.ok) << result.error;
        // The start has no log line.
        ASSERT_EQ(result.record.rounds.front().round, 0);
        const std::size_t rounds = result.record.rounds.size() - 1;
        ASSERT_GE(writes.size(), rounds);
        for (std::size_t i = 0; i < rounds; ++i)
            EXPECT_EQ(writes[i].rfind("#" + std::to_string(i + 1) + " : ", 0), 0u)
                << "write " << i << ": " << writes[i];
    }

    /// A run that stops when `stopAt` says, seeing which parts of the run came.
    class Stopping : public RunObserver
    {
    public:
        enum class At { Start, WorldMade } stopAt = At::Start;
        bool stop = false;
        bool began = false;
        std::int32_t roundsShown = 0;

        void Begin(const World &) override
        {
            began = true;
            stop = stop || stopAt == At::WorldMade;
        }
        void ShowRound(std::int32_t) override { ++roundsShown; }
        bool GoOn() override { return !(stop = stop || stopAt == At::Start); }
    };

    TEST(PlayRun, AStopEndsARunBeforeItsWorldIsMadeOrWhileItsPhaseIsPrepared)
    {
        // Both take seconds in a large world: a stop must not wait for them.
        const struct
        {
            const char *name;
            Stopping::At at;
            bool began;
        } cases[] = {
            { "before the world is made", Stopping::At::Start, false },
            { "when the world is made", Stopping::At::WorldMade, true },
        };
        for (const auto &c : cases) {
            Stopping observer;
            observer.stopAt = c.at;
            const RunResult result =
                PlayRun(PlayRunTest::ShortRun(5), EvaluationPath::Fast, observer);
            EXPECT_TRUE(result.stopped) << c.name;
            EXPECT_EQ(observer.began, c.began) << c.name;
            EXPECT_EQ(observer.roundsShown, 0) << c.name << ": the phase was prepared to its end";
        }
    }

    /// An observer that stops after a number of rounds, or fails the run at its end.
    class Observer : public RunObserver
    {
    public:
        std::int32_t roundsBeforeStop = 1000;
        bool failAtEnd = false;
        std::int32_t rounds = 0;
        bool began = false;

        void Begin(const World &) override { began = true; }
        void RoundFinished(const RoundRow &, const RoundState &, const World &) override
        {
            ++rounds;
        }
        bool GoOn() override { return rounds < roundsBeforeStop; }
        void End(const World &, const RunRecord &) override
        {
            if (failAtEnd)
                throw std::runtime_error("no room");
        }
    };

    TEST(PlayRun, TheObserverSeesTheRunAndMayStopOrFailIt)
    {
        const RunResult whole = PlayRun(PlayRunTest::ShortRun(5));
        ASSERT_TRUE(whole.ok);
        EXPECT_EQ(whole.grid.size(), static_cast<std::size_t>(CellCount));

        Observer stopping;
        stopping.roundsBeforeStop = 2;
        const RunResult stopped = PlayRun(PlayRunTest::ShortRun(5), EvaluationPath::Fast, stopping);
        EXPECT_TRUE(stopping.began);
        EXPECT_TRUE(stopped.stopped);
        EXPECT_FALSE(stopped.ok);
        // The start and the two rounds played.
        EXPECT_EQ(stopped.record.rounds.size(), 3u);
        EXPECT_TRUE(stopped.grid.empty());

        Observer failing;
        failing.failAtEnd = true;
        const RunResult failed = PlayRun(PlayRunTest::ShortRun(5), EvaluationPath::Fast, failing);
        EXPECT_FALSE(failed.ok);
        EXPECT_FALSE(failed.stopped);
        EXPECT_EQ(failed.error, "no room");
        EXPECT_EQ(failed.record.rounds, whole.record.rounds);
    }

} // namespace
} // namespace korvane::batch
