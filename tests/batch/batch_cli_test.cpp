// Runs the built korvane-batch as a user would, through a shell.

#include "tests/batch/run_batch.hpp"
#include "tests/support/temp_folder.hpp"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using korvane::testing::Batch;
using korvane::testing::Lines;
using korvane::testing::Result;
using korvane::testing::RunBatch;
using korvane::testing::RunShell;
using korvane::testing::WholeLines;

class BatchCli : public korvane::testing::TempFolderTest
{
};

TEST_F(BatchCli, SeededRunPrintsTheLogAndWritesTableAndGrid)
{
    const auto csv = dir / "rounds.csv";
    const auto grid = dir / "grid.txt";
    const Result r = RunBatch(
        "--seed 5 --mode change --csv " + csv.string() + " --grid " + grid.string(), dir / "err");
    ASSERT_EQ(r.exitCode, 0) << Read(dir / "err");
    const auto log = Lines(r.out);
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(log[0].rfind("#1 : ", 0), 0u);
    EXPECT_EQ(log[log.size() - 6], "Normal End of Job");
    EXPECT_EQ(log.back(), " 1.0 4.0 2.0 2.0 0.0");

    // The header, the start, then a row per round, the tick counting them.
    const auto rows = Lines(Read(csv));
    ASSERT_EQ(rows.size(), log.size() - 6 + 2);
    EXPECT_EQ(rows[0].rfind("tick,phase,round,changes,kind1,kind2,kind3,kind4,like_1,", 0), 0u);
    EXPECT_EQ(rows[1].rfind("0,change,0,0,", 0), 0u);
    for (std::size_t i = 2; i < rows.size(); ++i)
        EXPECT_EQ(
            rows[i].rfind(std::to_string(i - 1) + ",change," + std::to_string(i - 1) + ",", 0), 0u)
            << rows[i];
    const auto gridLines = Lines(Read(grid));
    ASSERT_EQ(gridLines.size(), 55u);
    std::size_t empty = 0;
    for (const auto &line : gridLines) {
        ASSERT_EQ(line.size(), 55u);
        empty += static_cast<std::size_t>(std::count(line.begin(), line.end(), '0'));
    }
    EXPECT_EQ(empty, 525u);
    EXPECT_TRUE(Read(dir / "err").empty());
}

TEST_F(BatchCli, SameSeedSameRunAndAClockSeedIsReported)
{
    const Result a = RunBatch("--seed 9 --mode move --search 3 --rounds 50", dir / "err");
    const Result b = RunBatch("--seed 9 --mode move --search 3 --rounds 50", dir / "err");
    EXPECT_EQ(a.exitCode, 0);
    EXPECT_EQ(a.out, b.out);
    const Result drawn = RunBatch("--mode change --threshold 0.1 --rounds 50", dir / "err");
    EXPECT_EQ(drawn.exitCode, 0);
    const std::string err = Read(dir / "err");
    ASSERT_EQ(err.rfind("seed ", 0), 0u) << err;
    const std::string seed = err.substr(5, err.find('\n') - 5);
    const Result again =
        RunBatch("--mode change --threshold 0.1 --rounds 50 --seed " + seed, dir / "err");
    EXPECT_EQ(again.out, drawn.out);
}

TEST_F(BatchCli, ABadValueIsRefusedAndNothingIsWritten)
{
    const auto csv = dir / "rounds.csv";
    const Result r = RunBatch("--search 7 --csv " + csv.string(), dir / "err");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.empty());
    const auto err = Lines(Read(dir / "err"));
    ASSERT_EQ(err.size(), 1u);
    EXPECT_NE(err[0].find("--search"), std::string::npos);
    EXPECT_FALSE(fs::exists(csv));
}

TEST_F(BatchCli, AnEmptyFileNameIsRefusedForEveryFileOption)
{
    const auto run = dir / "run"; // where the run starts, and where nothing may appear
    fs::create_directory(run);
    const struct
    {
        const char *option;
        const char *given;
    } cases[] = {
        { "--csv", "--csv ''" },
        { "--grid", "--grid ''" },
        { "--map-png", "--map-png ''" },
        { "--chart-png", "--chart-png ''" },
        { "--frames", "--frames ''" },
        { "--video", "--video ''" },
        { "--summary", "--summary ''" },
        { "--rounds-table", "--summary s.csv --rounds-table ''" },
    };
    for (const auto &c : cases) {
        if (!korvane::testing::HasFileOption(c.option))
            continue; // a build without pictures has no picture options
        const Result r = RunBatch("cd " + run.string() + " &&",
            "--seed 1 --mode change --rounds 50 " + std::string(c.given), dir / "err");
        EXPECT_EQ(r.exitCode, 2) << c.given;
        EXPECT_TRUE(r.out.empty()) << c.given << ": the run must not start";
        const auto err = Lines(Read(dir / "err"));
        EXPECT_EQ(err.size(), 1u) << c.given << ": " << Read(dir / "err");
        if (!err.empty()) {
            EXPECT_EQ(err[0].rfind("korvane-batch: " + std::string(c.option), 0), 0u) << err[0];
        }
        EXPECT_TRUE(fs::is_empty(run)) << c.given << ": nothing is written";
    }
}

TEST_F(BatchCli, AnUnwritableOutputIsReportedBeforeTheRun)
{
    const Result intoDirectory = RunBatch("--seed 1 --csv " + dir.string(), dir / "err");
    EXPECT_NE(intoDirectory.exitCode, 0);
    EXPECT_TRUE(intoDirectory.out.empty()) << "the run must not start";
    EXPECT_NE(Read(dir / "err").find(dir.string()), std::string::npos);

    // Not even root may create files in /proc.
    const Result readOnly = RunBatch("--seed 1 --csv /proc/korvane-test.csv", dir / "err");
    EXPECT_NE(readOnly.exitCode, 0);
    EXPECT_TRUE(readOnly.out.empty());
    EXPECT_NE(Read(dir / "err").find("/proc/korvane-test.csv"), std::string::npos);

    const Result missingFolder =
        RunBatch("--seed 1 --grid " + (dir / "no" / "such" / "grid.txt").string(), dir / "err");
    EXPECT_NE(missingFolder.exitCode, 0);
    EXPECT_TRUE(missingFolder.out.empty());
}

