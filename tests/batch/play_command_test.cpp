#include "batch/play_command.hpp"
#include "tests/batch/this_build.hpp"

#include <gtest/gtest.h>

namespace korvane::batch {
namespace {

    /// The options of the command line's words after the program's name.
    BatchOptions Options(std::vector<std::string> words)
    {
        words.insert(words.begin(), "korvane-batch");
        const ParseResult parsed = testing::ParseWords(words);
        EXPECT_TRUE(parsed.options) << parsed.message;
        return parsed.options ? *parsed.options : BatchOptions {};
    }

    TEST(IsSweep, SeveralRunsASummaryOrAShard)
    {
        const struct
        {
            std::vector<std::string> words;
            bool sweep;
        } cases[] = {
            { { "--seed", "5" }, false },
            { {}, false },
            { { "--seeds", "5,6" }, true },
            { { "--search", "3,9", "--seed", "5" }, true },
            { { "--seed", "5", "--summary", "s.csv" }, true },
            { { "--seed", "5", "--shard", "0/2" }, true },
        };
        for (const auto &c : cases)
            EXPECT_EQ(IsSweep(Options(c.words)), c.sweep) << ::testing::PrintToString(c.words);
    }

    TEST(SweepRequestOf, TheChoicesTheFilesAndTheOutputsAskedFor)
    {
        const BatchOptions options = Options({ "--seeds", "3,4", "--summary", "s.csv",
            "--rounds-table", "r.csv", "--grid", "g{run}.txt", "--csv", "c{seed}.csv" });
        sweep::Invocation now;
        now.command = { "korvane-batch", "--seeds", "3,4" };
        const sweep::SweepRequest request = SweepRequestOf(options, testing::BuildOutputs(), now);
        EXPECT_EQ(request.choices.seeds, (std::vector<std::uint32_t> { 3, 4 }));
        EXPECT_EQ(request.summaryPath, "s.csv");
        EXPECT_EQ(request.roundsTablePath, "r.csv");
        EXPECT_EQ(request.invocation.command, now.command);
        // In the order in which a run writes them, whatever the command line's.
        ASSERT_EQ(request.outputs.size(), 2u);
        EXPECT_EQ(request.outputs[0].option, "--csv");
        EXPECT_EQ(request.outputs[0].pattern, "c{seed}.csv");
        EXPECT_EQ(request.outputs[1].option, "--grid");
        EXPECT_EQ(request.outputs[1].pattern, "g{run}.txt");
        EXPECT_FALSE(request.outputs[0].frames || request.outputs[1].frames);
    }

} // namespace
} // namespace korvane::batch
