#include "batch/summary_file.hpp"
#include "tests/batch/temp_folder.hpp"

#include <algorithm>
#include <stdexcept>

namespace korvane::batch {
namespace {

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

    TEST(ReadSummary, KeysOfWholeRowsAndACutLastLine)
    {
        const std::string text =
            SummaryHeader() + "\n1,5,100,move,9,d,4,0.5,3,no change,,,1,2,3,4,00,ok\n2,6,100,mo";
        const RecordedRuns recorded = ReadSummary(text);
        ASSERT_EQ(recorded.rows.size(), 1u);
        EXPECT_EQ(recorded.rows[0].number, 1);
        EXPECT_EQ(recorded.rows[0].key, "5,100,move,9,d,4,0.5");
        EXPECT_EQ(recorded.rows[0].offset, SummaryHeader().size() + 1);
        EXPECT_EQ(recorded.completeLength, text.find("2,6,"));
        OptionSelection s;
        s[OptionGroup::PlayMode] = 1;
        EXPECT_EQ(RunKey(s, 5), recorded.rows[0].key);
        EXPECT_THROW(ReadSummary("a,b,c\n"), std::runtime_error);
        EXPECT_THROW(
            ReadSummary(SummaryHeader() + "\nx,5,100,move,9,d,4,0.5\n"), std::runtime_error);
    }

    TEST(RoundsTable, RowsOfARunAndTheStretchesOfATable)
    {
        RunResult result;
        result.run.number = 4;
        result.run.seed = 9;
        result.record.rounds = { { Phase::MovePhase, 1, 30, { 0, 600, 600, 500, 275 } },
            { Phase::ChangePhase, 1, 7, { 0, 601, 600, 499, 275 } } };
        EXPECT_EQ(RoundsTableRows(result),
            "4,9,move,1,30,600,600,500,275\n4,9,change,1,7,601,600,499,275\n");
        const std::string text = RoundsTableHeader() + "\n" + RoundsTableRows(result)
            + "5,1,move,1,2,3,4,5,6\n5,1,move,2,2,3,4,5,6\n6,2,mo";
        const RecordedTable table = ReadRoundsTable(text);
        ASSERT_EQ(table.runs.size(), 2u);
        EXPECT_EQ(table.runs[0].number, 4);
        EXPECT_EQ(table.runs[0].seed, 9u);
        EXPECT_EQ(table.runs[0].offset, RoundsTableHeader().size() + 1);
        EXPECT_EQ(table.runs[1].number, 5);
        EXPECT_EQ(table.runs[1].offset, text.find("5,1,move,1"));
        EXPECT_EQ(table.completeLength, text.find("6,2,mo"));
        EXPECT_THROW(ReadRoundsTable(SummaryHeader() + "\n"), std::runtime_error);
        EXPECT_THROW(ReadRoundsTable(RoundsTableHeader() + "\n4,9,move,1\n"), std::runtime_error);
    }

    class SummaryFileTest : public testing::TempFolderTest
    {
    protected:
        void SetUp() override
        {
            TempFolderTest::SetUp();
            path = (dir / "s.csv").string();
        }

        std::string Text() const { return Read(path); }
        void Put(const std::string &text) const { std::ofstream(path, std::ios::binary) << text; }

        static RunResult Result(std::int64_t number, std::uint32_t seed)
        {
            RunResult result;
            result.run.number = number;
            result.run.seed = seed;
            result.ok = true;
            result.record.rounds = { { Phase::ChangePhase, 1, 3, { 0, 1, 2, 3, 2494 } },
                { Phase::ChangePhase, 2, 0, { 0, 1, 2, 3, 2494 } } };
            return result;
        }

        /// Runs 1..n with seeds 7, 8, ...
        static std::vector<RunSpec> Runs(std::int64_t n)
        {
            std::vector<RunSpec> runs;
            for (std::int64_t i = 1; i <= n; ++i)
                runs.push_back(Result(i, static_cast<std::uint32_t>(6 + i)).run);
            return runs;
        }

        std::string path;
    };

