#include "batch/batch_options.hpp"
#include "model/build_info.hpp"
#include "play/run_tables.hpp"
#include "tests/batch/this_build.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/worlds.hpp"

#include <cctype>
#include <gtest/gtest.h>
#include <map>

namespace korvane::batch {

using namespace korvane::play;
namespace {

    ParseResult Parse(std::vector<std::string> args)
    {
        args.insert(args.begin(), "korvane-batch");
        return testing::ParseWords(args);
    }

    /// Whether this build's korvane-batch has picture outputs.
    bool Pictures() { return testing::BuildOutputs().pictures() != nullptr; }

    std::span<const RunOutput> RunOutputs() { return testing::BuildOutputs().outputs(); }

    TEST(ParseArguments, DefaultsAreTheWindowsInitialChoices)
    {
        const auto result = Parse({});
        ASSERT_TRUE(result.options);
        for (const OptionInfo &info : Options())
            EXPECT_EQ(result.options->sweep.List(info), std::vector<OptionValue> { info.initial })
                << info.keyword;
        EXPECT_TRUE(result.options->sweep.seeds.empty());
    }

    TEST(ParseArguments, CaptionsSelectTheirItems)
    {
        const auto result = Parse({ "--mode", "move", "--rounds", "500", "--search", "global",
            "--impact", "R U", "--distance", "nb", "--threshold", "2.0", "--seed", "4294967295" });
        ASSERT_TRUE(result.options) << result.message;
        // The item each option's value selects.
        const std::vector<std::pair<const char *, std::int32_t>> items { { "rounds", 3 },
            { "mode", 1 }, { "search", 3 }, { "impact", 4 }, { "distance", 0 },
            { "threshold", 5 } };
        for (const auto &[keyword, item] : items) {
            const OptionInfo &info = testing::Option(keyword);
            EXPECT_EQ(result.options->sweep.List(info),
                std::vector<OptionValue> { ItemValue(info, item) })
                << keyword;
        }
        EXPECT_EQ(result.options->sweep.seeds, std::vector<std::uint32_t> { 4294967295u });
    }

    /// A round limit beyond the captions, and a number equal to a caption, read as the option
    /// library reads them; what it refuses, refused in its words.
    TEST(ParseArguments, AnyRoundLimitAndANumberEqualToACaption)
    {
        const struct
        {
            std::vector<std::string> args;
            std::vector<std::string> selected; ///< the runs' texts of the first option named
        } cases[] = {
            { { "--rounds", "1000" }, { "1000" } },
            { { "--rounds", "37,100.0,1000000" }, { "37", "100", "1000000" } },
            { { "--search", "9.0,3" }, { "9", "3" } },
            { { "--distance", "0.0" }, { "0" } },
            { { "--threshold", "2" }, { "2.0" } },
        };
        for (const auto &c : cases) {
            const auto result = Parse(c.args);
            ASSERT_TRUE(result.options) << result.message;
            const OptionInfo &info = *FindOption(c.args[0].substr(2));
            std::vector<std::string> selected;
            for (const NumberedRun &run : ExpandRuns(result.options->sweep, 0))
                selected.push_back(OptionText(run.selection, info));
            EXPECT_EQ(selected, c.selected) << c.args[1];
        }
        const OptionInfo &rounds = testing::Option("rounds");
        for (const std::string bad : { "0", "1000001", "10.5", "x", "1e3" }) {
            const auto result = Parse({ "--rounds", bad });
            OptionSelection selection;
            EXPECT_FALSE(result.options) << bad;
            EXPECT_EQ(result.exitCode, 2) << bad;
            EXPECT_EQ(result.message,
                "korvane-batch: --rounds: " + *TrySetOption(selection, rounds, bad));
        }
    }