// Each output refused for a permission says so, as the system words it.
TEST_F(BatchCli, AnOutputRefusedForAPermissionNamesTheReason)
{
    // Root may write anywhere: the program then runs as nobody.
    std::string as;
    if (::geteuid() == 0) {
        if (RunShell("setpriv --reuid=65534 --regid=65534 --clear-groups " + Batch()
                + " --version >/dev/null 2>&1")
                .exitCode
            != 0)
            GTEST_SKIP() << "root, and no setpriv to run as nobody";
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    const auto readOnly = dir / "ro";
    const auto work = dir / "w";
    fs::create_directories(readOnly);
    fs::create_directories(work);
    ASSERT_EQ(RunBatch("cd " + work.string() + " && ",
                  "--mode change --rounds 50 --seeds 1 --summary kept.csv --quiet >/dev/null",
                  dir / "err")
                  .exitCode,
        0)
        << Read(dir / "err");
    fs::permissions(readOnly,
        fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
            | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(work, fs::perms::all);
    fs::permissions(
        work / "kept.csv", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const struct
    {
        const char *option;
        std::string args;
    } cases[] = {
        { "--csv", "--seed 1 --csv ../ro/rounds.csv" },
        { "--csv", "--seeds 1..2 --csv '../ro/{run}.csv'" },
        { "--grid", "--seed 1 --grid ../ro/grid.txt" },
        { "--map-png", "--seed 1 --map-png ../ro/map.png" },
        { "--summary", "--seeds 1..2 --summary ../ro/s.csv" },
        { "--summary", "--seeds 1..2 --summary kept.csv" },
        { "--rounds-table", "--seeds 1..2 --summary s.csv --rounds-table ../ro/r.csv" },
    };
    for (const auto &c : cases) {
        if (!korvane::testing::HasFileOption(c.option))
            continue;
        const Result r = RunBatch("cd " + work.string() + " && " + as,
            "--mode change --rounds 50 --quiet " + c.args, dir / "err");
        EXPECT_EQ(r.exitCode, 1) << c.args;
        const auto err = Lines(Read(dir / "err"));
        ASSERT_EQ(err.size(), 1u) << c.args << ": " << Read(dir / "err");
        EXPECT_EQ(err[0].rfind("korvane-batch: " + std::string(c.option) + ": ", 0), 0u) << err[0];
        EXPECT_TRUE(err[0].ends_with(": Permission denied")) << err[0];
        fs::remove(work / "s.csv");
    }
}

// Qt's line "QStandardPaths: XDG_RUNTIME_DIR not set" came first on stderr under cron, Slurm and
// in containers. The folder the program makes instead is gone when it ends.
TEST_F(BatchCli, APictureWithoutARuntimeFolderSaysNothingAndLeavesNothing)
{
    const auto temp = dir / "temp";
    fs::create_directories(temp);
    const struct
    {
        const char *option;
        std::string given;
    } cases[] = {
        { "--map-png", "--map-png map.png" },
        { "--chart-png", "--chart-png chart.png" },
        { "--frames", "--frames 'f{round}.png'" },
    };
    for (const auto &c : cases) {
        if (!korvane::testing::HasFileOption(c.option))
            GTEST_SKIP() << "a build without pictures";
        const Result r =
            RunBatch("cd " + dir.string() + " && env -u XDG_RUNTIME_DIR TMPDIR=" + temp.string(),
                "--seed 1 --mode change --rounds 50 " + c.given + " >/dev/null", dir / "err");
        EXPECT_EQ(r.exitCode, 0) << c.given;
        EXPECT_EQ(Read(dir / "err"), "") << c.given;
        EXPECT_TRUE(fs::is_empty(temp)) << c.given;
    }
}

// Read whole, /dev/zero grew to 2 GB and ended in std::bad_alloc (exit 134).
TEST_F(BatchCli, AnEndlessDesignIsRefusedInOneLine)
{
    if (!fs::exists("/dev/zero"))
        GTEST_SKIP() << "no /dev/zero here";
    const Result r =
        RunBatch("--design /dev/zero --seeds 1 --summary " + (dir / "s.csv").string(), dir / "err");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(Read(dir / "err"),
        "korvane-batch: --design: /dev/zero: line 1 is longer than 1048576 bytes, more than any "
        "design point needs\n");
    EXPECT_FALSE(fs::exists(dir / "s.csv"));
}

TEST_F(BatchCli, AFullDeviceIsAFailureAndLeavesNoFile)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    const Result r = RunBatch("--seed 1 --mode change --rounds 50 --csv /dev/full", dir / "err");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(Read(dir / "err").find("/dev/full"), std::string::npos);
}

// --help, --version and --values to a full disk said nothing and exited with 0: every write to
// stdout is checked, a run's log and a sweep's rows to stdout as well.
TEST_F(BatchCli, AWriteToStdoutThatFailsIsAFailure)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    for (const std::string given :
        { "--help", "--version", "--values impact", "--seed 1 --mode change --rounds 50",
            "--seeds 1..2 --mode change --rounds 50 --quiet" }) {
        const Result r = RunBatch(given + " >/dev/full", dir / "err");
        EXPECT_EQ(r.exitCode, 1) << given;
        EXPECT_EQ(Read(dir / "err"), "korvane-batch: stdout: No space left on device\n") << given;
    }
}

// A stop while the command line's files are read (a design file that comes slowly, here one
// that never comes) ended the program without its line: the signals are caught from the start.
TEST_F(BatchCli, AStopWhileAFileIsReadSaysSo)
{
    const auto fifo = dir / "design.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held in its read from the start: a writer, there before the program, that writes nothing
    // (opened to read too, so that its opening waits for no one).
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    korvane::testing::Background program(
        "exec " + Batch() + " --design " + fifo.string() + " 2>" + (dir / "err").string());
    // Signalled once it has the file open, which it does only once it catches the signals (the
    // shell before it, forked from here, had the writer's copy).
    const auto opened = [&] {
        std::error_code ec;
        const fs::path process = "/proc/" + std::to_string(program.pid());
        if (fs::read_symlink(process / "exe", ec) != fs::canonical(Batch(), ec))
            return false;
        for (const auto &fd : fs::directory_iterator(process / "fd", ec))
            if (fs::read_symlink(fd.path(), ec) == fifo)
                return true;
        return false;
    };
    ASSERT_TRUE(program.WaitUntil(opened)) << Read(dir / "err");
    const int status = program.Stop(SIGTERM);
    ::close(writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
    EXPECT_EQ(Read(dir / "err"), "korvane-batch: stopped by SIGTERM\n");
}

TEST_F(BatchCli, PicturesOfTheFinalMapAndChart)
{
    const auto map = dir / "map.png";
    const auto chart = dir / "chart.png";
    const Result r = RunBatch(
        "--seed 2 --mode change --map-png " + map.string() + " --chart-png " + chart.string(),
        dir / "err");
    if (!korvane::testing::BuildOutputs().pictures())
        GTEST_SKIP() << "a build without Qt writes no pictures";
    ASSERT_EQ(r.exitCode, 0) << Read(dir / "err");
    const std::string png = Read(map);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Width and height in the IHDR chunk, big-endian.
    auto be32 = [](const std::string &s, std::size_t at) {
        return (static_cast<unsigned>(static_cast<unsigned char>(s[at])) << 24)
            | (static_cast<unsigned>(static_cast<unsigned char>(s[at + 1])) << 16)
            | (static_cast<unsigned>(static_cast<unsigned char>(s[at + 2])) << 8)
            | static_cast<unsigned>(static_cast<unsigned char>(s[at + 3]));
    };
    EXPECT_EQ(be32(png, 16), 440u);
    EXPECT_EQ(be32(png, 20), 440u);
    const std::string chartPng = Read(chart);
    ASSERT_GT(chartPng.size(), 24u);
    EXPECT_EQ(be32(chartPng, 16), 251u);
    EXPECT_EQ(be32(chartPng, 20), 352u);
}

} // namespace

namespace {

class Sweeps : public BatchCli
{
};

constexpr const char *SmallSweep = "--seeds 1..8 --search 3,9 --rounds 50 --quiet";

// Each design point's runs equal the list sweep of that point's values, seed for seed; the
// design's runs are numbered in file order with the seeds fastest, and resume like any sweep.
TEST_F(Sweeps, ADesignsPointsAreTheRunsOfTheirListSweeps)
{
    const auto design = dir / "design.csv";
    std::ofstream(design) << "search,threshold\nglobal,0.1\n3,2.0\n9,0.10\n";
    const std::string common = "--seeds 4,5 --mode move --rounds 50 --quiet";
    const auto summary = dir / "s.csv";
    const Result r = RunBatch(
        common + " --design " + design.string() + " --summary " + summary.string(), dir / "err");
    ASSERT_EQ(r.exitCode, 0) << Read(dir / "err");
    const auto rows = Lines(Read(summary));
    ASSERT_EQ(rows.size(), 7u);
    const char *points[] = { "--search global --threshold 0.1", "--search 3 --threshold 2.0",
        "--search 9 --threshold 0.1" };
    for (std::size_t p = 0; p < 3; ++p) {
        const Result list = RunBatch(common + " " + points[p], dir / "err");
        const auto listRows = Lines(list.out);
        ASSERT_EQ(listRows.size(), 3u) << Read(dir / "err");
        for (std::size_t s = 0; s < 2; ++s) {
            // The same row after the run number.
            const std::string &designRow = rows[1 + 2 * p + s];
            const std::string &listRow = listRows[1 + s];
            EXPECT_EQ(designRow.rfind(std::to_string(1 + 2 * p + s) + ",", 0), 0u) << designRow;
            EXPECT_EQ(designRow.substr(designRow.find(',')), listRow.substr(listRow.find(',')));
        }
    }
    // Resumed: nothing left to play, the file as it was.
    const std::string before = Read(summary);
    EXPECT_EQ(RunBatch(common + " --design " + design.string() + " --summary " + summary.string(),
                  dir / "err")
                  .exitCode,
        0);
    EXPECT_EQ(Read(summary), before);
    // An option both in the file and on the command line, or a list beside a design.
    for (const char *extra : { "--search 3", "--impact d,d^2" }) {
        const Result bad =
            RunBatch(common + " --design " + design.string() + " " + extra, dir / "err");
        EXPECT_EQ(bad.exitCode, 2) << extra;
        EXPECT_EQ(Lines(Read(dir / "err")).size(), 1u) << Read(dir / "err");
    }
}

TEST_F(Sweeps, RowsInRunOrderWhateverTheNumberOfJobs)
{
    const auto one = dir / "one.csv";
    const auto two = dir / "two.csv";
    ASSERT_EQ(RunBatch(std::string(SmallSweep) + " --jobs 1 --summary " + one.string(), dir / "err")
                  .exitCode,
        0);
    ASSERT_EQ(RunBatch(std::string(SmallSweep) + " --jobs 2 --summary " + two.string(), dir / "err")
                  .exitCode,
        0);
    const auto rows = Lines(Read(one));
    ASSERT_EQ(rows.size(), 17u);
    EXPECT_EQ(Read(one), Read(two));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].substr(0, rows[i].find(',')), std::to_string(i));
        EXPECT_TRUE(rows[i].ends_with(",ok")) << rows[i];
    }
    // A run gives the same result alone as in the sweep: run 11 is search 9, seed 3.
    const auto alone = dir / "alone.csv";
    ASSERT_EQ(RunBatch("--seeds 3 --search 9 --rounds 50 --quiet --summary " + alone.string(),
                  dir / "err")
                  .exitCode,
        0);
    const auto aloneRow = Lines(Read(alone))[1];
    EXPECT_EQ(aloneRow.substr(aloneRow.find(',')), rows[11].substr(rows[11].find(',')));
}

