// The window's repeat command is korvane-batch's command line: split as a shell splits it
// (wordexp), it must parse to the run's options and seed.

#include "batch/batch_options.hpp"
#include "options/repeat_command.hpp"
#include "play/run_record.hpp"
#include "tests/batch/this_build.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/worlds.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <wordexp.h>

namespace korvane::batch {

using namespace korvane::play;
namespace {

    /// The command split into words by the shell's rules; no command substitution allowed.
    std::vector<std::string> ShellWords(const std::string &command)
    {
        wordexp_t words {};
        const int status = wordexp(command.c_str(), &words, WRDE_NOCMD | WRDE_UNDEF);
        std::vector<std::string> result;
        if (status == 0)
            result.assign(words.we_wordv, words.we_wordv + words.we_wordc);
        wordfree(&words);
        EXPECT_EQ(status, 0) << command;
        return result;
    }

    void ExpectRepeats(const OptionSelection &selection, std::uint32_t seed)
    {
        const std::string command = RepeatCommand(selection, seed);
        const std::vector<std::string> words = ShellWords(command);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.front(), "korvane-batch");
        const ParseResult parsed = testing::ParseWords(words);
        ASSERT_TRUE(parsed.options) << command << ": " << parsed.message;
        const auto runs = ExpandRuns(parsed.options->sweep, 0);
        ASSERT_EQ(runs.size(), 1u) << command;
        EXPECT_EQ(runs[0].selection, selection) << command;
        EXPECT_EQ(runs[0].seed, seed) << command;
    }

    TEST(RepeatCommand, EveryCaptionOfEveryGroupAndTheSeedsAtBothEnds)
    {
        for (std::size_t g = 0; g < WindowGroups().size(); ++g) {
            const OptionInfo &info = *WindowGroups()[g];
            for (std::size_t i = 0; i < info.items.size(); ++i) {
                OptionSelection selection;
                selection[info] = ItemValue(info, static_cast<std::int32_t>(i));
                ExpectRepeats(selection, static_cast<std::uint32_t>(1000 * g + i));
            }
        }
        ExpectRepeats(OptionSelection {}, 0);
        ExpectRepeats(OptionSelection {}, 4294967295u);
        // Another world and thresholds between the captions.
        for (const double threshold : { 0.25, 1e-7, 12345.5, 0.0 }) {
            OptionSelection selection;
            selection[testing::Option("threshold")] = threshold;
            testing::SetShape(selection, { 110, 10000, { 40, 30, 20, 10 } });
            ExpectRepeats(selection, 3);
        }
    }

    TEST(RepeatCommand, NamesTheSeedThenTheOptionsWithTheWindowsCaptions)
    {
        OptionSelection selection;
        testing::Choose(selection, "search", 3);
        testing::Choose(selection, "impact", 4);
        EXPECT_EQ(RepeatCommand(selection, 42),
            "korvane-batch --seed 42 --mode \"move change\" --rounds 100 --search Global "
            "--impact \"R U\" --distance 4 --threshold 0.5");
        testing::Set(selection, "threshold", "0.25");
        testing::SetShape(selection, { 110, 2500, { 40, 30, 20, 10 } });
        EXPECT_EQ(RepeatCommand(selection, 42),
            "korvane-batch --seed 42 --mode \"move change\" --rounds 100 --search Global "
            "--impact \"R U\" --distance 4 --threshold 0.25 --size 110 --shares 40,30,20,10");
    }

    using RepeatFromAStart = testing::TempFolderTest;

    TEST_F(RepeatFromAStart, NamesTheStartFileInPlaceOfTheWorld)
    {
        const std::string path = (dir / "my start.txt").string();
        {
            std::ofstream out(path);
            for (std::int32_t y = 1; y <= 40; ++y)
                out << (y == 1 ? "0" : "1") << std::string(39, y % 3 == 0 ? '2' : '4') << '\n';
        }
        OptionSelection selection;
        testing::Choose(selection, "mode", 2);
        const std::string command = RepeatCommand(selection, 8, path);
        EXPECT_EQ(command.substr(command.find(" --threshold")),
            " --threshold 0.5 --start \"" + path + "\"");
        const ParseResult parsed = testing::ParseWords(ShellWords(command));
        ASSERT_TRUE(parsed.options) << command << ": " << parsed.message;
        const auto runs = ExpandRuns(parsed.options->sweep, 0);
        ASSERT_EQ(runs.size(), 1u) << command;
        EXPECT_EQ(runs[0].selection, selection);
        EXPECT_EQ(runs[0].seed, 8u);
        ASSERT_TRUE(runs[0].start.grid);
        EXPECT_EQ(*runs[0].start.grid, ReadGridFile(path));
    }

} // namespace
} // namespace korvane::batch