    TEST(ParseArguments, BadInputIsOneLineNamingTheOptionAndExitTwo)
    {
        const struct
        {
            std::vector<std::string> args;
            std::string mentions;
        } cases[] = {
            { { "--search", "7" }, "--search: \"7\" is not one of 3, 6, 9, Global" },
            { { "--mode", "stay" }, "--mode" },
            { { "--rounds", "0" }, "50, 100, 150, 500" },
            { { "--threshold", "-1" },
                "--threshold: \"-1\" is not a threshold: a number 0..1000000000 such as 0.25, or "
                "one of "
                "0.1, 0.3, 0.5, 0.7, 1.0, 2.0" },
            { { "--threshold", "nan" }, "--threshold: \"nan\" is not a threshold" },
            { { "--threshold", "inf" }, "--threshold: \"inf\" is not a threshold" },
            { { "--threshold", "0x1p3" }, "--threshold: \"0x1p3\" is not a threshold" },
            { { "--threshold", "1e400" }, "--threshold: \"1e400\" is not a threshold" },
            { { "--threshold", "0.5,0.50" }, "--threshold: \"0.50\" is given twice" },
            { { "--threshold", "1,1.0" }, "--threshold: \"1.0\" is given twice" },
            { { "--size", "34" },
                "--size: \"34\" is not a size 35..2000 (on a smaller torus a ring of 17 cells "
                "would meet itself)" },
            { { "--size", "2001" }, "--size: \"2001\" is not a size 35..2000" },
            { { "--size", "55.0" }, "--size: \"55.0\" is not a size" },
            { { "--size", "+55" }, "--size: \"+55\" is not a size" },
            { { "--size", "55,55" }, "--size: \"55\" is given twice" },
            { { "--agents", "0" }, "--agents: \"0\" is not a population" },
            { { "--agents", "-5" }, "--agents: \"-5\" is not a population" },
            { { "--agents", "3025" },
                "--agents: 3025 agents leave no empty cell in a 55 x 55 world of 3025 cells: its "
                "population is 1..3024" },
            { { "--size", "35" }, "--agents: 2500 agents leave no empty cell in a 35 x 35 world" },
            { { "--size", "80,40", "--agents", "100,1600" },
                "--agents: 1600 agents leave no empty cell in a 40 x 40 world" },
            { { "--shares", "50,50,0" },
                "--shares: \"50,50,0\" is not four shares P1,P2,P3,P4 in whole percent summing "
                "to 100, such as 49,22,20,9" },
            { { "--shares", "50,30,20,10" }, "--shares: \"50,30,20,10\" is not four shares" },
            { { "--shares", "50,30,-10,30" }, "--shares: \"50,30,-10,30\" is not four shares" },
            { { "--shares", "25.0,25,25,25" }, "--shares: " },
            { { "--shares", "25,25,25,25/25,25,25,25" },
                "--shares: \"25,25,25,25\" is given twice" },
            { { "--impact", "d^3" }, "d^2, d, d^1/2, d^1/4, \"R U\"" },
            { { "--distance", "5" }, "nb, 0, 1, 2, 3, 4" },
            { { "--seed", "4294967296" }, "--seed: " },
            { { "--seed", "-1" }, "--seed: " },
            { { "--seed", "12x" }, "--seed: " },
            { { "--seed", "9..3" }, "--seed: " },
            { { "--frobnicate" }, "frobnicate" },
            { { "--evaluation", "slow" }, "fast, reference" },
            { { "--search", "3,,9" }, "--search: \"\" is not one of" },
            { { "--search", "3," }, "--search" },
            { { "--search", "3,3" }, "given twice" },
            { { "--seeds", "1,1" }, "given twice" },
            { { "--seeds", "1.." }, "--seeds: " },
            { { "--seeds", "5..x" }, "--seeds: " },
            { { "--seeds", "5..1" }, "--seeds: \"5..1\" is not a range" },
            { { "--seeds", "0..4294967296" }, "--seeds: " },
            { { "--seed", "1", "--seeds", "2" }, "give one of them" },
            { { "--seeds", "0..4294967295" }, "more than" },
            { { "--shard", "3/3" }, "--shard" },
            { { "--shard", "1" }, "--shard" },
            { { "--shard", "a/b" }, "--shard" },
            { { "--shard", "-1/4" }, "--shard" },
            // The limit on N is said, not only the order of I and N.
            { { "--shard", "0/10000000" },
                "--shard: \"0/10000000\" is not I/N with 0 <= I < N <= 1000000, such as 0/4" },
            { { "--jobs", "0" }, "--jobs" },
            { { "--jobs", "two" }, "--jobs" },
            { { "--rounds", "50", "extra" }, "extra" },
            { { "--csv", "out/{sed}.csv" }, "--csv: \"out/{sed}.csv\" has a brace" },
            { { "--map-png", "{run" }, "--map-png" },
            { { "--video", "film.avi" }, "--video: \"film.avi\" does not end in .mp4 or .gif" },
            { { "--frames", "f.png" }, "has no {round}" },
            { { "--csv", "{round}.csv" }, "has a brace that is not {run} or {seed}" },
            { { "--values", "colour" }, "is not one of rounds, mode, search" },
            // Found by the fuzzer: one line even where an argument holds a line break.
            { { "--search", "3\n9" }, "--search: " },
            { { "--seeds", "1\n2" }, "--seeds: " },
            { { "--csv", "out/{x\n}.csv" }, "--csv: " },
            { { "--mode", "move", "not\nexpected" }, "expected" },
        };
        for (const auto &c : cases) {
            if (c.args[0].starts_with("--") && c.args[0].find("-png") != std::string::npos
                && !Pictures())
                continue; // a build without pictures refuses them as unknown options
            if ((c.args[0] == "--frames" || c.args[0] == "--video") && !Pictures())
                continue;
            const auto result = Parse(c.args);
            EXPECT_FALSE(result.options) << c.args[0];
            EXPECT_EQ(result.exitCode, 2) << c.args[0];
            EXPECT_NE(result.message.find(c.mentions), std::string::npos) << result.message;
            EXPECT_EQ(result.message.find('\n'), std::string::npos) << result.message;
        }
    }