TEST_F(Sweeps, ShardsMergeToTheWhole)
{
    const auto whole = dir / "whole.csv";
    ASSERT_EQ(
        RunBatch(std::string(SmallSweep) + " --summary " + whole.string(), dir / "err").exitCode,
        0);
    std::vector<std::string> merged;
    for (int i = 0; i < 3; ++i) {
        const auto shard = dir / ("shard" + std::to_string(i) + ".csv");
        ASSERT_EQ(RunBatch(std::string(SmallSweep) + " --shard " + std::to_string(i)
                          + "/3 --summary " + shard.string(),
                      dir / "err")
                      .exitCode,
            0);
        const auto rows = Lines(Read(shard));
        merged.insert(merged.end(), rows.begin() + 1, rows.end());
    }
    std::sort(merged.begin(), merged.end(), [](const std::string &a, const std::string &b) {
        return std::stoi(a.substr(0, a.find(','))) < std::stoi(b.substr(0, b.find(',')));
    });
    const auto rows = Lines(Read(whole));
    EXPECT_EQ(merged, std::vector<std::string>(rows.begin() + 1, rows.end()));
}

TEST_F(Sweeps, PerRunFilesFollowTheirPatternAndCollisionsAreRefused)
{
    const std::string pattern = (dir / "{run}-{seed}.txt").string();
    ASSERT_EQ(
        RunBatch("--seeds 4,5 --mode change --rounds 50 --quiet --grid " + pattern, dir / "err")
            .exitCode,
        0);
    EXPECT_TRUE(fs::exists(dir / "1-4.txt"));
    EXPECT_TRUE(fs::exists(dir / "2-5.txt"));

    const auto same = dir / "same.csv";
    const Result refused =
        RunBatch("--seeds 4,5 --mode change --csv " + same.string(), dir / "err");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(Read(dir / "err").find("--csv"), std::string::npos);
    EXPECT_TRUE(refused.out.empty());
    EXPECT_FALSE(fs::exists(same));
}

// An output that is another file of the sweep, by any name, is refused before anything is
// written: another output (a run's pattern included), the summary, the rounds table or the design.
TEST_F(Sweeps, AnOutputOnAnotherFileOfTheSweepIsRefusedNamingBoth)
{
    const auto run = dir / "run";
    // The pictures' Qt has a runtime folder of its own, and nothing to say about it.
    const auto runtime = dir / "xdg";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const struct
    {
        const char *args;
        const char *output, *other, *file;
    } cases[] = {
        { "--seeds 1..3 --summary 2.csv --csv '{run}.csv'", "--csv", "--summary", "2.csv" },
        { "--seeds 1 --summary s.csv --csv s.csv", "--csv", "--summary", "s.csv" },
        { "--seeds 1..3 --summary s.csv --rounds-table 3.csv --grid '{seed}.csv'", "--grid",
            "--rounds-table", "3.csv" },
        { "--seeds 1 --design d.csv --csv ./d.csv", "--csv", "--design", "d.csv" },
        { "--seeds 1 --design d.csv --map-png d.csv", "--map-png", "--design", "d.csv" },
        { "--seeds 1,2 --design d.csv --grid 'sub/../{run}.csv' --csv '{run}.csv'", "--grid",
            "--csv", "1.csv" },
    };
    for (const auto &c : cases) {
        if (!korvane::testing::HasFileOption(c.output))
            continue; // a build without pictures
        fs::remove_all(run);
        fs::create_directories(run / "sub");
        WriteFile(run / "d.csv", "search\n3\n9\n");
        const Result r = RunBatch("cd " + run.string() + " && XDG_RUNTIME_DIR=" + runtime.string(),
            "--mode change --rounds 50 --quiet " + std::string(c.args), dir / "err");
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_TRUE(r.out.empty()) << c.args;
        const auto err = Lines(Read(dir / "err"));
        ASSERT_EQ(err.size(), 1u) << c.args << ": " << Read(dir / "err");
        EXPECT_EQ(err[0].rfind("korvane-batch: " + std::string(c.output) + ": ", 0), 0u) << err[0];
        for (const char *named : { c.other, c.file })
            EXPECT_NE(err[0].find(named), std::string::npos) << err[0];
        std::size_t files = 0;
        for (const auto &entry : fs::recursive_directory_iterator(run))
            files += entry.is_regular_file() ? 1u : 0u;
        EXPECT_EQ(files, 1u) << c.args << ": nothing is written";
        EXPECT_EQ(Read(run / "d.csv"), "search\n3\n9\n") << c.args;
    }
}

