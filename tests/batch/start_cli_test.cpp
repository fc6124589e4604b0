// korvane-batch's --start, through the built program.

#include "model/run_controller.hpp"
#include "play/run_record.hpp"
#include "play/run_tables.hpp"
#include "tests/batch/run_batch.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/worlds.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

using korvane::testing::Lines;
using korvane::testing::Result;
using korvane::testing::RunBatch;

class StartCli : public korvane::testing::TempFolderTest
{
protected:
    /// A grid file of a drawn population in a world of 40 (1000 agents), with the seed.
    fs::path DrawnGrid(std::uint32_t seed)
    {
        using namespace korvane;
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = seed;
        DefaultValues(*world, random, 0.5, { .Size = 40, .Population = 1000, .Shares = {} });
        const fs::path path = dir / "start.txt";
        std::ofstream out(path, std::ios::binary);
        play::WriteGrid(out, *world);
        return path;
    }
};

/// Collects the log of an in-process run.
class LogDisplay : public korvane::NullDisplay
{
public:
    void AppendLog(std::string_view line) override { log += std::string(line) + "\n"; }
    std::string log;
};

// The program's run from a start file is the model's run from that start: the same log and the
// same final grid, for every mode.
TEST_F(StartCli, ARunFromAStartFileIsTheModelsRunFromItsGrid)
{
    using namespace korvane;
    const fs::path start = DrawnGrid(21);
    const auto grid = std::make_shared<const Start>(play::ReadGridFile(start.string()));
    for (const PlayMode mode : { PlayMode::Move, PlayMode::Change, PlayMode::MoveChange }) {
        OptionSelection selection;
        korvane::testing::Choose(selection, "mode", static_cast<std::int32_t>(mode));
        korvane::testing::Choose(selection, "rounds", 0);
        korvane::testing::Choose(selection, "search", 0);
        RunOptions options = ToRunOptions(selection);
        options.start = grid;
        options.Shape.Size = grid->size;
        options.Shape.Population = grid->Population();
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = 6;
        LogDisplay display;
        StartRun(*world, random, options, display);
        std::ostringstream finalGrid;
        play::WriteGrid(finalGrid, *world);

        const std::string mode_ = ShownCaption(korvane::testing::Text(selection, "mode"));
        const Result r = RunBatch("--seed 6 --rounds 50 --search 3 --mode " + mode_ + " --start "
                + start.string() + " --grid " + (dir / "final.txt").string(),
            dir / "err");
        ASSERT_EQ(r.exitCode, 0) << Read(dir / "err");
        EXPECT_EQ(r.out, display.log) << mode_;
        EXPECT_EQ(Read(dir / "final.txt"), finalGrid.str()) << mode_;
    }
}

// Every run of a sweep starts from the file; the summary names it and its grid's hash, and the
// sweep resumes from its summary as any sweep does.
TEST_F(StartCli, ASweepFromAStartRecordsItAndResumes)
{
    const fs::path start = DrawnGrid(5);
    const std::string hash = korvane::play::HexHash(
        korvane::play::GridHash(korvane::play::ReadGridFile(start.string())));
    const fs::path summary = dir / "s.csv";
    const std::string sweep = "--mode change --rounds 50 --start " + start.string()
        + " --quiet --summary " + summary.string() + " --seeds ";
    ASSERT_EQ(RunBatch(sweep + "1..2", dir / "err").exitCode, 0) << Read(dir / "err");
    ASSERT_EQ(RunBatch(sweep + "1..3", dir / "err").exitCode, 0) << Read(dir / "err");
    const auto rows = Lines(Read(summary));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_NE(rows[0].find(",threshold,start,start_hash,move_rounds,"), std::string::npos)
        << rows[0];
    EXPECT_EQ(rows[0].find(",size,"), std::string::npos) << "the world is the file's";
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_NE(rows[i].find("," + start.string() + "," + hash + ","), std::string::npos)
            << rows[i];
        // Each row is the single run of its seed from the same start.
        const std::string seed = std::to_string(i);
        const Result single = RunBatch("--mode change --rounds 50 --start " + start.string()
                + " --seed " + seed + " --grid " + (dir / "g.txt").string(),
            dir / "err");
        ASSERT_EQ(single.exitCode, 0);
        const auto final = korvane::play::ReadGridFile((dir / "g.txt").string());
        EXPECT_NE(rows[i].find(korvane::play::HexHash(korvane::play::GridHash(final)) + ",ok"),
            std::string::npos)
            << rows[i];
    }
    // The same summary without the start is another sweep's.
    const Result other =
        RunBatch("--mode change --rounds 50 --quiet --seeds 1..3 --summary " + summary.string(),
            dir / "err");
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_NE(Read(dir / "err").find("another sweep's summary"), std::string::npos);
}

