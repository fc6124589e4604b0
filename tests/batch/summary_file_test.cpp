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
        EXPECT_EQ(recorded.keys, std::vector<std::string> { "5,100,move,9,d,4,0.5" });
        EXPECT_EQ(recorded.completeLength, text.find("2,6,"));
        OptionSelection s;
        s[OptionGroup::PlayMode] = 1;
        EXPECT_EQ(RunKey(s, 5), recorded.keys[0]);
        EXPECT_THROW(ReadSummary("a,b,c\n"), std::runtime_error);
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
            return result;
        }

        std::string path;
    };

    TEST_F(SummaryFileTest, ANewFileGetsTheHeaderAndWholeRows)
    {
        SummaryFile summary(path);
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
            SummaryFile summary(path);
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
                SummaryFile summary(path);
                ADD_FAILURE() << "accepted " << text;
            } catch (const std::runtime_error &e) {
                EXPECT_EQ(std::string(e.what()).rfind("--summary: " + path, 0), 0u) << e.what();
            }
            EXPECT_EQ(Text(), text);
        }
    }

    TEST_F(SummaryFileTest, AFolderThatIsNotThereIsRefused)
    {
        EXPECT_THROW(SummaryFile((dir / "none" / "s.csv").string()), std::runtime_error);
        EXPECT_THROW(SummaryFile(dir.string()), std::runtime_error);
    }
} // namespace
} // namespace korvane::batch
