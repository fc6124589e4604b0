#include "play/run_tables.hpp"
#include "sweep/summary_file.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/worlds.hpp"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace korvane::sweep {

using namespace korvane::play;
namespace {

    namespace fs = std::filesystem;

    class SummaryFileTest : public testing::TempFolderTest
    {
    protected:
        void SetUp() override
        {
            TempFolderTest::SetUp();
            path = (dir / "s.csv").string();
        }

        std::string Text() const { return Read(path); }
        /// Writes a summary and a rounds table of run 1 with these headers, resumes them and
        /// adds run 2: both files go on in their own columns.
        void ResumesInTheirOwnColumns(
            const std::string &summaryHeader, const std::string &tableHeader);
        void Put(const std::string &text) const { std::ofstream(path, std::ios::binary) << text; }

        static RunResult Result(std::int64_t number, std::uint32_t seed)
        {
            RunResult result;
            result.run.number = number;
            result.run.seed = seed;
            testing::Choose(result.run.selection, "mode", 2);
            result.ok = true;
            result.record.rounds = { { Phase::ChangePhase, 1, 3, { 0, 1, 2, 3, 2494 }, {}, 1 },
                { Phase::ChangePhase, 2, 0, { 0, 1, 2, 3, 2494 }, {}, 2 } };
            result.record.phases = { { Phase::ChangePhase, 2, { false, true, false } } };
            result.totals = { 0, 1, 2, 3, 2494 };
            return result;
        }