    // Slips that a general-purpose parser words in its own way ("--seed: 1 required S missing",
    // "At Most 1 required but received 2", "The following argument was not expected: 50" for
    // "--seed= --rounds 50") are said as the other messages are, naming the option.
    TEST(ParseArguments, CommandLineSlipsAreSaidInTheProgramsWords)
    {
        const struct
        {
            std::vector<std::string> args;
            std::string message;
        } cases[] = {
            { { "--seed" }, "--seed needs a value" },
            { { "--rounds", "50", "--summary" }, "--summary needs a value" },
            { { "--seed", "--rounds", "50" },
                "--seed needs a value before \"--rounds\" (one that starts with -- is "
                "--seed=VALUE)" },
            { { "--seed=", "--rounds", "50" },
                "--seed: \"\" is not a seed (a whole number 0..4294967295)" },
            { { "--csv=", "--rounds", "50" }, "--csv: needs a file name" },
            { { "--seed", "1", "--seed", "2" },
                "--seed is given twice (\"1\", then \"2\"): give it once" },
            { { "--mode=move", "--rounds", "50", "--mode", "change" },
                "--mode is given twice (\"move\", then \"change\"): give it once" },
            { { "--evaluation", "fast", "--evaluation", "reference" },
                "--evaluation is given twice (\"fast\", then \"reference\"): give it once" },
            { { "--frobnicate" }, "--frobnicate is not an option (see --help)" },
            { { "--frobnicate=3" }, "--frobnicate is not an option (see --help)" },
            { { "-s", "3" }, "-s is not an option (see --help)" },
            { { "--quiet=yes" }, "--quiet takes no value (\"yes\" given)" },
            { { "extra" }, "\"extra\" is neither an option nor an option's value (see --help)" },
            { { "--", "--seed", "1" },
                "\"--\" is neither an option nor an option's value (see --help)" },
            { { "--mode", "move", "change" },
                "\"change\" is neither an option nor an option's value (--mode took \"move\" "
                "before it; a value that holds a blank goes in quotes)" },
            { { "--seed", "1", "2" },
                "\"2\" is neither an option nor an option's value (--seed took \"1\" before it; "
                "a value that holds a blank goes in quotes)" },
        };
        for (const auto &c : cases) {
            const auto result = Parse(c.args);
            EXPECT_FALSE(result.options) << c.message;
            EXPECT_EQ(result.exitCode, 2) << c.message;
            EXPECT_EQ(result.message, "korvane-batch: " + c.message);
        }
        // A value that starts with -- is given after "=".
        const auto dashes = Parse({ "--csv=--x.csv", "--summary", "-s.csv" });
        ASSERT_TRUE(dashes.options) << dashes.message;
        EXPECT_EQ(dashes.options->outputs[0], "--x.csv");
        EXPECT_EQ(dashes.options->summaryPath, "-s.csv");
        // --help answers whatever else the line holds.
        for (const auto &args : { std::vector<std::string> { "--frobnicate", "--help" },
                 { "--seed", "1", "--seed", "2", "--help" }, { "--help", "--seed" },
                 { "--seed", "--help" }, { "-h", "--version" } }) {
            const auto result = Parse(args);
            EXPECT_EQ(result.exitCode, 0) << result.message;
            EXPECT_NE(result.message.find("Examples"), std::string::npos);
        }
    }

