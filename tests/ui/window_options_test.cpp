// The window's own options read before Qt looks for a display (Qt's own skipped) and again from
// what Qt has left: every bad argument refused in one line, without a display.

#include "app/window_options.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

    WindowOptions Read(std::vector<std::string> args, OtherArguments others)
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
            const WindowOptions options = Read(c.args, OtherArguments::QtOptions);
            EXPECT_EQ(options.error, c.error) << ::testing::PrintToString(c.args);
        }
        std::filesystem::remove(fifo);
        // What Qt has left holds none of its own: any of them is refused then.
        EXPECT_EQ(Read({ "-platform", "offscreen" }, OtherArguments::Refused).error,
            "korvane: -platform is not an option (see --help)");
        EXPECT_EQ(Read({ "--seed", "7" }, OtherArguments::Refused).seed, 7u);
    }

} // namespace
} // namespace korvane
