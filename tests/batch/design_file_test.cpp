#include "batch/design_file.hpp"

#include <gtest/gtest.h>

namespace korvane::batch {
namespace {

    TEST(ReadDesign, PointsOfTheOptionsItNamesTheRestFromTheBase)
    {
        OptionSelection base;
        base[OptionGroup::PlayMode] = 2; // "change", from the command line
        const Design design = ReadDesign("threshold,search,impact\r\n0.1,3,d\r\n"
                                         "1,GLOBAL,\"R U\"\r\n0.50,9,d^1/2",
            "d.csv", base);
        EXPECT_TRUE(design.sets[static_cast<std::size_t>(OptionGroup::Threshold)]);
        EXPECT_FALSE(design.sets[static_cast<std::size_t>(OptionGroup::PlayMode)]);
        ASSERT_EQ(design.points.size(), 3u);
        const struct
        {
            const char *threshold, *search, *impact;
        } expected[] = { { "0.1", "3", "d" }, { "1.0", "Global", "R U" }, { "0.5", "9", "d^1/2" } };
        for (std::size_t i = 0; i < 3; ++i) {
            const OptionSelection &p = design.points[i];
            EXPECT_EQ(SelectedCaption(p, OptionGroup::Threshold), expected[i].threshold);
            EXPECT_EQ(SelectedCaption(p, OptionGroup::SearchDist), expected[i].search);
            EXPECT_EQ(SelectedCaption(p, OptionGroup::ImpactDist), expected[i].impact);
            EXPECT_EQ(p[OptionGroup::PlayMode], 2);
            EXPECT_EQ(p[OptionGroup::Rounds], base[OptionGroup::Rounds]);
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
                "(rounds, mode, search, impact, distance, threshold, size, agents, shares)" },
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
                ">= 0 such as 0.25, or one of 0.1, 0.3, 0.5, 0.7, 1.0, 2.0" },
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

} // namespace
} // namespace korvane::batch
