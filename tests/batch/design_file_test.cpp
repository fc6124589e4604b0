#include "batch/design_file.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/worlds.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace korvane::batch {
namespace {

    TEST(ReadDesign, PointsOfTheOptionsItNamesTheRestFromTheBase)
    {
        OptionSelection base;
        testing::Choose(base, "mode", 2); // "change", from the command line
        const Design design = ReadDesign("threshold,search,impact\r\n0.1,3,d\r\n"
                                         "1,GLOBAL,\"R U\"\r\n0.50,9,d^1/2",
            "d.csv", base);
        EXPECT_TRUE(design.sets[OptionIndex(testing::Option("threshold"))]);
        EXPECT_FALSE(design.sets[OptionIndex(testing::Option("mode"))]);
        ASSERT_EQ(design.points.size(), 3u);
        const struct
        {
            const char *threshold, *search, *impact;
        } expected[] = { { "0.1", "3", "d" }, { "1.0", "Global", "R U" }, { "0.5", "9", "d^1/2" } };
        for (std::size_t i = 0; i < 3; ++i) {
            const OptionSelection &p = design.points[i];
            EXPECT_EQ(testing::Text(p, "threshold"), expected[i].threshold);
            EXPECT_EQ(testing::Text(p, "search"), expected[i].search);
            EXPECT_EQ(testing::Text(p, "impact"), expected[i].impact);
            EXPECT_EQ(testing::Text(p, "mode"), "change");
            EXPECT_EQ(p[testing::Option("rounds")], base[testing::Option("rounds")]);
        }
    }

    TEST(ReadDesign, ABadFileIsOneLineNamingTheLineTheColumnAndWhatIsAccepted)
    {
        const struct
        {
            std::string text;
            std::string message;
        } cases[] = {
            { "",
                "--design: d.csv has no header: its first line names options by keyword "
                "(rounds, mode, search, impact, distance, threshold, size, agents, shares, "
                "social_distances, impact_rings, support_rings)" },
            { "search\n", "--design: d.csv has no design points" },
            { "search,colour\n3,red\n",
                "--design: d.csv: line 1, column 2: \"colour\" is not an option; the options "
                "are rounds, mode, search" },
            { "search,search\n3,9\n", "line 1, column 2: \"search\" is given twice" },
            { "search,threshold\n3,0.1\n9\n",
                "--design: d.csv: line 3 has 1 fields, the header 2" },
            { "search,threshold\n3,0.1,7\n", "line 2 has 3 fields, the header 2" },
            { "search,threshold\n3,-0.4\n",
                "--design: d.csv: line 2, column threshold: \"-0.4\" is not a threshold: a number "
                "0..1000000000 such as 0.25, or one of 0.1, 0.3, 0.5, 0.7, 1.0, 2.0" },
            { "size,agents\n35,1225\n",
                "--design: d.csv: line 2, column agents: 1225 agents leave no empty cell in a 35 x "
                "35 world" },
            { "size\n80\n30\n", "line 3, column size: \"30\" is not a size 35..2000" },
            { "shares\n\"40,30,20,5\"\n", "line 2, column shares: \"40,30,20,5\" is not four" },
            { "size,shares\n80,\"40,30,20,10\"\n80,\"40,30,20,10\"\n",
                "line 3 is the design point of line 2 again" },
            { "impact\n\"R U\n", "line 2 is not a CSV line" },
            { "search,threshold\n3,0.1\n9,0.5\n3,0.10\n",
                "--design: d.csv: line 4 is the design point of line 2 again" },
            { "mode\nmove\n\n", "line 3, column mode: \"\" is not one of \"move change\"" },
        };
        for (const auto &c : cases) {
            try {
                ReadDesign(c.text, "d.csv", OptionSelection {});
                ADD_FAILURE() << "accepted " << c.text;
            } catch (const BadInput &e) {
                const std::string message = e.what();
                EXPECT_NE(message.find(c.message), std::string::npos) << message;
                EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            }
        }
    }