// A per-run output that is a link stays a link, and the file it ends at gets the rows; a link
// that points to no file yet makes it.
TEST_F(Sweeps, APerRunOutputThatIsALinkStaysALink)
{
    WriteFile(dir / "real1.txt", "old\n");
    fs::create_symlink("real1.txt", dir / "g1.txt");
    fs::create_symlink("made2.txt", dir / "g2.txt");
    const Result r = RunBatch("--seeds 1,2 --mode change --rounds 50 --quiet --summary "
            + (dir / "s.csv").string() + " --grid " + (dir / "g{run}.txt").string(),
        dir / "err");
    ASSERT_EQ(r.exitCode, 0) << Read(dir / "err");
    for (const char *link : { "g1.txt", "g2.txt" })
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / link))) << link;
    for (const char *file : { "real1.txt", "made2.txt" }) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / file))) << file;
        EXPECT_EQ(Lines(Read(dir / file)).size(), 55u) << file;
    }
}

// /dev/stdout is a link to /proc/self/fd/1: with stdout sent to a file, that file is written and
// the link is kept (as root, /dev/stdout was once replaced by a regular file). A link of the
// test's own to /proc/self/fd/1 stands in for /dev/stdout.
TEST_F(BatchCli, StandardOutputSentToAFileGetsTheTableAfterTheLog)
{
    if (!fs::is_symlink(fs::symlink_status("/proc/self/fd/1")))
        GTEST_SKIP() << "no /proc/self/fd here";
    fs::create_symlink("/proc/self/fd/1", dir / "stdout");
    const Result r = RunBatch("--seed 1 --mode change --rounds 50 --csv "
            + (dir / "stdout").string() + " >" + (dir / "out.txt").string(),
        dir / "err");
    ASSERT_EQ(r.exitCode, 0) << Read(dir / "err");
    EXPECT_EQ(fs::read_symlink(dir / "stdout"), "/proc/self/fd/1");
    // The table follows the log in the file, as it would on a terminal: neither replaces the
    // other.
    const Result apart = RunBatch("--seed 1 --mode change --rounds 50 --csv "
            + (dir / "apart.csv").string() + " >" + (dir / "log.txt").string(),
        dir / "err");
    ASSERT_EQ(apart.exitCode, 0) << Read(dir / "err");
    EXPECT_EQ(Read(dir / "out.txt"), Read(dir / "log.txt") + Read(dir / "apart.csv"));
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
}

// A write that fails stops the sweep at once, naming the file and the reason; the summary keeps
// only whole runs, so the same command resumes it.
TEST_F(Sweeps, AWriteThatFailsStopsTheSweepAndNamesTheFile)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    fs::create_symlink("/dev/full", dir / "g2.txt"); // run 2's grid cannot be written
    const auto summary = dir / "s.csv";
    const std::string args = "--seeds 1,2,3 --mode change --rounds 50 --quiet --jobs 1 --grid "
        + (dir / "g{seed}.txt").string() + " --summary " + summary.string();
    const Result r = RunBatch(args, dir / "err");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Read(dir / "err"),
        "korvane-batch: " + (dir / "g2.txt").string() + ": No space left on device\n");
    const auto rows = Lines(Read(summary));
    ASSERT_EQ(rows.size(), 2u) << "the header and run 1";
    EXPECT_EQ(rows[1].rfind("1,1,", 0), 0u) << rows[1];
    fs::remove(dir / "g2.txt");
    EXPECT_EQ(RunBatch(args, dir / "err").exitCode, 0);
    EXPECT_EQ(Lines(Read(summary)).size(), 4u);
}

TEST_F(Sweeps, AnUnwritableOutputStopsTheSweepBeforeAnythingIsWritten)
{
    const auto summary = dir / "s.csv";
    const Result r = RunBatch(std::string(SmallSweep) + " --summary " + summary.string() + " --csv "
            + (dir / "missing" / "{run}.csv").string(),
        dir / "err");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(Read(dir / "err").find("--csv"), std::string::npos);
    EXPECT_FALSE(fs::exists(summary));
}

TEST_F(Sweeps, ASummaryThatIsNotOneIsLeftAlone)
{
    const auto other = dir / "other.csv";
    std::ofstream(other) << "a,b,c\n1,2,3\n";
    const Result r =
        RunBatch(std::string(SmallSweep) + " --summary " + other.string(), dir / "err");
    EXPECT_EQ(r.exitCode, 2) << "bad input, never a lock that may clear";
    EXPECT_EQ(Read(other), "a,b,c\n1,2,3\n");
}

TEST_F(Sweeps, WithoutASummaryFileTheRowsGoToStdout)
{
    const Result r = RunBatch("--seeds 1,2 --mode change --rounds 50 --quiet", dir / "err");
    EXPECT_EQ(r.exitCode, 0);
    const auto rows = Lines(r.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].rfind("run,seed,", 0), 0u);
}

