// The window's own options read before Qt looks for a display (Qt's own skipped) and again from
// what Qt has left: every bad argument refused in one line, without a display.

#include "app/window_options.hpp"
#include "options/options.hpp"
#include "tests/support/temp_folder.hpp"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

    WindowOptions ReadArguments(std::vector<std::string> args, OtherArguments others)
    {
        args.insert(args.begin(), "korvane");
        std::vector<const char *> argv;
        for (const auto &a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        return ReadWindowOptions(static_cast<int>(args.size()), argv.data(), others);
    }

    TEST(ReadWindowOptions, QtsOwnOptionsAreSkippedBeforeTheDisplayAndAnythingElseIsRefused)
    {
        const std::string fifo = std::filesystem::temp_directory_path()
            / ("korvane-window-options-" + std::to_string(::getpid()));
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const struct
        {
            std::vector<std::string> args;
            std::string error; ///< empty: taken
        } cases[] = {
            { { "-platform", "offscreen", "--seed", "5" }, "" },
            { { "--platform=offscreen", "-reverse", "-style", "Fusion", "--size", "60" }, "" },
            { { "-display", ":9", "-qwindowgeometry", "100x100", "--seed=3" }, "" },
            { { "--bogus" }, "korvane: --bogus is not an option (see --help)" },
            { { "-platform", "offscreen", "stray" },
                "korvane: \"stray\" is neither an option nor an option's value (see --help)" },
            { { "--seed", "1", "--seed", "2" },
                "korvane: --seed is given twice (\"1\", then \"2\"): give it once" },
            { { "--size=60", "--size", "70" },
                "korvane: --size is given twice (\"60\", then \"70\"): give it once" },
            { { "--start", fifo },
                "korvane: --start: " + fifo + " is a pipe that nothing was written to" },
            { { "--seed" }, "korvane: --seed needs a value (see --help)" },
        };
        for (const auto &c : cases) {
            const WindowOptions options = ReadArguments(c.args, OtherArguments::QtOptions);
            EXPECT_EQ(options.error, c.error) << ::testing::PrintToString(c.args);
        }
        std::filesystem::remove(fifo);
        // What Qt has left holds none of its own: any of them is refused then.
        EXPECT_EQ(ReadArguments({ "-platform", "offscreen" }, OtherArguments::Refused).error,
            "korvane: -platform is not an option (see --help)");
        EXPECT_EQ(ReadArguments({ "--seed", "7" }, OtherArguments::Refused).seed, 7u);
    }

    TEST(ReadWindowOptions, TheSeedInBothFormsAndEveryMalformedOneInOneLine)
    {
        const struct
        {
            std::vector<std::string> args;
            std::optional<std::uint32_t> seed;
        } taken[] = {
            { {}, std::nullopt },
            { { "-platform", "offscreen" }, std::nullopt },
            { { "--seed", "5" }, 5u },
            { { "--seed=4294967295" }, 4294967295u },
            { { "-style", "Fusion", "--seed", "0", "-platform", "offscreen" }, 0u },
        };
        for (const auto &c : taken) {
            const WindowOptions options = ReadArguments(c.args, OtherArguments::QtOptions);
            EXPECT_EQ(options.seed, c.seed) << ::testing::PrintToString(c.args);
            EXPECT_EQ(options.error, "") << ::testing::PrintToString(c.args);
        }
        const struct
        {
            std::vector<std::string> args;
            std::string error;
        } refused[] = {
            { { "--seed", "12x" },
                "korvane: --seed: \"12x\" is not a seed (a whole number 0..4294967295)" },
            { { "--seed=" }, "korvane: --seed: \"\" is not a seed (a whole number 0..4294967295)" },
            { { "--seed", "4294967296" },
                "korvane: --seed: \"4294967296\" is not a seed (a whole number 0..4294967295)" },
            { { "--seed", "-1" },
                "korvane: --seed: \"-1\" is not a seed (a whole number 0..4294967295)" },
            // One line even where the value holds a line break.
            { { "--seed", "4\n2" },
                "korvane: --seed: \"4\\n2\" is not a seed (a whole number 0..4294967295)" },
        };
        for (const auto &c : refused)
            EXPECT_EQ(ReadArguments(c.args, OtherArguments::QtOptions).error, c.error)
                << ::testing::PrintToString(c.args);
    }

    TEST(ReadWindowOptions, TheWorldOptionsSetTheShapeAndACrowdedWorldIsRefused)
    {
        const WindowOptions defaults = ReadArguments({}, OtherArguments::QtOptions);
        EXPECT_EQ(ToRunOptions(defaults.selection).Shape, WorldShape {});
        const WindowOptions set =
            ReadArguments({ "--size", "60", "--agents=3000", "--shares", "40,30,20,10" },
                OtherArguments::Refused);
        ASSERT_EQ(set.error, "");
        WorldShape expected;
        expected.Size = 60;
        expected.Population = 3000;
        expected.Shares = { 40, 30, 20, 10 };
        EXPECT_EQ(ToRunOptions(set.selection).Shape, expected);
        const struct
        {
            std::vector<std::string> args;
            std::string error;
        } refused[] = {
            { { "--size", "20" },
                "korvane: --size: \"20\" is not a size 35..2000 (on a smaller torus a ring of 17 "
                "cells would meet itself)" },
            { { "--agents", "99999999" },
                "korvane: --agents: \"99999999\" is not a population 1..N^2 - 1 (a whole number, "
                "at "
                "least one cell left empty)" },
            { { "--shares", "1,2,3" },
                "korvane: --shares: \"1,2,3\" is not four shares P1,P2,P3,P4 in whole percent "
                "summing to 100, such as 49,22,20,9" },
            { { "--size", "35", "--agents", "1225" },
                "korvane: --agents: 1225 agents leave no empty cell in a 35 x 35 world of 1225 "
                "cells: its population is 1..1224" },
        };
        for (const auto &c : refused)
            EXPECT_EQ(ReadArguments(c.args, OtherArguments::QtOptions).error, c.error)
                << ::testing::PrintToString(c.args);
    }

    class ReadWindowStart : public testing::TempFolderTest
    {
    };

    TEST_F(ReadWindowStart, TheStartsGridSetsTheSizeAndThePopulation)
    {
        // 35 lines of 35 cells: three agents in the first line, the rest empty.
        std::string text = "12" + std::string(32, '0') + "3\n";
        for (int y = 2; y <= 35; ++y)
            text += std::string(35, '0') + "\n";
        const std::filesystem::path grid = dir / "start.grid";
        WriteFile(grid, text);
        const WindowOptions options =
            ReadArguments({ "--start", grid.string() }, OtherArguments::Refused);
        ASSERT_EQ(options.error, "");
        ASSERT_TRUE(options.start);
        EXPECT_EQ(options.startName, grid.string());
        EXPECT_EQ(options.start->size, 35);
        EXPECT_EQ(options.start->Population(), 3);
        EXPECT_EQ(
            ReadArguments({ "--start", (dir / "none").string() }, OtherArguments::QtOptions).error,
            "korvane: --start: " + (dir / "none").string()
                + ": cannot open it: No such file or directory");
    }

    /// Random command lines of the window's options, Qt's and stray words: the program reads
    /// them before Qt looks for a display and again from what Qt leaves, and the two reads must
    /// agree; every refusal is one line.
    TEST(ReadWindowOptions, GeneratedCommandLinesReadTheSameBeforeAndAfterQt)
    {
        struct Unit
        {
            std::vector<std::string> words;
            bool qt; ///< Qt takes these words out of argv
        };
        const std::vector<Unit> units = {
            { { "--seed", "5" }, false },
            { { "--seed=4294967295" }, false },
            { { "--seed", "x" }, false },
            { { "--seed" }, false },
            { { "--size", "60" }, false },
            { { "--size=35" }, false },
            { { "--size", "20" }, false },
            { { "--agents", "1000" }, false },
            { { "--agents=1300" }, false },
            { { "--shares", "40,30,20,10" }, false },
            { { "--shares=1,2" }, false },
            { { "--bogus" }, false },
            { { "stray" }, false },
            { { "" }, false },
            { { "-platform", "offscreen" }, true },
            { { "--platform=offscreen" }, true },
            { { "-style", "Fusion" }, true },
            { { "-reverse" }, true },
            { { "-display", ":9" }, true },
        };
        std::mt19937 random(20261218);
        for (int n = 0; n < 20000; ++n) {
            std::vector<std::string> all;
            std::vector<std::string> left;
            const int count = static_cast<int>(random() % 6);
            for (int u = 0; u < count; ++u) {
                const Unit &unit = units[random() % units.size()];
                all.insert(all.end(), unit.words.begin(), unit.words.end());
                if (!unit.qt)
                    left.insert(left.end(), unit.words.begin(), unit.words.end());
            }
            const WindowOptions before = ReadArguments(all, OtherArguments::QtOptions);
            const std::string context = ::testing::PrintToString(all);
            if (!before.error.empty()) {
                EXPECT_EQ(before.error.rfind("korvane: ", 0), 0u) << context;
                EXPECT_EQ(before.error.find('\n'), std::string::npos) << context;
                continue;
            }
            EXPECT_FALSE(ProblemOf(before.selection)) << context;
            const WindowOptions after = ReadArguments(left, OtherArguments::Refused);
            EXPECT_EQ(after.error, "") << context;
            EXPECT_EQ(after.seed, before.seed) << context;
            EXPECT_EQ(ToRunOptions(after.selection).Shape, ToRunOptions(before.selection).Shape)
                << context;
        }
    }

} // namespace
} // namespace korvane