// The tables' start is the file's: round 0 of the run's first phase, no changes, the file's
// totals and the measures of its grid; in a sweep's table it begins every run.
TEST_F(StartCli, TheTablesBeginWithTheStartFilesTotalsAndMeasures)
{
    using namespace korvane;
    const fs::path start = DrawnGrid(8);
    const Start grid = play::ReadGridFile(start.string());
    play::RoundRow row;
    for (const std::uint8_t kind : grid.kinds)
        ++row.totals[kind];
    row.totals[0] = 0;
    row.measures = MeasurePattern(grid.kinds, grid.size, grid.size);
    for (const auto &[mode, phase] :
        { std::pair { "change", Phase::ChangePhase }, std::pair { "move", Phase::MovePhase },
            std::pair { "'move change'", Phase::MovePhase } }) {
        row.phase = phase;
        const std::string startRow = play::RunRoundsTable().Line({ 0, 0, row, {} });
        const std::string options =
            "--rounds 50 --search 3 --mode " + std::string(mode) + " --start " + start.string();
        const fs::path csv = dir / "rounds.csv";
        const Result r = RunBatch("--seed 2 " + options + " --csv " + csv.string(), dir / "err");
        ASSERT_EQ(r.exitCode, 0) << Read(dir / "err");
        const auto rows = Lines(Read(csv));
        ASSERT_GE(rows.size(), 3u) << mode;
        EXPECT_EQ(rows[1], startRow) << mode;
        for (std::size_t i = 2; i < rows.size(); ++i)
            EXPECT_NE(rows[i].find(",0,"), rows[i].find(',')) << mode << ": " << rows[i];

        const fs::path table = dir / "table.csv";
        fs::remove(dir / "s.csv");
        fs::remove(table);
        ASSERT_EQ(RunBatch("--seeds 4..5 --quiet " + options + " --summary "
                          + (dir / "s.csv").string() + " --rounds-table " + table.string(),
                      dir / "err")
                      .exitCode,
            0)
            << Read(dir / "err");
        std::size_t starts = 0;
        for (const std::string &line : Lines(Read(table)))
            starts += line.ends_with(startRow) ? 1u : 0u;
        EXPECT_EQ(starts, 2u) << mode;
        EXPECT_TRUE(Lines(Read(table))[1].starts_with("1,4,")) << mode;
        EXPECT_TRUE(Lines(Read(table))[1].ends_with(startRow)) << mode;
    }
}

TEST_F(StartCli, ABadStartOrAWorldOptionBesideItIsRefusedAndNothingIsWritten)
{
    const fs::path start = DrawnGrid(5);
    std::ofstream(dir / "bad.txt") << std::string(40, '1') << "\n" << std::string(39, '0') << "\n";
    // A FIFO that nothing writes to hung the run for ever; it is refused as a design file is.
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string worldToo = "korvane-batch: --start: sets the world's size, agents and "
                                 "kinds; give no --size, --agents or --shares beside it";
    const struct
    {
        std::string given;
        std::string message;
    } cases[] = {
        { "--start " + start.string() + " --size 40", worldToo },
        { "--agents 1000 --start " + start.string(), worldToo },
        { "--start " + start.string() + " --shares 25,25,25,25", worldToo },
        { "--start " + (dir / "bad.txt").string(),
            "korvane-batch: --start: " + (dir / "bad.txt").string()
                + ": line 2, column 40: the line ends after 39 cells, line 1 has 40" },
        { "--start " + (dir / "none.txt").string(),
            "korvane-batch: --start: " + (dir / "none.txt").string()
                + ": cannot open it: No such file or directory" },
        { "--start " + dir.string(),
            "korvane-batch: --start: " + dir.string() + " is a folder, not a file" },
        { "--start ''", "korvane-batch: --start: needs a file name" },
        { "--start " + fifo.string(),
            "korvane-batch: --start: " + fifo.string() + " is a pipe that nothing was written to" },
    };
    const fs::path out = dir / "out";
    fs::create_directory(out);
    for (const auto &c : cases) {
        for (const std::string sweep : { "--seed 1", "--seeds 1..3 --summary s.csv" }) {
            const Result r = RunBatch("cd " + out.string() + " &&",
                sweep + " --mode change --rounds 50 --grid g.txt " + c.given, dir / "err");
            EXPECT_EQ(r.exitCode, 2) << c.given;
            EXPECT_TRUE(r.out.empty()) << c.given;
            EXPECT_EQ(Read(dir / "err"), c.message + "\n") << c.given;
            EXPECT_TRUE(fs::is_empty(out)) << c.given << ": nothing is written";
        }
    }
}

// No output may be written over the start file, whatever name reaches it.
TEST_F(StartCli, AnOutputOverTheStartFileIsRefused)
{
    const fs::path start = DrawnGrid(5);
    const std::string before = Read(start);
    const struct
    {
        std::string given;
        std::string message;
    } cases[] = {
        { "--seed 1 --grid " + (dir / "." / "start.txt").string(),
            "--grid: \"" + (dir / "." / "start.txt").string() + "\" is also the --start file" },
        { "--seeds 1..2 --summary " + (dir / "s.csv").string() + " --csv " + start.string(),
            "--csv: \"" + start.string() + "\" of run 1 is also the --start file" },
    };
    for (const auto &c : cases) {
        const Result r =
            RunBatch(c.given + " --mode change --rounds 50 --start " + start.string(), dir / "err");
        EXPECT_EQ(r.exitCode, 2) << c.given;
        EXPECT_EQ(Read(dir / "err").rfind("korvane-batch: " + c.message, 0), 0u)
            << c.given << ": " << Read(dir / "err");
        EXPECT_EQ(Read(start), before) << c.given;
        EXPECT_FALSE(fs::exists(dir / "s.csv")) << c.given;
    }
}

} // namespace