TEST_F(Sweeps, ProgressOnlyOnATerminal)
{
    const auto summary = dir / "s.csv";
    RunBatch(std::string("--seeds 1..4 --mode change --rounds 50 --summary ") + summary.string(),
        dir / "err");
    EXPECT_TRUE(Read(dir / "err").empty()) << "no terminal, no progress";
    if (!korvane::testing::OnPath("script"))
        GTEST_SKIP() << "no script(1) to give the program a terminal";
    const auto tty = dir / "tty.txt";
    const std::string inner =
        Batch() + " --seeds 5..8 --mode change --rounds 50 --summary " + (dir / "t.csv").string();
    std::system(("script -qec '" + inner + "' " + tty.string() + " >/dev/null 2>&1").c_str());
    EXPECT_NE(Read(tty).find("runs"), std::string::npos);
    EXPECT_NE(Read(tty).find("elapsed"), std::string::npos);
    const std::string quiet = Batch()
        + " --seeds 9..10 --mode change --rounds 50 --quiet --summary " + (dir / "q.csv").string();
    std::system(("script -qec '" + quiet + "' " + tty.string() + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(Read(tty).find("elapsed"), std::string::npos);
}

TEST_F(Sweeps, TheRoundsTableHoldsEachRunsOwnRounds)
{
    const auto summary = dir / "s.csv";
    const auto table = dir / "rounds.csv";
    ASSERT_EQ(RunBatch("--seeds 3 --search 3,9 --rounds 50 --quiet --summary " + summary.string()
                      + " --rounds-table " + table.string(),
                  dir / "err")
                  .exitCode,
        0);
    const auto rows = Lines(Read(table));
    ASSERT_EQ(
        rows[0].rfind("run,seed,tick,phase,round,changes,kind1,kind2,kind3,kind4,like_1,", 0), 0u);
    // Run 2 (search 9, seed 3) has the rounds of its own --csv table, after its number and seed.
    const auto csv = dir / "run2.csv";
    ASSERT_EQ(
        RunBatch("--seed 3 --search 9 --rounds 50 --csv " + csv.string(), dir / "err").exitCode, 0);
    std::vector<std::string> own;
    for (const auto &row : rows)
        if (row.starts_with("2,3,"))
            own.push_back(row.substr(4));
    const auto expected = Lines(Read(csv));
    EXPECT_EQ(own, std::vector<std::string>(expected.begin() + 1, expected.end()));
}

/// The line without its third field (the rounds table's tick, of a sweep in the window's world).
std::string WithoutTick(const std::string &line)
{
    const auto second = line.find(',', line.find(',') + 1);
    return line.substr(0, second) + line.substr(line.find(',', second + 1));
}

// Each run's rows begin with its start, round 0 of the move phase of "move change" (whose change
// phase has none), the tick counting on from 0 across both phases. A table written before the
// start and the tick were recorded, without round 0 and the tick, resumes and grows without
// them; the summary is the same either way.
TEST_F(Sweeps, EachRunBeginsWithItsStartAndATableWithoutStartsGoesOnWithoutThem)
{
    const auto summary = dir / "s.csv";
    const auto table = dir / "r.csv";
    const std::string sweep = "--seeds 1..2 --search 3,9 --rounds 50 --quiet --summary "
        + summary.string() + " --rounds-table " + table.string();
    ASSERT_EQ(RunBatch(sweep, dir / "err").exitCode, 0) << Read(dir / "err");
    const std::string whole = Read(summary);
    const auto rows = Lines(Read(table));
    ASSERT_EQ(rows[0].rfind("run,seed,tick,phase,round,", 0), 0u);
    std::string withoutStarts = WithoutTick(rows[0]) + "\n";
    std::string cutWithoutStarts = withoutStarts;
    std::string lastRun;
    std::size_t starts = 0;
    int tick = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::string run = rows[i].substr(0, rows[i].find(','));
        const std::string afterSeed = rows[i].substr(rows[i].find(',', run.size() + 1));
        const bool start = afterSeed.rfind(",0,move,0,0,", 0) == 0;
        EXPECT_EQ(start, run != lastRun) << rows[i];
        tick = start ? 0 : tick + 1;
        EXPECT_EQ(afterSeed.rfind("," + std::to_string(tick) + ",", 0), 0u) << rows[i];
        if (start) {
            ++starts;
        } else {
            withoutStarts += WithoutTick(rows[i]) + "\n";
            if (std::stoi(run) <= 2)
                cutWithoutStarts += WithoutTick(rows[i]) + "\n";
        }
        lastRun = run;
    }
    EXPECT_EQ(starts, 4u);

    // Stopped after run 2, with a table of the older layout.
    const auto summaryRows = Lines(whole);
    WriteFile(summary, summaryRows[0] + "\n" + summaryRows[1] + "\n" + summaryRows[2] + "\n");
    WriteFile(table, cutWithoutStarts);
    ASSERT_EQ(RunBatch(sweep, dir / "err").exitCode, 0) << Read(dir / "err");
    EXPECT_EQ(Read(summary), whole);
    EXPECT_EQ(Read(table), withoutStarts);
}

// A sweep stopped once its summary holds three rows resumes to the files of an uninterrupted
// sweep: by a kill (with and without a rounds table) and by Ctrl-C. The sweep is held on run 4's
// grid, a FIFO, so that it is provably in progress, with rows 1..3 written, when it is paused
// and given the signal; the FIFO is opened for reading before it goes on, so that Ctrl-C meets a
// sweep that plays, not one blocked on a write. A kill between a run's rounds and its summary
// row, and a table that lost a run's rows, are made by hand after the kill: the table one run
// ahead of the summary, or one run behind.
TEST_F(Sweeps, AStoppedSweepResumesToTheUninterruptedFiles)
{
    const std::string sweep = std::string(SmallSweep) + " --jobs 2";
    const auto whole = dir / "whole.csv";
    const auto wholeTable = dir / "whole-rounds.csv";
    ASSERT_EQ(
        RunBatch(sweep + " --summary " + whole.string() + " --rounds-table " + wholeTable.string(),
            dir / "err")
            .exitCode,
        0);
    const auto wholeRows = Lines(Read(wholeTable));
    const std::size_t runs = WholeLines(Read(whole)) - 1;
    constexpr std::size_t recordedBefore = 3;
    const auto grids = dir / "grids";
    const std::string gridFiles = " --grid '" + (grids / "{run}.txt").string() + "'";

    enum class Table { None, AsLeft, Ahead, Behind };
    const struct
    {
        int signal;
        Table table;
        const char *what;
    } stops[] = {
        { SIGKILL, Table::None, "a kill" },
        { SIGINT, Table::None, "Ctrl-C" },
        { SIGKILL, Table::AsLeft, "a kill, with a rounds table" },
        { SIGKILL, Table::Ahead, "a kill between a run's rounds and its summary row" },
        { SIGKILL, Table::Behind, "a kill, then a rounds table that lost the last run's rounds" },
    };
    for (const auto &stop : stops) {
        const auto part = dir / "part.csv";
        const auto table = dir / "part-rounds.csv";
        fs::remove(part);
        fs::remove(table);
        fs::remove_all(grids);
        fs::create_directory(grids);
        korvane::testing::HeldFifo held(grids / std::to_string(recordedBefore + 1).append(".txt"));
        ASSERT_TRUE(held.made());
        const std::string files = " --summary " + part.string()
            + (stop.table == Table::None ? "" : " --rounds-table " + table.string()) + gridFiles;
        korvane::testing::Background running(
            "exec " + Batch() + " " + sweep + files + " 2>" + (dir / "err").string());
        ASSERT_TRUE(running.WaitUntil([&] { return WholeLines(Read(part)) > recordedBefore; }))
            << stop.what << ": the sweep ended before its summary held " << recordedBefore
            << " rows: " << Read(dir / "err");
        ASSERT_TRUE(running.Pause()) << stop.what << ": the sweep ended on a held run";
        running.Signal(stop.signal);
        held.Release();
        ASSERT_TRUE(korvane::testing::StoppedBy(running.Stop(SIGCONT), stop.signal))
            << stop.what << ": " << Read(dir / "err");
        const auto recorded = static_cast<int>(WholeLines(Read(part))) - 1;
        ASSERT_GE(recorded, static_cast<int>(recordedBefore)) << stop.what;
        ASSERT_LT(recorded, static_cast<int>(runs)) << stop.what;
        held.Remove();

        if (stop.table == Table::Ahead || stop.table == Table::Behind) {
            const bool ahead = stop.table == Table::Ahead;
            const int last = ahead ? recorded + 1 : recorded - 1;
            std::string cutTable;
            for (const auto &row : ahead ? wholeRows : Lines(Read(table)))
                if (row == wholeRows[0] || std::stoi(row) <= last)
                    cutTable += row + "\n";
            std::ofstream(table, std::ios::binary | std::ios::trunc) << cutTable;
        }
        ASSERT_EQ(RunBatch(sweep + files, dir / "err").exitCode, 0)
            << stop.what << ": " << Read(dir / "err");
        EXPECT_EQ(Read(part), Read(whole)) << stop.what << ", " << recorded << " runs recorded";
        if (stop.table != Table::None) {
            EXPECT_EQ(Read(table), Read(wholeTable))
                << stop.what << ", " << recorded << " runs recorded";
        }
    }
}

TEST_F(Sweeps, ASecondSweepOnOneSummaryIsRefusedWhileTheFirstRuns)
{
    const std::string sweep = "--seeds 1..8 --search 3,9 --rounds 50 --quiet --jobs 1";
    const auto whole = dir / "whole.csv";
    ASSERT_EQ(RunBatch(sweep + " --summary " + whole.string() + " --grid '"
                      + (dir / "whole-{run}.txt").string() + "'",
                  dir / "err")
                  .exitCode,
        0);
    const auto shared = dir / "shared.csv";
    // Held on run 2's grid, the first sweep has taken the lock and written its header.
    korvane::testing::HeldFifo held(dir / "first-2.txt");
    ASSERT_TRUE(held.made());
    korvane::testing::Background first("exec " + Batch() + " " + sweep + " --summary "
        + shared.string() + " --grid '" + (dir / "first-{run}.txt").string() + "' 2>"
        + (dir / "first-err").string());
    ASSERT_TRUE(first.WaitUntil([&] { return Read(shared).find('\n') != std::string::npos; }))
        << "the first sweep wrote no header: " << Read(dir / "first-err");
    // Stopped, it keeps the lock.
    ASSERT_TRUE(first.Pause()) << "the first sweep ended before the second started";

    const std::string before = Read(shared);
    const Result second =
        RunBatch(std::string(SmallSweep) + " --summary " + shared.string(), dir / "err");
    EXPECT_EQ(second.exitCode, 1);
    const auto err = Lines(Read(dir / "err"));
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err[0],
        "korvane-batch: --summary: " + shared.string()
            + " is being written by another command (it holds the file's lock)");
    EXPECT_EQ(Read(shared), before) << "the second sweep wrote nothing";

    held.Release();
    const int status = first.Stop(SIGCONT);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << Read(dir / "first-err");
    EXPECT_EQ(Read(shared), Read(whole));
    EXPECT_EQ(held.Written(), Read(dir / "whole-2.txt")) << "run 2's grid, through the FIFO";
}

