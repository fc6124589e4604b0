#include "play/run_tables.hpp"
#include "tests/support/worlds.hpp"

#include <gtest/gtest.h>

namespace korvane::play {
namespace {

    TEST(CsvField, QuotesWhatCsvQuotesAndReadsItBack)
    {
        const struct
        {
            std::string text;
            std::string field;
        } cases[] = {
            { "plain", "plain" },
            { "", "" },
            { "a, b", "\"a, b\"" },
            { "say \"hi\"", "\"say \"\"hi\"\"\"" },
            { "two\nlines", "\"two\nlines\"" },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(CsvField(c.text), c.field);
            const auto back = CsvFields(CsvField(c.text) + ",x");
            ASSERT_TRUE(back) << c.field;
            EXPECT_EQ(*back, (std::vector<std::string> { c.text, "x" }));
        }
        for (const char *bad : { "\"open", "\"a\"b,c", "a\"b" })
            EXPECT_FALSE(CsvFields(bad)) << bad;
    }

    RunResult OkResult()
    {
        RunResult ok;
        ok.run.number = 3;
        ok.run.seed = 5;
        ok.ok = true;
        ok.record.phases = { { Phase::MovePhase, 27, { false, true, false } },
            { Phase::ChangePhase, 100, { true, false, true } } };
        ok.totals = { 0, 1, 2, 3, 2494 };
        ok.gridHash = 0xabc;
        ok.measures = { { 2, 0, 4, 1 }, { 4, 0, 4, 3 }, { 3, 0, 1, 7 }, { 2, 0, 3, 9 }, 11 };
        return ok;
    }

    TEST(SummaryTable, OkAndFailedRowsAndTheirWayBack)
    {
        const RunResult ok = OkResult();
        EXPECT_EQ(SummaryHeader(),
            "run,seed,rounds,mode,search,impact,distance,threshold,move_rounds,move_stop,"
            "change_rounds,change_stop,kind1,kind2,kind3,kind4,like_1,like_2,like_3,like_4,"
            "clusters_1,clusters_2,clusters_3,clusters_4,largest_1,largest_2,largest_3,largest_4,"
            "unlike_pairs,grid_hash,status");
        EXPECT_EQ(SummaryRow(ok),
            "3,5,100,move change,9,d,4,0.5,27,no change,100,round "
            "limit,1,2,3,2494,0.500000,,1.000000,0.333333,3,0,1,7,2,0,3,9,11,0000000000000abc,ok");
        RunResult failed;
        failed.run = ok.run;
        testing::Choose(failed.run.selection, "impact", 4);
        failed.error = "cannot write x, y";
        EXPECT_EQ(SummaryRow(failed),
            "3,5,100,move change,9,R U,4,0.5,,,,,,,,,,,,,,,,,,,,,,,\"failed: cannot write x, y\"");

        for (const RunResult &result : { ok, failed }) {
            const auto back = SummaryTable().Read(SummaryRow(result));
            ASSERT_TRUE(back) << SummaryRow(result);
            EXPECT_EQ(back->run, result.run);
            EXPECT_EQ(SummaryTable().Line(*back), SummaryRow(result));
        }
        const auto back = SummaryTable().Read(SummaryRow(ok));
        EXPECT_EQ(back->RoundsOf(Phase::MovePhase), 27);
        EXPECT_EQ(back->RoundsOf(Phase::ChangePhase), 100);
        EXPECT_TRUE(back->ok());
    }

