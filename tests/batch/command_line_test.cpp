#include "batch/command_line.hpp"
#include "text/bad_input.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace korvane::batch {
namespace {

    const std::vector<FlagRow> Flags {
        { "--help", "-h", "", "show the help", true },
        { "--seed", "", "S", "the seed" },
        { "--quiet", "", "", "say nothing" },
        { "--a-flag-whose-name-fills-the-column", "", "VALUE", "its help" },
    };

    GivenFlags Read(std::vector<std::string> words)
    {
        words.insert(words.begin(), "program");
        std::vector<const char *> argv;
        for (const std::string &word : words)
            argv.push_back(word.c_str());
        return ReadFlags(Flags, static_cast<int>(argv.size()), argv.data());
    }

    TEST(ReadFlags, ValuesAfterTheFlagOrAnEqualsSignAndSwitchesAsEmptyValues)
    {
        const GivenFlags given = Read({ "--seed=--5", "--quiet", "--quiet" });
        EXPECT_EQ(given.values,
            (std::map<std::string, std::string> { { "--seed", "--5" }, { "--quiet", "" } }));
        EXPECT_TRUE(given.answer.empty());
        EXPECT_EQ(Read({ "--seed", "" }).values.at("--seed"), "");
    }

    /// The first word that is wrong is the one named; an answering flag anywhere answers.
    TEST(ReadFlags, TheFirstWrongWordIsNamedUnlessAFlagAnswers)
    {
        const struct
        {
            std::vector<std::string> words;
            std::string message;
        } cases[] = {
            { { "--seed", "1", "x", "--bogus" },
                "\"x\" is neither an option nor an option's value (--seed took \"1\" before it; a "
                "value that holds a blank goes in quotes)" },
            { { "--bogus", "x" }, "--bogus is not an option (see --help)" },
            { { "--seed", "--quiet" },
                "--seed needs a value before \"--quiet\" (one that starts with -- is "
                "--seed=VALUE)" },
            { { "--quiet=1" }, "--quiet takes no value (\"1\" given)" },
            { { "--seed", "1", "--seed=2" },
                "--seed is given twice (\"1\", then \"2\"): give it once" },
            { { "--seed" }, "--seed needs a value" },
        };
        for (const auto &c : cases) {
            try {
                Read(c.words);
                ADD_FAILURE() << c.message;
            } catch (const BadInput &e) {
                EXPECT_EQ(e.what(), c.message);
            }
        }
        EXPECT_EQ(Read({ "--bogus", "-h=1", "--seed" }).answer, "--help");
    }

    /// Each flag's names and value's name fill a column of 30, its help after them; names that
    /// fill the column put the help on a line of its own.
    TEST(FlagsHelp, NamesInAColumnAndTheHelpBesideThem)
    {
        EXPECT_EQ(FlagsHelp("program", "What it does.", Flags, "The end."),
            "What it does.\n"
            "Usage: program [OPTIONS]\n"
            "\n"
            "Options:\n"
            "  -h,--help                   show the help\n"
            "  --seed S                    the seed\n"
            "  --quiet                     say nothing\n"
            "  --a-flag-whose-name-fills-the-column VALUE\n"
            "                              its help\n"
            "\n"
            "The end.\n");
    }

} // namespace
} // namespace korvane::batch