TEST_F(Sweeps, AnotherSweepsSummaryIsRefusedAndLeftAlone)
{
    const auto summary = dir / "s.csv";
    ASSERT_EQ(
        RunBatch("--seeds 1..2 --mode change --rounds 50 --quiet --summary " + summary.string(),
            dir / "err")
            .exitCode,
        0);
    const std::string before = Read(summary);
    for (const char *other : { "--seeds 2..3", "--seeds 1..2 --threshold 0.1" }) {
        const Result r = RunBatch(
            std::string(other) + " --mode change --rounds 50 --quiet --summary " + summary.string(),
            dir / "err");
        EXPECT_EQ(r.exitCode, 2) << other;
        const auto err = Lines(Read(dir / "err"));
        ASSERT_EQ(err.size(), 1u) << other;
        EXPECT_EQ(err[0].rfind("korvane-batch: --summary: " + summary.string()
                          + " is another sweep's summary: its run 1 ",
                      0),
            0u)
            << err[0];
        EXPECT_EQ(Read(summary), before) << other;
    }
}

// A sweep of fewer runs on the summary of a longer one would cut the runs it does not play: it
// is another sweep's, refused with or without a rounds table, and nothing is written.
TEST_F(Sweeps, AShorterSweepNeverCutsTheRunsItDoesNotPlay)
{
    const auto summary = dir / "s.csv";
    const auto table = dir / "r.csv";
    const std::string files =
        " --summary " + summary.string() + " --rounds-table " + table.string();
    ASSERT_EQ(
        RunBatch("--seeds 1..5 --mode change --rounds 50 --quiet" + files, dir / "err").exitCode,
        0);
    const std::string before = Read(summary), tableBefore = Read(table);
    for (const std::string &tableOption : { std::string(), " --rounds-table " + table.string() }) {
        const Result r = RunBatch("--seeds 1..4 --mode change --rounds 50 --quiet --summary "
                + summary.string() + tableOption,
            dir / "err");
        EXPECT_EQ(r.exitCode, 2) << tableOption;
        EXPECT_EQ(Read(dir / "err"),
            "korvane-batch: --summary: " + summary.string()
                + " is another sweep's summary: it records run 5, and this sweep has runs 1..4 "
                  "only\n");
        EXPECT_EQ(Read(summary), before);
        EXPECT_EQ(Read(table), tableBefore);
    }
}

// Shard 0/2, then the whole sweep on the same files: rows 2, 4, ..., then 1, 3, ...; a run
// deleted by hand is played again at the end. Each resume holds every run once, with the rows
// of the sweep played in one go, and finds nothing left to play afterwards.
TEST_F(Sweeps, RowsOutOfRunOrderResume)
{
    const std::string sweep = "--seeds 1..6 --mode change --rounds 50 --quiet";
    const auto whole = dir / "whole.csv";
    ASSERT_EQ(RunBatch(sweep + " --summary " + whole.string(), dir / "err").exitCode, 0);
    const auto summary = dir / "s.csv";
    const std::string files = " --summary " + summary.string();
    ASSERT_EQ(RunBatch(sweep + " --shard 0/2" + files, dir / "err").exitCode, 0);
    ASSERT_EQ(RunBatch(sweep + files, dir / "err").exitCode, 0) << Read(dir / "err");
    const auto rowsOf = [](const std::string &text) {
        std::vector<std::string> rows = Lines(text);
        return std::vector<std::string>(rows.begin() + 1, rows.end());
    };
    const auto wholeRows = rowsOf(Read(whole));
    ASSERT_EQ(wholeRows.size(), 6u);
    const auto byRun = [&](std::initializer_list<int> order) {
        std::string text = Lines(Read(whole))[0] + "\n";
        for (const int run : order)
            text += wholeRows[static_cast<std::size_t>(run - 1)] + "\n";
        return text;
    };
    EXPECT_EQ(Read(summary), byRun({ 2, 4, 6, 1, 3, 5 }));
    std::string deleted = byRun({ 2, 6, 1, 3, 5 });
    std::ofstream(summary, std::ios::binary | std::ios::trunc) << deleted;
    ASSERT_EQ(RunBatch(sweep + files, dir / "err").exitCode, 0) << Read(dir / "err");
    EXPECT_EQ(Read(summary), byRun({ 2, 6, 1, 3, 5, 4 }));
    ASSERT_EQ(RunBatch(sweep + files, dir / "err").exitCode, 0);
    EXPECT_EQ(Read(summary), byRun({ 2, 6, 1, 3, 5, 4 })) << "nothing left to play";
}

