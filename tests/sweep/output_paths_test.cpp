#include "sweep/output_paths.hpp"
#include "tests/batch/run_batch.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/worlds.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

namespace korvane::sweep {

using namespace korvane::play;
namespace {

    namespace fs = std::filesystem;

    /// The sweep of the items of the search and of the threshold, by their places.
    SweepChoices Lists(const std::vector<std::int32_t> &search,
        const std::vector<std::int32_t> &threshold, std::vector<std::uint32_t> seeds)
    {
        SweepChoices sweep;
        for (const auto &[keyword, items] :
            { std::pair { "search", &search }, { "threshold", &threshold } }) {
            auto &list = sweep.List(testing::Option(keyword));
            list.clear();
            for (const std::int32_t item : *items)
                list.push_back(ItemValue(testing::Option(keyword), item));
        }
        sweep.seeds = std::move(seeds);
        return sweep;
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
            EXPECT_EQ(
                ItemOf(testing::Option("search"), runs[i].selection[testing::Option("search")]),
                expected[i].search);
            EXPECT_EQ(ItemOf(testing::Option("threshold"),
                          runs[i].selection[testing::Option("threshold")]),
                expected[i].threshold);
            EXPECT_EQ(runs[i].seed, expected[i].seed);
        }
    }

    TEST(ExpandRuns, ShardsSplitTheNumbersModuloN)
    {
        SweepChoices options = Lists({ 0, 1, 2 }, { 0 }, { 1, 2, 3 });
        std::vector<std::int64_t> all;
        for (std::int32_t i = 0; i < 4; ++i) {
            options.shardIndex = i;
            options.shardCount = 4;
            for (const NumberedRun &run : ExpandRuns(options, 0)) {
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

    class CheckOutputsTest : public testing::TempFolderTest
    {
    protected:
        /// Runs 1 and 2 with seeds 4 and 5.
        const std::vector<NumberedRun> runs = ExpandRuns(Lists({ 2 }, { 2 }, { 4, 5 }), 0);

        /// The outputs of the options, with their patterns in the folder, in the order given
        /// (korvane-batch's: --csv, --grid, --map-png, --chart-png, --frames, --video); --frames
        /// writes a file per frame.
        std::vector<OutputPattern> Outputs(
            const std::vector<std::pair<std::string, std::string>> &patterns) const
        {
            std::vector<OutputPattern> outputs;
            for (const auto &[option, pattern] : patterns)
                outputs.push_back({ option, (dir / pattern).string(), option == "--frames" });
            return outputs;
        }

        /// The message CheckOutputs throws, as "bad input" or "unwritable", or "" when it
        /// passes.
        std::string Check(const std::vector<OutputPattern> &outputs) const
        {
            try {
                CheckOutputs(outputs, runs);
            } catch (const BadInput &e) {
                return std::string("bad input: ") + e.what();
            } catch (const std::runtime_error &e) {
                return std::string("unwritable: ") + e.what();
            }
            return "";
        }
    };

    TEST_F(CheckOutputsTest, EachRunAndOutputNeedsAFileOfItsOwn)
    {
        EXPECT_EQ(Check(Outputs({ { "--csv", "{run}.csv" } })), "");
        EXPECT_EQ(Check(Outputs({ { "--csv", "c{seed}.csv" }, { "--grid", "g{seed}.txt" } })), "");
        EXPECT_NE(Check(Outputs({ { "--csv", "same.csv" } })).find("bad input: --csv: "),
            std::string::npos);
        EXPECT_NE(Check(Outputs({ { "--csv", "same.csv" } })).find("two runs"), std::string::npos);
        const std::string both =
            Check(Outputs({ { "--csv", "{run}.x" }, { "--grid", "{run}.x" } }));
        EXPECT_NE(both.find("bad input: --grid: "), std::string::npos) << both;
        EXPECT_NE(both.find("is also the --csv file"), std::string::npos) << both;
        EXPECT_TRUE(fs::is_empty(dir)) << "nothing is written";
    }

    TEST_F(CheckOutputsTest, AFrameThatWouldBeAnotherOutputOfTheRunIsRefused)
    {
        const std::string clash =
            Check(Outputs({ { "--csv", "{run}-0050.png" }, { "--frames", "{run}-{round}.png" } }));
        EXPECT_NE(clash.find("bad input: --frames: "), std::string::npos) << clash;
        EXPECT_NE(clash.find("would write over the --csv file"), std::string::npos) << clash;
        EXPECT_EQ(
            Check(Outputs({ { "--csv", "{run}-050.png" }, { "--frames", "{run}-{round}.png" } })),
            "");
        EXPECT_TRUE(fs::is_empty(dir)) << "nothing is written";
    }

    // Every file the sweep names is known by what it leads to, whatever the name: an output
    // and a file of the plan, or two outputs, that are one file are refused naming both.
    TEST_F(CheckOutputsTest, TwoNamesOfOneFileAreRefused)
    {
        WriteFile(dir / "d.csv", "search\n3\n");
        fs::create_directory(dir / "sub");
        fs::create_directory_symlink(dir, dir / "alias");
        fs::create_hard_link(dir / "d.csv", dir / "hard.csv");
        fs::create_symlink(dir / "d.csv", dir / "link.csv");
        fs::create_symlink("new.csv", dir / "dangling.csv");
        const auto listing = [&] {
            std::vector<std::string> names;
            for (const auto &entry : fs::recursive_directory_iterator(dir))
                names.push_back(entry.path().string());
            std::sort(names.begin(), names.end());
            return names;
        };
        const auto before = listing();
        const struct
        {
            const char *option; ///< a file of the plan, if any
            const char *file;
            std::vector<std::pair<std::string, std::string>> outputs; ///< in korvane-batch's order
            const char *refusal; ///< "D/" the folder; empty: taken
        } cases[] = {
            { "--summary", "2.csv", { { "--csv", "{run}.csv" } },
                R"(--csv: "D/2.csv" of run 2 is also the --summary file "D/2.csv")" },
            { "--summary", "s.csv", { { "--csv", "s.csv" } },
                R"(--csv: "D/s.csv" of run 1 is also the --summary file "D/s.csv")" },
            { "--rounds-table", "5.csv", { { "--grid", "{seed}.csv" } },
                R"(--grid: "D/5.csv" of run 2 is also the --rounds-table file "D/5.csv")" },
            { "--design", "d.csv", { { "--csv", "./d.csv" } },
                R"(--csv: "D/./d.csv" of run 1 is also the --design file "D/d.csv")" },
            { "--design", "d.csv", { { "--grid", "sub/../d.csv" } },
                R"(--grid: "D/sub/../d.csv" of run 1 is also the --design file "D/d.csv")" },
            { "--design", "d.csv", { { "--csv", "hard.csv" } },
                R"(--csv: "D/hard.csv" of run 1 is also the --design file "D/d.csv")" },
            { "--design", "d.csv", { { "--csv", "link.csv" } },
                R"(--csv: "D/link.csv" of run 1 is also the --design file "D/d.csv")" },
            { "--design", "d.csv", { { "--map-png", "d.csv" } },
                R"(--map-png: "D/d.csv" of run 1 is also the --design file "D/d.csv")" },
            { "--summary", "s.csv", { { "--csv", "alias/s.csv" } },
                R"(--csv: "D/alias/s.csv" of run 1 is also the --summary file "D/s.csv")" },
            { "--summary", "new.csv", { { "--grid", "dangling.csv" } },
                R"(--grid: "D/dangling.csv" of run 1 is also the --summary file "D/new.csv")" },
            { nullptr, nullptr, { { "--csv", "{run}.csv" }, { "--grid", "sub/../{run}.csv" } },
                R"(--grid: "D/sub/../1.csv" of run 1 is also the --csv file "D/1.csv" of run 1)" },
            { "--summary", "alias/2-0003.png", { { "--frames", "{run}-{round}.png" } },
                R"(--frames: "D/2-{round}.png" of run 2 would write over the --summary file "D/alias/2-0003.png")" },
            { nullptr, nullptr,
                { { "--csv", "0012-{run}.png" }, { "--frames", "{round}-{run}.png" } },
                R"(--frames: "D/{round}-1.png" of run 1 would write over the --csv file "D/0012-1.png" of run 1)" },
            { "--summary", "1-0003/f0003.png", { { "--frames", "{run}-{round}/f{round}.png" } },
                R"(--frames: "D/1-{round}/f{round}.png" of run 1 would write over the --summary file "D/1-0003/f0003.png")" },
            { "--summary", "2-003.png", { { "--frames", "{run}-{round}.png" } }, "" },
            { "--summary", "s.csv", { { "--csv", "{run}.csv" }, { "--grid", "sub/{seed}.csv" } },
                "" },
            { "--design", "d.csv", { { "--csv", "{run}.csv" } }, "" },
        };
        const std::string folder = dir.string() + "/";
        for (const auto &c : cases) {
            std::vector<PlanFile> files;
            if (c.option)
                files.push_back({ c.option, folder + c.file });
            std::string refusal;
            try {
                CheckOutputs(Outputs(c.outputs), runs, files);
            } catch (const BadInput &e) {
                refusal = e.what();
            }
            std::string expected = c.refusal;
            for (auto at = expected.find("D/"); at != std::string::npos;
                 at = expected.find("D/", at + folder.size()))
                expected.replace(at, 2, folder);
            EXPECT_EQ(refusal, expected) << c.outputs.front().second;
        }
        EXPECT_EQ(listing(), before) << "nothing is written";
    }

    TEST(PlanFiles, TheSummaryTheRoundsTableTheDesignAndTheStartThatAreGiven)
    {
        SweepRequest request;
        request.summaryPath = "s.csv";
        request.designPath = "d.csv";
        request.choices.start.name = "g.txt";
        const auto files = PlanFiles(request);
        ASSERT_EQ(files.size(), 4u);
        EXPECT_EQ(files[0].option, "--summary");
        EXPECT_EQ(files[0].path, "s.csv");
        EXPECT_EQ(files[1].option, "--summary (its descriptor)");
        EXPECT_EQ(files[1].path, "s.json");
        EXPECT_EQ(files[2].option, "--design");
        EXPECT_EQ(files[2].path, "d.csv");
        EXPECT_EQ(files[3].option, "--start");
        EXPECT_EQ(files[3].path, "g.txt");
    }

    TEST(IsFrameOf, FourDigitsOrMoreTheSameInEveryPlace)
    {
        const struct
        {
            const char *pattern, *path;
            bool frame;
        } cases[] = {
            { "f{round}.png", "f0000.png", true },
            { "f{round}.png", "f12345.png", true },
            { "f{round}.png", "f012.png", false },
            { "f{round}.png", "f01234.png", false }, // past 9999 no leading zero
            { "f{round}.png", "f0001.png.csv", false },
            { "{round}/f{round}.png", "0003/f0003.png", true },
            { "{round}/f{round}.png", "0003/f0004.png", false },
            { "f{round}.png", "g0001.png", false },
        };
        for (const auto &c : cases)
            EXPECT_EQ(IsFrameOf(c.pattern, c.path), c.frame) << c.pattern << " " << c.path;
    }

    TEST_F(CheckOutputsTest, AnOutputThatCannotBeWrittenIsNamed)
    {
        fs::create_directory(dir / "2.csv");
        const std::string intoFolder = Check(Outputs({ { "--csv", "{run}.csv" } }));
        EXPECT_EQ(intoFolder, "unwritable: --csv: " + (dir / "2.csv").string() + " is a directory");
        const std::string noFolder = Check(Outputs({ { "--grid", "none/{run}.txt" } }));
        EXPECT_EQ(noFolder.rfind("unwritable: --grid: no folder ", 0), 0u) << noFolder;
        // A link is judged by the file it ends at.
        fs::create_symlink("none/1.csv", dir / "away1.csv");
        fs::create_symlink("none/2.csv", dir / "away2.csv");
        EXPECT_EQ(Check(Outputs({ { "--csv", "away{run}.csv" } })),
            "unwritable: --csv: no folder " + (dir / "none").string() + " for "
                + (dir / "away1.csv").string());
        const std::string frames = Check(Outputs({ { "--frames", "none/{run}-{round}.png" } }));
        EXPECT_EQ(frames,
            "unwritable: --frames: no folder " + (dir / "none").string() + " for "
                + (dir / "none" / "1-0000.png").string())
            << frames;
    }

    TEST(PathsFor, EveryPatternOfTheRun)
    {
        NumberedRun run;
        run.number = 3;
        run.seed = 8;
        const std::vector<std::string> paths =
            PathsFor({ "{run}.csv", "", "m{seed}.png", "fixed.png" }, run);
        EXPECT_EQ(paths, (std::vector<std::string> { "3.csv", "", "m8.png", "fixed.png" }));
    }

    TEST(ExpandRound, FourDigitsOrMoreInEveryPlace)
    {
        EXPECT_EQ(ExpandRound("f{round}.png", 0), "f0000.png");
        EXPECT_EQ(ExpandRound("{round}/f{round}.png", 37), "0037/f0037.png");
        EXPECT_EQ(ExpandRound("f{round}.png", 1001), "f1001.png");
        EXPECT_EQ(ExpandRound("f{round}.png", 12345), "f12345.png");
        EXPECT_EQ(ExpandRound("plain.png", 3), "plain.png");
    }

    TEST(ExpandPattern, RunAndSeed)
    {
        NumberedRun run;
        run.number = 12;
        run.seed = 99;
        EXPECT_EQ(ExpandPattern("out/{run}-{seed}.csv", run), "out/12-99.csv");
        EXPECT_EQ(ExpandPattern("plain.csv", run), "plain.csv");
        EXPECT_EQ(ExpandPattern("{seed}{seed}{run", run), "9999{run");
    }

} // namespace
} // namespace korvane::sweep