    // A megabyte given as a value comes back as its first hundred characters and its length.
    TEST(ParseArguments, AHugeValueIsCutInTheMessage)
    {
        const std::string huge(1 << 20, '7');
        const std::string shown = "\"" + std::string(100, '7') + "...\" (1048576 bytes)";
        for (const auto &args : { std::vector<std::string> { "--search", huge },
                 { "--threshold", huge }, { "--seed", huge }, { "--seeds", "1," + huge },
                 { "--size", huge }, { "--shares", huge }, { "--jobs", huge }, { "--shard", huge },
                 { "--csv", huge.substr(1) + "{" }, { "--values", huge },
                 { "--evaluation", huge } }) {
            const auto result = Parse(args);
            EXPECT_EQ(result.exitCode, 2) << args[0];
            EXPECT_LT(result.message.size(), 300u) << args[0];
            EXPECT_EQ(result.message.rfind("korvane-batch: " + args[0] + ": ", 0), 0u)
                << result.message.substr(0, 300);
            EXPECT_NE(result.message.find(shown), std::string::npos)
                << result.message.substr(0, 300);
        }
    }

    // Found while writing the command line's fuzz target, which finds it too from its seed of
    // names at the length limit: a name longer than the system takes made ParseArguments throw
    // where it compares the summary and the rounds table, and korvane-batch end in
    // std::terminate.
    TEST(ParseArguments, ANameTooLongForTheSystemIsNoCrash)
    {
        const std::string tooLong = std::string(300, 'x') + "/r.csv";
        for (const auto &args :
            { std::vector<std::string> { "--summary", "s.csv", "--rounds-table", tooLong },
                std::vector<std::string> { "--summary", tooLong, "--rounds-table", "r.csv" } }) {
            ParseResult result;
            ASSERT_NO_THROW(result = Parse(args)) << args[1];
            if (!result.options) {
                EXPECT_EQ(result.exitCode, 2) << result.message;
                EXPECT_EQ(result.message.find('\n'), std::string::npos) << result.message;
            }
        }
    }

    TEST(ParseArguments, ListsAndSweepOptions)
    {
        const auto result = Parse({ "--search", "3,global", "--threshold", "0.1,2.0,0.5", "--seeds",
            "9,1..3", "--jobs", "3", "--shard", "2/5", "--quiet", "--summary", "s.csv" });
        ASSERT_TRUE(result.options) << result.message;
        const SweepChoices &sweep = result.options->sweep;
        const auto texts = [&](const char *keyword) {
            std::vector<std::string> written;
            for (const OptionValue &value : sweep.List(testing::Option(keyword)))
                written.push_back(ValueText(testing::Option(keyword), value));
            return written;
        };
        EXPECT_EQ(texts("search"), (std::vector<std::string> { "3", "Global" }));
        EXPECT_EQ(texts("threshold"), (std::vector<std::string> { "0.1", "2.0", "0.5" }));
        EXPECT_EQ(sweep.seeds, (std::vector<std::uint32_t> { 9, 1, 2, 3 }));
        EXPECT_EQ(result.options->jobs, 3);
        EXPECT_EQ(sweep.shardIndex, 2);
        EXPECT_EQ(sweep.shardCount, 5);
        EXPECT_TRUE(result.options->quiet);
        EXPECT_EQ(result.options->summaryPath, "s.csv");
    }