// A sparse file of 4 GB of NUL bytes is refused by its first line, at once, in one line.
TEST_F(Sweeps, AHugeFileOfOneLineIsRefusedInOneLine)
{
    const auto big = dir / "big.csv";
    {
        std::ofstream(big, std::ios::binary);
    }
    std::error_code ec;
    fs::resize_file(big, std::uintmax_t { 4 } << 30, ec);
    if (ec)
        GTEST_SKIP() << "no sparse file of 4 GB here: " << ec.message();
    for (const char *option : { "--summary", "--rounds-table" }) {
        const std::string files = std::string(option) == "--summary"
            ? " --summary " + big.string()
            : " --summary " + (dir / "s.csv").string() + " --rounds-table " + big.string();
        const Result r = RunBatch(std::string(SmallSweep) + files, dir / "err");
        EXPECT_EQ(r.exitCode, 2) << option;
        EXPECT_EQ(Read(dir / "err"),
            "korvane-batch: " + std::string(option) + ": " + big.string()
                + ": line 1 is longer than 1 MiB, which no row is: it is not a "
                + (std::string(option) == "--summary" ? "summary" : "rounds table")
                + " of korvane-batch\n");
        EXPECT_EQ(fs::file_size(big), std::uintmax_t { 4 } << 30);
        EXPECT_FALSE(fs::exists(dir / "s.csv")) << "the refused sweep left a new summary";
    }
}

// A seed from the clock never resumes a summary: a sweep without --seeds that finds one says
// to give them, and leaves it alone.
TEST_F(Sweeps, WithoutSeedsAnExistingSummaryIsNotTaken)
{
    const auto summary = dir / "s.csv";
    const std::string sweep = "--mode change --rounds 50 --quiet --summary " + summary.string();
    ASSERT_EQ(RunBatch(sweep, dir / "err").exitCode, 0);
    const std::string before = Read(summary);
    const Result r = RunBatch(sweep, dir / "err");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(Read(dir / "err"),
        "korvane-batch: --summary: " + summary.string()
            + " exists, and a sweep without --seeds draws its seed from the clock, which never "
              "resumes it: give --seeds (those it records) or a new summary\n");
    EXPECT_EQ(Read(summary), before);
}

} // namespace

