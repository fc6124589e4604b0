// Runs the built korvane-batch as a user would, through a shell.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct Result
{
    int exitCode = -1;
    std::string out;
};

std::string Batch()
{
    const char *path = std::getenv("KORVANE_BATCH");
    return path ? path : "korvane-batch";
}

Result RunBatch(const std::string &args, const fs::path &errFile)
{
    const std::string command = Batch() + " " + args + " 2>" + errFile.string();
    Result result;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer {};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Read(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class BatchCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path()
            / ("korvane-cli-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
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

    const auto rows = Lines(Read(csv));
    ASSERT_EQ(rows.size(), log.size() - 6 + 1);
    EXPECT_EQ(rows[0], "phase,round,changes,kind1,kind2,kind3,kind4");
    EXPECT_EQ(rows[1].rfind("change,1,", 0), 0u);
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

TEST_F(BatchCli, AnUnwritableOutputIsReportedBeforeTheRun)
{
    const Result intoDirectory = RunBatch("--seed 1 --csv " + dir.string(), dir / "err");
    EXPECT_NE(intoDirectory.exitCode, 0);
    EXPECT_TRUE(intoDirectory.out.empty()) << "the run must not start";
    EXPECT_NE(Read(dir / "err").find(dir.string()), std::string::npos);

    const Result missingFolder =
        RunBatch("--seed 1 --grid " + (dir / "no" / "such" / "grid.txt").string(), dir / "err");
    EXPECT_NE(missingFolder.exitCode, 0);
    EXPECT_TRUE(missingFolder.out.empty());
}

TEST_F(BatchCli, AFullDeviceIsAFailureAndLeavesNoFile)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    const Result r = RunBatch("--seed 1 --mode change --rounds 50 --csv /dev/full", dir / "err");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(Read(dir / "err").find("/dev/full"), std::string::npos);
}

TEST_F(BatchCli, PicturesOfTheFinalMapAndChart)
{
    const auto map = dir / "map.png";
    const auto chart = dir / "chart.png";
    const Result r = RunBatch(
        "--seed 2 --mode change --map-png " + map.string() + " --chart-png " + chart.string(),
        dir / "err");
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