    TEST(ParseArguments, EachOutputOptionFillsItsPlaceInTheTable)
    {
        std::map<std::string, std::string> given { { "--chart-png", "c.png" }, { "--csv", "a.csv" },
            { "--map-png", "{run}.png" }, { "--grid", "b.txt" }, { "--frames", "f{round}.png" },
            { "--video", "{seed}.GIF" } };
        if (!Pictures())
            given = { { "--csv", "a.csv" }, { "--grid", "b.txt" } };
        std::vector<std::string> args;
        for (const auto &[option, path] : given)
            args.insert(args.end(), { option, path });
        const auto result = Parse(args);
        ASSERT_TRUE(result.options) << result.message;
        ASSERT_EQ(RunOutputs().size(), given.size());
        for (std::size_t i = 0; i < RunOutputs().size(); ++i) {
            const std::string option(RunOutputs()[i].option);
            EXPECT_EQ(result.options->outputs[i], given.at(option)) << option;
        }
    }

    // An empty name is refused for every file option, not taken for "none".
    TEST(ParseArguments, EveryFileOptionRefusesAnEmptyName)
    {
        std::vector<std::string> options { "--summary", "--rounds-table" };
        for (const RunOutput &output : RunOutputs())
            options.emplace_back(output.option);
        for (const std::string &option : options) {
            const auto result = option == "--summary" ? Parse({ option, "" })
                                                      : Parse({ "--summary", "s.csv", option, "" });
            EXPECT_FALSE(result.options) << option;
            EXPECT_EQ(result.exitCode, 2) << option;
            EXPECT_EQ(result.message, "korvane-batch: " + option + ": needs a file name");
        }
    }

    TEST(ParseArguments, EvaluationTakesAnyCaseAndItsHelpShowsBoth)
    {
        const struct
        {
            const char *given;
            EvaluationPath path;
        } cases[] = { { "fast", EvaluationPath::Fast }, { "FAST", EvaluationPath::Fast },
            { "Reference", EvaluationPath::Reference },
            { "reference", EvaluationPath::Reference } };
        for (const auto &c : cases) {
            const auto result = Parse({ "--evaluation", c.given });
            ASSERT_TRUE(result.options) << c.given << ": " << result.message;
            EXPECT_EQ(result.options->evaluation, c.path) << c.given;
        }
        EXPECT_EQ(Parse({}).options->evaluation, EvaluationPath::Fast);
        EXPECT_NE(
            Parse({ "--help" }).message.find("--evaluation fast|reference"), std::string::npos);
    }

    TEST(ParseArguments, ValuesListsAnOptionsCaptionsOneALine)
    {
        const auto result = Parse({ "--values", "impact" });
        EXPECT_FALSE(result.options);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.message, "d^2\nd\nd^1/2\nd^1/4\nR U");
    }

    class DesignBesideOptions : public testing::TempFolderTest
    {
    };

    TEST_F(DesignBesideOptions, ListsAndOptionsTheDesignSetsAreRefusedAsThePlanRefusesThem)
    {
        const std::string design = (dir / "d.csv").string();
        WriteFile(design, "search,threshold\n3,0.1\n9,0.5\n");
        const struct
        {
            std::vector<std::string> args;
            std::string message; // empty: taken
        } cases[] = {
            { { "--impact", "d" }, "" },
            { { "--impact", "d,d^2" }, "--impact: takes one value with --design" },
            { { "--agents", "2000,2500" }, "--agents: takes one value with --design" },
            { { "--search", "3" },
                "--design: " + design
                    + " sets search, which --search gives too: give it in "
                      "one place" },
            // An option of the window's value counts as given.
            { { "--threshold", "1" },
                "--design: " + design
                    + " sets threshold, which --threshold gives too: give it in one place" },
        };
        for (const auto &c : cases) {
            std::vector<std::string> args { "--design", design };
            args.insert(args.end(), c.args.begin(), c.args.end());
            const auto result = Parse(args);
            if (c.message.empty()) {
                ASSERT_TRUE(result.options) << result.message;
                EXPECT_EQ(result.options->sweep.points.size(), 2u);
            } else {
                EXPECT_FALSE(result.options) << c.args[0];
                EXPECT_EQ(result.message, "korvane-batch: " + c.message);
            }
        }
    }