namespace {

class Worlds : public BatchCli
{
};

// The window's world and threshold given outright write the bytes of leaving them out: the log,
// the tables, the grid and a sweep's summary.
TEST_F(Worlds, TheWindowsWorldGivenOutrightWritesTheSameBytes)
{
    const std::string explicitly = " --size 55 --agents 2500 --shares 49,22,20,9 --threshold 0.50";
    for (const std::string &given : { std::string(), explicitly }) {
        const std::string tag = given.empty() ? "left" : "given";
        const Result r = RunBatch("--seed 4 --mode move --search 3 --rounds 50 --csv "
                + (dir / (tag + ".csv")).string() + " --grid " + (dir / (tag + ".txt")).string()
                + given,
            dir / "err");
        ASSERT_EQ(r.exitCode, 0) << Read(dir / "err");
        WriteFile(dir / (tag + ".log"), r.out);
        ASSERT_EQ(RunBatch("--seeds 1..2 --mode change --rounds 50 --quiet --summary "
                          + (dir / (tag + "-summary.csv")).string() + " --rounds-table "
                          + (dir / (tag + "-rounds.csv")).string() + given,
                      dir / "err")
                      .exitCode,
            0)
            << Read(dir / "err");
    }
    for (const std::string name : { ".csv", ".txt", ".log", "-summary.csv", "-rounds.csv" })
        EXPECT_EQ(Read(dir / ("given" + name)), Read(dir / ("left" + name))) << name;
    EXPECT_EQ(Lines(Read(dir / "left-summary.csv"))[0].find("size"), std::string::npos);
}

TEST_F(Worlds, AnotherWorldsGridLogAndMap)
{
    const auto grid = dir / "grid.txt";
    const auto map = dir / "map.png";
    const bool pictures = korvane::testing::BuildOutputs().pictures() != nullptr;
    const Result r = RunBatch("--seed 3 --mode change --size 80 --agents 4000 --shares 40,30,20,10 "
                              "--threshold 0.25 --grid "
            + grid.string() + (pictures ? " --map-png " + map.string() : ""),
        dir / "err");
    ASSERT_EQ(r.exitCode, 0) << Read(dir / "err");
    const auto lines = Lines(Read(grid));
    ASSERT_EQ(lines.size(), 80u);
    std::size_t occupied = 0;
    for (const auto &line : lines) {
        ASSERT_EQ(line.size(), 80u);
        occupied += static_cast<std::size_t>(
            std::count_if(line.begin(), line.end(), [](char c) { return c != '0'; }));
    }
    EXPECT_EQ(occupied, 4000u);
    // The closing block is the same in every world: the distance table.
    EXPECT_EQ(Lines(r.out).back(), " 1.0 4.0 2.0 2.0 0.0");
    if (!pictures)
        return;
    const std::string png = Read(map);
    ASSERT_GT(png.size(), 24u);
    const auto be32 = [&](std::size_t at) {
        unsigned v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    // 440 / 80 cells: 5 pixels a cell.
    EXPECT_EQ(be32(16), 400u);
    EXPECT_EQ(be32(20), 400u);
}

// A sweep in other worlds records size, agents and shares in its summary and its rounds table,
// and resumes like any other.
TEST_F(Worlds, ASweepInOtherWorldsRecordsThemAndResumes)
{
    const auto summary = dir / "s.csv";
    const auto table = dir / "r.csv";
    const std::string sweep = "--seeds 1..2 --mode change --rounds 50 --size 40,55 --agents 1000 "
                              "--shares 49,22,20,9/25,25,25,25 --threshold 0.25,2.0 --quiet "
                              "--summary "
        + summary.string() + " --rounds-table " + table.string();
    ASSERT_EQ(RunBatch(sweep, dir / "err").exitCode, 0) << Read(dir / "err");
    const std::string whole = Read(summary);
    const std::string wholeTable = Read(table);
    const auto rows = Lines(whole);
    ASSERT_EQ(rows.size(), 1u + 16u);
    EXPECT_EQ(rows[0].rfind("run,seed,rounds,mode,search,impact,distance,threshold,size,agents,"
                            "shares,move_rounds,",
                  0),
        0u);
    // Run 1: threshold 0.25, size 40, the first shares; run 4 the second shares, seed 2.
    EXPECT_EQ(rows[1].rfind("1,1,50,change,9,d,4,0.25,40,1000,\"49,22,20,9\",,,", 0), 0u)
        << rows[1];
    EXPECT_EQ(rows[4].rfind("4,2,50,change,9,d,4,0.25,40,1000,\"25,25,25,25\",", 0), 0u) << rows[4];
    EXPECT_EQ(rows[16].rfind("16,2,50,change,9,d,4,2.0,55,1000,\"25,25,25,25\",", 0), 0u);
    EXPECT_EQ(Lines(wholeTable)[0].rfind("run,seed,size,agents,shares,tick,phase,round,", 0), 0u);
    EXPECT_EQ(Lines(wholeTable)[1].rfind("1,1,40,1000,\"49,22,20,9\",0,change,0,0,", 0), 0u);
    EXPECT_EQ(Lines(wholeTable)[2].rfind("1,1,40,1000,\"49,22,20,9\",1,change,1,", 0), 0u);

    // Both cut after run 5, as a sweep stopped there leaves them; the rest is played again.
    std::string cut;
    for (std::size_t i = 0; i <= 5; ++i)
        cut += rows[i] + "\n";
    WriteFile(summary, cut);
    std::string cutTable;
    for (const auto &row : Lines(wholeTable))
        if (row.starts_with("run,") || std::stoi(row) <= 5)
            cutTable += row + "\n";
    WriteFile(table, cutTable);
    ASSERT_EQ(RunBatch(sweep, dir / "err").exitCode, 0) << Read(dir / "err");
    EXPECT_EQ(Read(summary), whole);
    EXPECT_EQ(Read(table), wholeTable);

    // The same summary is another sweep's for a sweep in other worlds.
    const Result other = RunBatch("--seeds 1..2 --mode change --rounds 50 --size 40,60 --agents "
                                  "1000 --shares 49,22,20,9/25,25,25,25 --threshold 0.25,2.0 "
                                  "--quiet --summary "
            + summary.string(),
        dir / "err");
    EXPECT_EQ(other.exitCode, 2) << Read(dir / "err");
    EXPECT_NE(Read(dir / "err")
                  .find("its run 5 has seed 1, rounds 50, mode change, search 9, "
                        "impact d, distance 4, threshold 0.25, size 55, agents 1000, "
                        "shares 49,22,20,9, this sweep's run 5 has seed 1, rounds 50, "
                        "mode change, search 9, impact d, distance 4, threshold "
                        "0.25, size 60,"),
        std::string::npos)
        << Read(dir / "err");
    EXPECT_EQ(Read(summary), whole);
}

// The social distances and the rings off their defaults change the runs; a sweep records only
// their columns (not the world's, left at the window's), and resumes like any other.
TEST_F(Worlds, SocialDistancesAndRingsChangeTheRunsAndAreRecordedAndResumed)
{
    const auto summary = dir / "s.csv";
    const auto table = dir / "r.csv";
    const std::string sweep =
        "--seeds 3 --mode 'move change' --search 3 --rounds 50 --social-distances "
        "1,2,2,4,4,2,2/1,3,3,3,3,3,3/0,0.3,2.5,7,0,1,1 --impact-rings 15,5 "
        "--support-rings 17,3 --quiet --summary "
        + summary.string() + " --rounds-table " + table.string();
    ASSERT_EQ(RunBatch(sweep, dir / "err").exitCode, 0) << Read(dir / "err");
    const std::string whole = Read(summary);
    const std::string wholeTable = Read(table);
    const auto rows = Lines(whole);
    ASSERT_EQ(rows.size(), 1u + 12u);
    EXPECT_EQ(
        rows[0].rfind("run,seed,rounds,mode,search,impact,distance,threshold,social_distances,"
                      "impact_rings,support_rings,move_rounds,",
            0),
        0u)
        << rows[0];
    EXPECT_EQ(rows[1].rfind("1,3,50,move change,3,d,4,0.5,\"1,2,2,4,4,2,2\",15,17,", 0), 0u)
        << rows[1];
    EXPECT_EQ(rows[12].rfind("12,3,50,move change,3,d,4,0.5,\"0,0.3,2.5,7,0,1,1\",5,3,", 0), 0u)
        << rows[12];
    EXPECT_EQ(Lines(wholeTable)[0].rfind(
                  "run,seed,social_distances,impact_rings,support_rings,tick,phase,", 0),
        0u);
    // Each value plays another run: the final grids' hashes (the last but one column) differ.
    const auto hashOf = [](const std::string &row) {
        const std::string head = row.substr(0, row.rfind(','));
        return head.substr(head.rfind(',') + 1);
    };
    std::set<std::string> hashes;
    for (std::size_t i = 1; i < rows.size(); ++i)
        hashes.insert(hashOf(rows[i]));
    EXPECT_EQ(hashes.size(), 12u) << whole;
    // The defaults' run is the run of a command without the options.
    const Result plain =
        RunBatch("--seed 3 --mode 'move change' --search 3 --rounds 50 --quiet --summary "
                + (dir / "plain.csv").string(),
            dir / "err");
    ASSERT_EQ(plain.exitCode, 0) << Read(dir / "err");
    EXPECT_EQ(hashOf(Lines(Read(dir / "plain.csv"))[1]), hashOf(rows[1]));

    // Both cut after run 5; the resume plays the rest again, the same bytes.
    std::string cut;
    for (std::size_t i = 0; i <= 5; ++i)
        cut += rows[i] + "\n";
    WriteFile(summary, cut);
    std::string cutTable;
    for (const auto &row : Lines(wholeTable))
        if (row.starts_with("run,") || std::stoi(row) <= 5)
            cutTable += row + "\n";
    WriteFile(table, cutTable);
    ASSERT_EQ(RunBatch(sweep, dir / "err").exitCode, 0) << Read(dir / "err");
    EXPECT_EQ(Read(summary), whole);
    EXPECT_EQ(Read(table), wholeTable);

    // Another table is another sweep's; the runs are named by the options each sets off.
    const Result other = RunBatch("--seeds 3 --mode 'move change' --search 3 --rounds 50 "
                                  "--social-distances 1,2,2,4,4,2,2/1,3,3,3,3,3,2 --impact-rings "
                                  "15,5 --support-rings 17,3 --quiet --summary "
            + summary.string(),
        dir / "err");
    EXPECT_EQ(other.exitCode, 2) << Read(dir / "err");
    EXPECT_NE(Read(dir / "err")
                  .find("threshold 0.5, social_distances 1,3,3,3,3,3,3, this sweep's run 5 has "
                        "seed 3"),
        std::string::npos)
        << Read(dir / "err");
    EXPECT_EQ(Read(summary), whole);
}

// A world narrower than the rings' widest is refused before any run, naming both.
TEST_F(Worlds, AWorldNarrowerThanTheRingsIsRefusedNamingBoth)
{
    const struct
    {
        std::string arguments;
        std::string message;
    } cases[] = {
        { "--size 35 --agents 100 --support-rings 18",
            "korvane-batch: --support-rings: a world of 35 cells a side is too small for 18 "
            "rings: they need a side of at least 37" },
        { "--size 35,60 --agents 100 --impact-rings 20,5",
            "korvane-batch: --impact-rings: a world of 35 cells a side is too small for 20 "
            "rings: they need a side of at least 41" },
        { "--impact-rings 0",
            "korvane-batch: --impact-rings: \"0\" is not a number of rings: a "
            "whole number 1..999" },
        { "--social-distances 1,2,2,4,4,2",
            "korvane-batch: --social-distances: \"1,2,2,4,4,2\" is not seven social distances "
            "E,D12,D13,D14,D23,D24,D34, each a number 0..1000000, such as 1,2,2,4,4,2,2" },
        { "--threshold 1e308",
            "korvane-batch: --threshold: \"1e308\" is not a threshold: a number 0..1000000000 "
            "such as 0.25, or one of 0.1, 0.3, 0.5, 0.7, 1.0, 2.0" },
    };
    for (const auto &c : cases) {
        const Result r = RunBatch(
            "--seed 1 --summary " + (dir / "s.csv").string() + " " + c.arguments, dir / "err");
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_EQ(Lines(Read(dir / "err")), std::vector<std::string> { c.message }) << c.arguments;
        EXPECT_FALSE(std::filesystem::exists(dir / "s.csv")) << c.arguments;
    }
}

} // namespace