        /// Runs 1..n with seeds 7, 8, ...
        static std::vector<NumberedRun> Runs(std::int64_t n)
        {
            std::vector<NumberedRun> runs;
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
            } catch (const NotResumable &e) {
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
        testing::Choose(otherOptions.run.selection, "threshold", 0);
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
        // A row of another shard's run is kept; a longer sweep's is refused, never cut.
        const std::string kept = SummaryHeader() + "\n" + SummaryRow(Result(5, 1)) + "\n";
        Put(kept);
        SummaryFile(path, Runs(3), {}, WorldColumns(), false, 6);
        EXPECT_EQ(Text(), kept);
        EXPECT_THROW(SummaryFile(path, Runs(3)), BadInput);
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
                    + " is being written by another command (it holds the file's lock)");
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
            // Run 2 keeps its summary row and is played again for its rounds, which alone are
            // written.
            SummaryFile file(path, Runs(3), tablePath);
            EXPECT_EQ(file.plan().roundsOnly, std::vector<std::int64_t> { 2 });
            EXPECT_TRUE(file.plan().replayed.empty());
            EXPECT_TRUE(file.Holds(Result(1, 7).run));
            EXPECT_TRUE(file.RoundsOnly(2));
            EXPECT_EQ(Text(), summary) << "no row is cut";
            file.Write(Result(2, 8));
        }
        EXPECT_EQ(Text(), summary);
        EXPECT_EQ(Read(tablePath),
            RoundsTableHeader() + "\n" + RoundsTableRows(Result(1, 7))
                + RoundsTableRows(Result(2, 8)));
    }

    // A summary and a rounds table written before the measures or the tick were added resume
    // with their own columns: the rows appended have no measures or no tick either.
    TEST_F(SummaryFileTest, FilesWrittenBeforeTheMeasuresOrTheTickKeepTheirColumns)
    {
        const std::string measures =
            ",like_1,like_2,like_3,like_4,clusters_1,clusters_2,clusters_3,clusters_4,largest_1,"
            "largest_2,largest_3,largest_4,unlike_pairs";
        const std::string beforeMeasures = "run,seed,rounds,mode,search,impact,distance,threshold,"
                                           "move_rounds,move_stop,change_rounds,change_stop,"
                                           "kind1,kind2,kind3,kind4,grid_hash,status";
        const std::string beforeTick = "run,seed,phase,round,changes,kind1,kind2,kind3,kind4";
        for (const auto &[summaryHeader, tableHeader] : { std::pair { beforeMeasures, beforeTick },
                 std::pair { SummaryHeader(), beforeTick + measures } }) {
            fs::remove(path);
            fs::remove(dir / "t.csv");
            ResumesInTheirOwnColumns(summaryHeader, tableHeader);
        }
    }

    void SummaryFileTest::ResumesInTheirOwnColumns(
        const std::string &summaryHeader, const std::string &tableHeader)
    {
        const std::string tablePath = (dir / "t.csv").string();
        const auto oldSummary = *SummaryTable().ForHeader(summaryHeader);
        const auto oldTable = *RoundsTable().ForHeader(tableHeader);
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
        EXPECT_EQ(Text(), summaryOf({ 1, 2 })) << tableHeader;
        EXPECT_EQ(Read(tablePath), tableOf({ 1, 2 })) << tableHeader;
    }

    // Only a regular file is a summary or a rounds table: a FIFO or a device is refused before
    // anything is written to it (a FIFO with no reader would take the rows into nowhere); a
    // link to a regular file is written through.
    TEST_F(SummaryFileTest, AFifoOrADeviceIsRefusedAndALinkWrittenThrough)
    {
        const std::string fifo = (dir / "fifo").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::vector<std::string> others = { fifo };
        if (fs::exists("/dev/full"))
            others.push_back("/dev/full");
        for (const std::string &other : others) {
            for (const bool asTable : { false, true }) {
                try {
                    if (asTable)
                        SummaryFile(path, Runs(1), other);
                    else
                        SummaryFile(other, Runs(1));
                    ADD_FAILURE() << "took " << other;
                } catch (const BadInput &e) {
                    EXPECT_EQ(std::string(e.what()),
                        std::string(asTable ? "--rounds-table: " : "--summary: ") + other
                            + " is not a regular file (a FIFO, a device or a socket): give a file");
                }
                EXPECT_FALSE(fs::exists(path)) << "the refused sweep left its new summary";
            }
        }
        const std::string target = (dir / "target.csv").string();
        fs::create_symlink(target, dir / "link.csv");
        {
            SummaryFile summary((dir / "link.csv").string(), Runs(1));
            summary.Write(Result(1, 7));
        }
        EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
        EXPECT_EQ(Read(target), SummaryHeader() + "\n" + SummaryRow(Result(1, 7)) + "\n");
    }

    // A file of one endless line (a sparse file of NUL bytes) is refused by its first line,
    // read no further than that.
    TEST_F(SummaryFileTest, ALineLongerThanAnyRowIsRefusedWithItsNumber)
    {
        const std::string row = SummaryRow(Result(1, 7)) + "\n";
        const struct
        {
            std::string text;
            const char *line;
        } cases[] = {
            { std::string(LongestLine + 1, '\0'), "line 1" },
            { SummaryHeader() + "\n" + row + std::string(LongestLine + 1, 'x') + "\n", "line 3" },
        };
        for (const auto &c : cases) {
            Put(c.text);
            try {
                SummaryFile summary(path, Runs(3));
                ADD_FAILURE() << "took " << c.line;
            } catch (const BadInput &e) {
                EXPECT_EQ(std::string(e.what()),
                    "--summary: " + path + ": " + c.line
                        + " is longer than 1 MiB, which no row is: it is not a summary of "
                          "korvane-batch");
            }
            EXPECT_EQ(Text(), c.text);
        }
        // A line of exactly the longest length is read (and is then no row).
        Put(SummaryHeader() + "\n" + std::string(LongestLine, 'x') + "\n");
        EXPECT_THROW(SummaryFile(path, Runs(3)), NotResumable);
    }

    // A sweep refused for a file (its lock held, another sweep's) leaves no file it created.
    TEST_F(SummaryFileTest, ARefusedSweepLeavesNoNewFile)
    {
        const std::string table = (dir / "r.csv").string();
        {
            SummaryFile first((dir / "first.csv").string(), Runs(3), table);
            EXPECT_THROW(SummaryFile(path, Runs(3), table), LockHeld);
            EXPECT_FALSE(fs::exists(path));
        }
        std::ofstream(table, std::ios::binary | std::ios::trunc) << "a,b\n";
        EXPECT_THROW(SummaryFile(path, Runs(3), table), NotResumable);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(Read(table), "a,b\n");
        fs::remove(table);
        Put(SummaryHeader() + "\n" + SummaryRow(Result(2, 9)) + "\n");
        EXPECT_THROW(SummaryFile(path, Runs(3), table), BadInput);
        EXPECT_FALSE(fs::exists(table)) << "the table it would have started";
    }
} // namespace
} // namespace korvane::sweep