    TEST_F(SummaryFileTest, ANewFileGetsTheHeaderAndWholeRows)
    {
        SummaryFile summary(path, Runs(3));
        EXPECT_EQ(Text(), SummaryHeader() + "\n") << "the header is on disk before any row";
        summary.Write(Result(1, 7));
        EXPECT_EQ(Text(), SummaryHeader() + "\n" + SummaryRow(Result(1, 7)) + "\n")
            << "each row is flushed at once";
        summary.Close();
    }

    TEST_F(SummaryFileTest, AResumeDropsARowCutShortAndKnowsTheWholeOnes)
    {
        const std::string whole = SummaryHeader() + "\n" + SummaryRow(Result(1, 7)) + "\n";
        Put(whole + "2,8,100,mo");
        {
            SummaryFile summary(path, Runs(3));
            EXPECT_EQ(Text(), whole);
            EXPECT_TRUE(summary.Holds(Result(1, 7).run));
            EXPECT_FALSE(summary.Holds(Result(2, 8).run));
            summary.Write(Result(2, 8));
            summary.Close();
        }
        EXPECT_EQ(Text(), whole + SummaryRow(Result(2, 8)) + "\n");
    }

    TEST_F(SummaryFileTest, AFileThatIsNotASummaryIsRefusedAndLeftAsItWas)
    {
        for (const std::string text : { "a,b,c\n1,2,3\n", "no line break" }) {
            Put(text);
            try {
                SummaryFile summary(path, Runs(3));
                ADD_FAILURE() << "accepted " << text;
            } catch (const std::runtime_error &e) {
                EXPECT_EQ(std::string(e.what()).rfind("--summary: " + path, 0), 0u) << e.what();
            }
            EXPECT_EQ(Text(), text);
        }
    }

    TEST_F(SummaryFileTest, AFolderThatIsNotThereIsRefused)
    {
        EXPECT_THROW(SummaryFile((dir / "none" / "s.csv").string(), Runs(1)), std::runtime_error);
        EXPECT_THROW(SummaryFile(dir.string(), Runs(1)), std::runtime_error);
    }
    TEST_F(SummaryFileTest, AnotherSweepsSummaryIsRefusedAndLeftAsItWas)
    {
        // Run 2 of this sweep is seed 8; the file's run 2 is seed 9, or seed 8 with other options.
        RunResult otherOptions = Result(2, 8);
        otherOptions.run.selection[OptionGroup::Threshold] = 0;
        for (const RunResult &other : { Result(2, 9), otherOptions }) {
            const std::string text = SummaryHeader() + "\n" + SummaryRow(Result(1, 7)) + "\n"
                + SummaryRow(other) + "\n" + SummaryRow(Result(3, 9)) + "\n2,8,10";
            Put(text);
            try {
                SummaryFile summary(path, Runs(3));
                ADD_FAILURE() << "accepted " << text;
            } catch (const BadInput &e) {
                const std::string message = e.what();
                EXPECT_EQ(message.rfind(
                              "--summary: " + path + " is another sweep's summary: its run 2 ", 0),
                    0u)
                    << message;
                EXPECT_EQ(message.find('\n'), std::string::npos);
            }
            EXPECT_EQ(Text(), text);
        }
        // Rows of runs this sweep does not have (another shard's, a longer sweep's) are kept.
        const std::string kept = SummaryHeader() + "\n" + SummaryRow(Result(5, 1)) + "\n";
        Put(kept);
        SummaryFile(path, Runs(3)).Close();
        EXPECT_EQ(Text(), kept);
    }

    TEST_F(SummaryFileTest, ASecondWriterIsRefusedWhileTheFirstHoldsTheFiles)
    {
        const std::string table = (dir / "t.csv").string();
        auto first = std::make_unique<SummaryFile>(path, Runs(2), table);
        first->Write(Result(1, 7));
        const std::string summaryText = Text();
        const std::string tableText = Read(table);
        EXPECT_THROW(SummaryFile(path, Runs(2)), LockHeld);
        const std::string other = (dir / "other.csv").string();
        try {
            SummaryFile second(other, Runs(2), table);
            ADD_FAILURE() << "the table was taken twice";
        } catch (const LockHeld &e) {
            EXPECT_EQ(std::string(e.what()),
                "--rounds-table: " + table
                    + " is being written by another sweep (it holds the file's lock)");
        }
        EXPECT_EQ(Text(), summaryText);
        EXPECT_EQ(Read(table), tableText);
        first->Write(Result(2, 8));
        first->Close();
        first.reset();
        SummaryFile again(path, Runs(2), table);
        EXPECT_TRUE(again.Holds(Result(2, 8).run));
        again.Close();
    }

