#include "batch/sweep.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

namespace korvane::batch {
namespace {

    BatchOptions Lists(std::vector<std::int32_t> search, std::vector<std::int32_t> threshold,
        std::vector<std::uint32_t> seeds)
    {
        BatchOptions options;
        const OptionSelection initial;
        for (std::size_t g = 0; g < OptionGroupCount; ++g)
            options.choices[g] = { initial.index[g] };
        options.choices[static_cast<std::size_t>(OptionGroup::SearchDist)] = std::move(search);
        options.choices[static_cast<std::size_t>(OptionGroup::Threshold)] = std::move(threshold);
        options.seeds = std::move(seeds);
        return options;
    }

    TEST(ExpandRuns, OptionsInTheirOrderWithSeedsFastest)
    {
        const auto runs = ExpandRuns(Lists({ 0, 3 }, { 1, 4 }, { 7, 8 }), 0);
        ASSERT_EQ(runs.size(), 8u);
        const struct
        {
            std::int32_t search, threshold;
            std::uint32_t seed;
        } expected[] = { { 0, 1, 7 }, { 0, 1, 8 }, { 0, 4, 7 }, { 0, 4, 8 }, { 3, 1, 7 },
            { 3, 1, 8 }, { 3, 4, 7 }, { 3, 4, 8 } };
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].number, static_cast<std::int64_t>(i + 1));
            EXPECT_EQ(runs[i].selection[OptionGroup::SearchDist], expected[i].search);
            EXPECT_EQ(runs[i].selection[OptionGroup::Threshold], expected[i].threshold);
            EXPECT_EQ(runs[i].seed, expected[i].seed);
        }
    }

    TEST(ExpandRuns, ShardsSplitTheNumbersModuloN)
    {
        BatchOptions options = Lists({ 0, 1, 2 }, { 0 }, { 1, 2, 3 });
        std::vector<std::int64_t> all;
        for (std::int32_t i = 0; i < 4; ++i) {
            options.shardIndex = i;
            options.shardCount = 4;
            for (const RunSpec &run : ExpandRuns(options, 0)) {
                EXPECT_EQ(run.number % 4, i);
                all.push_back(run.number);
            }
        }
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, (std::vector<std::int64_t> { 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    }

    TEST(ExpandRuns, TheDefaultSeedStandsInForAMissingList)
    {
        const auto runs = ExpandRuns(Lists({ 2 }, { 2 }, {}), 1234);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].seed, 1234u);
    }

    TEST(ExpandPattern, RunAndSeed)
    {
        RunSpec run;
        run.number = 12;
        run.seed = 99;
        EXPECT_EQ(ExpandPattern("out/{run}-{seed}.csv", run), "out/12-99.csv");
        EXPECT_EQ(ExpandPattern("plain.csv", run), "plain.csv");
        EXPECT_EQ(ExpandPattern("{seed}{seed}{run", run), "9999{run");
    }

    TEST(SummaryRow, OkAndFailedRows)
    {
        RunResult ok;
        ok.run.number = 3;
        ok.run.seed = 5;
        ok.ok = true;
        ok.record.phases = { { Phase::MovePhase, 27, { false, true, false } },
            { Phase::ChangePhase, 100, { true, false, true } } };
        ok.totals = { 0, 1, 2, 3, 2494 };
        ok.gridHash = 0xabc;
        EXPECT_EQ(SummaryRow(ok),
            "3,5,100,move change,9,d,4,0.5,27,no change,100,round "
            "limit,1,2,3,2494,0000000000000abc,ok");
        RunResult failed;
        failed.run = ok.run;
        failed.error = "cannot write x, y";
        EXPECT_EQ(
            SummaryRow(failed), "3,5,100,move change,9,d,4,0.5,,,,,,,,,,failed: cannot write x  y");
        const std::string header = SummaryHeader();
        const std::string row = SummaryRow(ok);
        EXPECT_EQ(
            std::count(header.begin(), header.end(), ','), std::count(row.begin(), row.end(), ','));
    }

    TEST(RecordedRuns, KeysOfWholeRowsAndACutLastLine)
    {
        const std::string text =
            SummaryHeader() + "\n1,5,100,move,9,d,4,0.5,3,no change,,,1,2,3,4,00,ok\n2,6,100,mo";
        std::size_t complete = 0;
        const auto keys = RecordedRuns(text, complete);
        EXPECT_EQ(keys, std::vector<std::string> { "5,100,move,9,d,4,0.5" });
        EXPECT_EQ(complete, text.find("2,6,"));
        OptionSelection s;
        s[OptionGroup::PlayMode] = 1;
        EXPECT_EQ(RunKey(s, 5), keys[0]);
        EXPECT_THROW(RecordedRuns("a,b,c\n", complete), std::runtime_error);
    }

} // namespace
} // namespace korvane::batch