    TEST(SummaryTable, ALineThatNoRunWritesIsNoRow)
    {
        const std::string row = SummaryRow(OkResult());
        const auto replaced = [&](const std::string &from, const std::string &to) {
            std::string line = row;
            line.replace(line.find(from), from.size(), to);
            return line;
        };
        for (const std::string &line : {
                 replaced("3,5,", "x,5,"), // a run number that is none
                 replaced("3,5,", "0,5,"),
                 replaced("3,5,", "3,4294967296,"),
                 replaced("move change", "stay"), // a caption that the option does not have
                 replaced("27,no change", "27,"), // rounds without a stop rule
                 replaced("27,no change", ",no change"),
                 replaced("27,no change", "27,tired"),
                 replaced("0000000000000abc", "abc"),
                 replaced(",ok", ",done"),
                 replaced("1,2,3,2494,", ",,,,"), // ok without results
                 replaced(",3,0,1,7,", ",3,,1,7,"), // a cluster count missing
                 replaced("0.333333", "0.3333333"), // a share with seven digits
                 replaced("0.333333", "1.000001"),
                 row + ",extra",
                 row.substr(0, row.size() - 3),
             })
            EXPECT_FALSE(SummaryTable().Read(line)) << line;
    }

    TEST(RoundsTables, ARunsRoundsInBothTables)
    {
        RunResult result;
        result.run.number = 4;
        result.run.seed = 9;
        result.record.rounds = { { Phase::MovePhase, 1, 30, { 0, 600, 600, 500, 275 }, {} },
            { Phase::ChangePhase, 1, 7, { 0, 601, 600, 499, 275 }, {} } };
        result.record.rounds[1].measures.likeNeighbours = { 1, 0, 0, 0 };
        result.record.rounds[1].measures.occupiedNeighbours = { 3, 0, 0, 0 };
        const std::string measures =
            "like_1,like_2,like_3,like_4,clusters_1,clusters_2,clusters_3,clusters_4,largest_1,"
            "largest_2,largest_3,largest_4,unlike_pairs";
        EXPECT_EQ(RoundsTableHeader(),
            "run,seed,phase,round,changes,kind1,kind2,kind3,kind4," + measures);
        EXPECT_EQ(RoundsTableRows(result),
            "4,9,move,1,30,600,600,500,275,,,,,0,0,0,0,0,0,0,0,0\n"
            "4,9,change,1,7,601,600,499,275,0.333333,,,,0,0,0,0,0,0,0,0,0\n");
        std::ostringstream csv;
        WriteRoundTable(csv, result.record);
        EXPECT_EQ(csv.str(),
            "phase,round,changes,kind1,kind2,kind3,kind4," + measures
                + "\nmove,1,30,600,600,500,275,,,,,0,0,0,0,0,0,0,0,0\n"
                  "change,1,7,601,600,499,275,0.333333,,,,0,0,0,0,0,0,0,0,0\n");
        const auto back =
            RoundsTable().Read("4,9,change,1,7,601,600,499,275,,,,,0,0,0,0,0,0,0,0,0");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->run, 4);
        EXPECT_EQ(back->round.phase, Phase::ChangePhase);
        EXPECT_EQ(back->round.totals[1], 601);
        for (const char *bad :
            { "4,9,move,1", "4,9,stay,1,30,600,600,500,275,,,,,0,0,0,0,0,0,0,0,0",
                "4,9,move,-1,30,600,600,500,275,,,,,0,0,0,0,0,0,0,0,0",
                "4,9,move,1,30,600,600,500,275,,,,,0,0,0,0,0,0,0,0,0,1",
                "4,9,move,1,30,600,600,500,275" })
            EXPECT_FALSE(RoundsTable().Read(bad)) << bad;
        // A table written before the measures were added is read with its own columns.
        const auto old =
            RoundsTable().ForHeader("run,seed,phase,round,changes,kind1,kind2,kind3,kind4");
        ASSERT_TRUE(old);
        EXPECT_TRUE(old->Read("4,9,move,1,30,600,600,500,275"));
        EXPECT_FALSE(RoundsTable().ForHeader("run,seed,phase,round,changes"));
        EXPECT_FALSE(
            RoundsTable().ForHeader("run,seed,round,phase,changes,kind1,kind2,kind3,kind4"));
    }

} // namespace
} // namespace korvane::play