    TEST_F(SummaryFileTest, SummaryAndRoundsTableResumeFromTheRunsTheyAgreeOn)
    {
        const std::string tablePath = (dir / "t.csv").string();
        auto summaryOf = [](std::initializer_list<std::int64_t> runs) {
            std::string text = SummaryHeader() + "\n";
            for (const auto run : runs)
                text += SummaryRow(Result(run, static_cast<std::uint32_t>(6 + run))) + "\n";
            return text;
        };
        auto tableOf = [](std::initializer_list<std::int64_t> runs) {
            std::string text = RoundsTableHeader() + "\n";
            for (const auto run : runs)
                text += RoundsTableRows(Result(run, static_cast<std::uint32_t>(6 + run)));
            return text;
        };
        // Run 2 failed before its first round: a row without rounds.
        RunResult failed = Result(2, 8);
        failed.ok = false;
        failed.error = "cannot write g2.txt";
        failed.record.rounds.clear();
        const std::string withFailed =
            summaryOf({ 1 }) + SummaryRow(failed) + "\n" + SummaryRow(Result(3, 9)) + "\n";
        const std::string halfRound = "3,9,change,1,3,1,2";
        const std::string halfRun = RoundsTableRows(Result(3, 9)).substr(0, 29);
        struct Case
        {
            const char *name;
            std::string summary;
            std::string table;
            std::string summaryAfter;
            std::string tableAfter;
            std::size_t dropped;
        };
        const std::vector<Case> cases {
            { "both new", "", "", summaryOf({}), tableOf({}), 0 },
            { "killed after a summary row", summaryOf({ 1, 2 }), tableOf({ 1, 2 }),
                summaryOf({ 1, 2 }), tableOf({ 1, 2 }), 0 },
            { "killed within a run's rounds", summaryOf({ 1, 2 }), tableOf({ 1, 2 }) + halfRound,
                summaryOf({ 1, 2 }), tableOf({ 1, 2 }), 0 },
            { "killed after whole rounds of a run", summaryOf({ 1, 2 }),
                tableOf({ 1, 2 }) + halfRun, summaryOf({ 1, 2 }), tableOf({ 1, 2 }), 0 },
            { "killed before the summary row", summaryOf({ 1, 2 }) + "3,9,1", tableOf({ 1, 2, 3 }),
                summaryOf({ 1, 2 }), tableOf({ 1, 2 }), 0 },
            { "a summary ahead of its table", summaryOf({ 1, 2, 3 }), tableOf({ 1 }),
                summaryOf({ 1 }), tableOf({ 1 }), 2 },
            { "a failed run without rounds", withFailed, tableOf({ 1, 3 }), withFailed,
                tableOf({ 1, 3 }), 0 },
            { "a table asked for only now", summaryOf({ 1, 2 }), "", summaryOf({}), tableOf({}),
                2 },
        };
        for (const Case &c : cases) {
            Put(c.summary);
            std::ofstream(tablePath, std::ios::binary | std::ios::trunc) << c.table;
            {
                SummaryFile summary(path, Runs(3), tablePath);
                EXPECT_EQ(summary.Dropped(), c.dropped) << c.name;
                EXPECT_EQ(summary.Holds(Result(1, 7).run), c.summaryAfter != summaryOf({}))
                    << c.name;
                summary.Close();
            }
            EXPECT_EQ(Text(), c.summaryAfter) << c.name;
            EXPECT_EQ(Read(tablePath), c.tableAfter) << c.name;
        }

        // A table further ahead than one run, or with another seed, is another summary's.
        for (const auto &table :
            { tableOf({ 1, 2, 3 }), tableOf({}) + RoundsTableRows(Result(2, 5)) }) {
            Put(summaryOf({ 1 }));
            std::ofstream(tablePath, std::ios::binary | std::ios::trunc) << table;
            EXPECT_THROW(SummaryFile(path, Runs(3), tablePath), BadInput);
            EXPECT_EQ(Text(), summaryOf({ 1 }));
            EXPECT_EQ(Read(tablePath), table);
        }
    }
} // namespace
} // namespace korvane::batch