    /// A field is read as korvane-batch reads the option: a number equal to a caption is that
    /// caption, a round limit any whole number 1..1000000; a refusal is the option library's text.
    TEST(ReadDesign, FieldsAreReadAsTheCommandLineReadsThem)
    {
        const Design design =
            ReadDesign("rounds,search,threshold\n37,9.0,1\n1000,3,0.25\n100.0,global,2.0\n",
                "d.csv", OptionSelection {});
        ASSERT_EQ(design.points.size(), 3u);
        const std::vector<std::vector<std::string>> expected { { "37", "9", "1.0" },
            { "1000", "3", "0.25" }, { "100", "Global", "2.0" } };
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(
                (std::vector<std::string> { OptionText(design.points[i], testing::Option("rounds")),
                    OptionText(design.points[i], testing::Option("search")),
                    OptionText(design.points[i], testing::Option("threshold")) }),
                expected[i]);
        EXPECT_EQ(ToRunOptions(design.points[0]).RoundLimit, 37);
        const OptionInfo &rounds = testing::Option("rounds");
        for (const std::string bad : { "0", "1000001", "10.5", "x" }) {
            OptionSelection selection;
            try {
                ReadDesign("rounds\n" + bad + "\n", "d.csv", OptionSelection {});
                ADD_FAILURE() << "accepted " << bad;
            } catch (const BadInput &e) {
                EXPECT_EQ(std::string(e.what()),
                    "--design: d.csv: line 2, column rounds: "
                        + *TrySetOption(selection, rounds, bad));
            }
        }
    }

    // A spreadsheet saves a UTF-8 CSV with a byte order mark and CR LF line ends.
    TEST(ReadDesign, TakesAByteOrderMarkAndCrLfLineEnds)
    {
        for (const std::string text : { "\xef\xbb\xbfsearch,mode\r\n3,move\r\n9,change\r\n",
                 "\xef\xbb\xbfsearch,mode\n3,move\n9,change",
                 "search,mode\r\n3,move\r\n9,change" }) {
            const Design design = ReadDesign(text, "d.csv", OptionSelection {});
            ASSERT_EQ(design.points.size(), 2u) << text;
            EXPECT_EQ(testing::Text(design.points[0], "search"), "3");
            EXPECT_EQ(testing::Text(design.points[1], "mode"), "change");
        }
    }

    TEST(ReadDesign, ALineLongerThanAMebibyteIsRefusedNamingIt)
    {
        const std::string longest(MaxDesignLine, 'x');
        const struct
        {
            std::string text;
            std::string message;
        } cases[] = {
            { longest + "x", "--design: d.csv: line 1 is longer than 1048576 bytes" },
            { "search\n3\n" + longest + "\n", "--design: d.csv: line 3, column search: \"xxx" },
            { "search\n3\n" + longest + "x\n9\n",
                "--design: d.csv: line 3 is longer than 1048576 bytes" },
            // The byte order mark counts, the line break does not.
            { "\xef\xbb\xbf" + longest.substr(3) + "x\n",
                "--design: d.csv: line 1 is longer than" },
            { longest.substr(1) + "\r\n", "--design: d.csv: line 1, column 1: \"xxx" },
        };
        for (const auto &c : cases) {
            try {
                ReadDesign(c.text, "d.csv", OptionSelection {});
                ADD_FAILURE() << "accepted " << c.message;
            } catch (const BadInput &e) {
                EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u)
                    << std::string(e.what()).substr(0, 200);
                EXPECT_LT(std::string(e.what()).size(), 400u);
            }
        }
    }

    class ReadDesignFileTest : public korvane::testing::TempFolderTest
    {
    };

    // /dev/zero grew a string to 2 GB and ended in std::bad_alloc; a FIFO without a writer
    // blocked the open for ever.
    TEST_F(ReadDesignFileTest, ReadsAFileAsItParsesAndRefusesWhatIsNoneInOneLine)
    {
        const auto design = dir / "d.csv";
        WriteFile(design, "\xef\xbb\xbfsearch\r\n3\r\n9\r\n");
        EXPECT_EQ(ReadDesignFile(design.string(), OptionSelection {}).points.size(), 2u);

        const auto fifo = dir / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const auto unreadable = dir / "unreadable.csv";
        WriteFile(unreadable, "search\n3\n");
        std::filesystem::permissions(unreadable, std::filesystem::perms::none);
        const bool root = ::geteuid() == 0; // root reads it all the same
        const struct
        {
            std::string path;
            std::string message;
        } cases[] = {
            { "/dev/zero", "--design: /dev/zero: line 1 is longer than 1048576 bytes" },
            { dir.string(), "--design: " + dir.string() + " is a folder, not a file" },
            { fifo.string(),
                "--design: " + fifo.string() + " is a pipe that nothing was written to" },
            { (dir / "none.csv").string(),
                "--design: " + (dir / "none.csv").string()
                    + ": cannot open it: No such file or directory" },
            { "/dev/null", "--design: /dev/null has no header" },
            { root ? "" : unreadable.string(),
                "--design: " + unreadable.string() + ": cannot open it: Permission denied" },
        };
        for (const auto &c : cases) {
            if (c.path.empty())
                continue;
            try {
                ReadDesignFile(c.path, OptionSelection {});
                ADD_FAILURE() << "accepted " << c.path;
            } catch (const BadInput &e) {
                EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
                EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
            }
        }
    }

} // namespace
} // namespace korvane::batch