    TEST(CheckRunCount, MaxRunsAreTakenOneMoreIsRefusedWithTheCount)
    {
        // 2,500,000 seeds times four searches are MaxRuns; times four with one more seed.
        EXPECT_TRUE(Parse({ "--seeds", "1..2500000", "--search", "3,6,9,global" }).options);
        const auto result = Parse({ "--seeds", "1..2500001", "--search", "3,6,9,global" });
        EXPECT_FALSE(result.options);
        EXPECT_EQ(result.message, "korvane-batch: the sweep has 10000004 runs, more than 10000000");
        try {
            SweepChoices sweep = Parse({ "--seeds", "1..2500001" }).options->sweep;
            sweep.List(testing::Option("search")) =
                ReadValues(testing::Option("search"), { "3", "6", "9", "Global" });
            CheckRunCount(sweep);
            ADD_FAILURE() << "no TooManyRuns";
        } catch (const TooManyRuns &e) {
            EXPECT_EQ(e.runs(), 10'000'004u);
        }
    }

    TEST(RunCount, ListsTimesSeedsBeforeSharding)
    {
        const auto result = Parse({ "--search", "3,9", "--threshold", "0.1,0.5,2.0", "--seeds",
            "1..4", "--shard", "1/3" });
        ASSERT_TRUE(result.options) << result.message;
        EXPECT_EQ(RunCount(result.options->sweep), 24u);
        EXPECT_EQ(RunCount(Parse({}).options->sweep), 1u);
    }

    TEST(ParseArguments, HelpExitsZeroWithExamples)
    {
        const auto result = Parse({ "--help" });
        EXPECT_FALSE(result.options);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_NE(result.message.find("Examples"), std::string::npos);
        // The tables' options name their columns, from the tables.
        for (const auto &[option, columns] :
            { std::pair { "--csv FILE", play::RunRoundsTable().Header() },
                std::pair { "--rounds-table FILE", play::RoundsTable().Header() } }) {
            const auto line = result.message.find(option);
            ASSERT_NE(line, std::string::npos) << option;
            EXPECT_NE(result.message.find("(" + columns + ")", line), std::string::npos) << option;
            EXPECT_LT(
                result.message.find("(" + columns + ")", line), result.message.find('\n', line))
                << option;
        }
    }

    /// "korvane-batch 1.2.3": the name, a space and three dot-separated numbers. (No std::regex:
    /// g++ 12 warns inside it under the sanitizers.)
    bool IsNameAndVersion(const std::string &text)
    {
        const std::string name = "korvane-batch ";
        if (text.rfind(name, 0) != 0)
            return false;
        std::size_t numbers = 0;
        std::size_t at = name.size();
        while (true) {
            const std::size_t start = at;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
                ++at;
            if (at == start)
                return false;
            ++numbers;
            if (at == text.size())
                return numbers == 3;
            if (text[at++] != '.' || numbers == 3)
                return false;
        }
    }

    // The man page takes its version from the first line, the program's name and then the
    // version; the second says which build it is.
    TEST(ParseArguments, VersionExitsZeroWithNameVersionAndBuild)
    {
        const auto result = Parse({ "--version" });
        EXPECT_FALSE(result.options);
        EXPECT_EQ(result.exitCode, 0);
        const auto lineBreak = result.message.find('\n');
        ASSERT_NE(lineBreak, std::string::npos) << result.message;
        EXPECT_TRUE(IsNameAndVersion(result.message.substr(0, lineBreak))) << result.message;
        EXPECT_EQ(result.message.substr(lineBreak + 1), BuildLine());
    }

} // namespace
} // namespace korvane::batch
