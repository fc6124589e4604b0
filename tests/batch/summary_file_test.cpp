#include "batch/run_tables.hpp"
#include "batch/summary_file.hpp"
#include "batch/write_failed.hpp"
#include "tests/batch/temp_folder.hpp"

#include <algorithm>
#include <stdexcept>

namespace korvane::batch {
namespace {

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
            result.run.selection[OptionGroup::PlayMode] = 2;
            result.ok = true;
            result.record.rounds = { { Phase::ChangePhase, 1, 3, { 0, 1, 2, 3, 2494 }, {} },
                { Phase::ChangePhase, 2, 0, { 0, 1, 2, 3, 2494 }, {} } };
            result.record.phases = { { Phase::ChangePhase, 2, { false, true, false } } };
            result.totals = { 0, 1, 2, 3, 2494 };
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
            << "each row is written at once";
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
        SummaryFile(path, Runs(3));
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
        first.reset();
        SummaryFile again(path, Runs(2), table);
        EXPECT_TRUE(again.Holds(Result(2, 8).run));
    }

    // The resume's decisions are tested on their own; here, that the files are cut as decided.
    TEST_F(SummaryFileTest, TheFilesAreCutAsTheResumeDecides)
    {
        const std::string tablePath = (dir / "t.csv").string();
        const std::string summary = SummaryHeader() + "\n" + SummaryRow(Result(1, 7)) + "\n"
            + SummaryRow(Result(2, 8)) + "\n";
        const std::string table =
            RoundsTableHeader() + "\n" + RoundsTableRows(Result(1, 7)) + "2,8,change,1,3,1";
        Put(summary);
        std::ofstream(tablePath, std::ios::binary) << table;
        {
            SummaryFile file(path, Runs(3), tablePath);
            EXPECT_EQ(file.plan().replayed, std::vector<std::int64_t> { 2 });
            EXPECT_TRUE(file.Holds(Result(1, 7).run));
            EXPECT_FALSE(file.Holds(Result(2, 8).run));
            file.Write(Result(2, 8));
        }
        EXPECT_EQ(Text(), summary);
        EXPECT_EQ(Read(tablePath),
            RoundsTableHeader() + "\n" + RoundsTableRows(Result(1, 7))
                + RoundsTableRows(Result(2, 8)));
    }

    // A summary and a rounds table written before the measures were added resume with their
    // own columns: the rows appended have no measures either.
    TEST_F(SummaryFileTest, FilesWrittenBeforeTheMeasuresKeepTheirColumns)
    {
        const std::string tablePath = (dir / "t.csv").string();
        const auto oldSummary = *SummaryTable().ForHeader(
            "run,seed,rounds,mode,search,impact,distance,threshold,move_rounds,move_stop,"
            "change_rounds,change_stop,kind1,kind2,kind3,kind4,grid_hash,status");
        const auto oldTable =
            *RoundsTable().ForHeader("run,seed,phase,round,changes,kind1,kind2,kind3,kind4");
        const auto summaryOf = [&](std::initializer_list<std::int64_t> runs) {
            std::string text = oldSummary.Header() + "\n";
            for (const auto run : runs)
                text += oldSummary.Line(SummaryOf(Result(run, static_cast<std::uint32_t>(6 + run))))
                    + "\n";
            return text;
        };
        const auto tableOf = [&](std::initializer_list<std::int64_t> runs) {
            std::string text = oldTable.Header() + "\n";
            for (const auto run : runs)
                text += RoundsTableRows(Result(run, static_cast<std::uint32_t>(6 + run)), oldTable);
            return text;
        };
        Put(summaryOf({ 1 }));
        std::ofstream(tablePath, std::ios::binary) << tableOf({ 1 });
        {
            SummaryFile file(path, Runs(2), tablePath);
            EXPECT_TRUE(file.Holds(Result(1, 7).run));
            file.Write(Result(2, 8));
        }
        EXPECT_EQ(Text(), summaryOf({ 1, 2 }));
        EXPECT_EQ(Read(tablePath), tableOf({ 1, 2 }));
    }

    TEST_F(SummaryFileTest, AWriteThatFailsNamesTheFileAndTheReason)
    {
        try {
            SummaryFile summary("/dev/full", Runs(1)); // its header is the first write
            ADD_FAILURE() << "a header went to /dev/full";
        } catch (const WriteFailed &e) {
            EXPECT_EQ(std::string(e.what()), "/dev/full: No space left on device");
        }
    }
} // namespace
} // namespace korvane::batch
