#include "options/options.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace korvane {
namespace {

    /// Every item of every group against the value the model sees; the other fields stay at the
    /// initial selection's values.
    TEST(ToRunOptions, EveryIndexOfEveryGroupToItsValue)
    {
        const RunOptions initial = ToRunOptions(OptionSelection {});
        const struct
        {
            OptionGroup group;
            std::int32_t index;
            const char *caption;
            RunOptions expected;
        } cases[] = {
            { OptionGroup::Rounds, 0, "50", { .RoundLimit = 50 } },
            { OptionGroup::Rounds, 1, "100", { .RoundLimit = 100 } },
            { OptionGroup::Rounds, 2, "150", { .RoundLimit = 150 } },
            { OptionGroup::Rounds, 3, "500", { .RoundLimit = 500 } },
            { OptionGroup::PlayMode, 0, "move change", { .PlayMode = PlayMode::MoveChange } },
            { OptionGroup::PlayMode, 1, "move", { .PlayMode = PlayMode::Move } },
            { OptionGroup::PlayMode, 2, "change", { .PlayMode = PlayMode::Change } },
            { OptionGroup::SearchDist, 0, "3", { .SearchRadius = 3, .SearchGlobal = false } },
            { OptionGroup::SearchDist, 1, "6", { .SearchRadius = 6, .SearchGlobal = false } },
            { OptionGroup::SearchDist, 2, "9", { .SearchRadius = 9, .SearchGlobal = false } },
            { OptionGroup::SearchDist, 3, "Global", { .SearchRadius = 9, .SearchGlobal = true } },
            { OptionGroup::ImpactDist, 0, "d^2", { .ImpactShape = ImpactShape::Square } },
            { OptionGroup::ImpactDist, 1, "d", { .ImpactShape = ImpactShape::Linear } },
            { OptionGroup::ImpactDist, 2, "d^1/2", { .ImpactShape = ImpactShape::SquareRoot } },
            { OptionGroup::ImpactDist, 3, "d^1/4", { .ImpactShape = ImpactShape::FourthRoot } },
            { OptionGroup::ImpactDist, 4, "R U", { .ImpactShape = ImpactShape::RU } },
            { OptionGroup::DistancePar, 0, "nb", { .DistanceExponent = 0 } },
            { OptionGroup::DistancePar, 1, "0", { .DistanceExponent = 0 } },
            { OptionGroup::DistancePar, 2, "1", { .DistanceExponent = 1 } },
            { OptionGroup::DistancePar, 3, "2", { .DistanceExponent = 2 } },
            { OptionGroup::DistancePar, 4, "3", { .DistanceExponent = 3 } },
            { OptionGroup::DistancePar, 5, "4", { .DistanceExponent = 4 } },
            { OptionGroup::Threshold, 0, "0.1", { .Threshold = 0.1 } },
            { OptionGroup::Threshold, 1, "0.3", { .Threshold = 0.3 } },
            { OptionGroup::Threshold, 2, "0.5", { .Threshold = 0.5 } },
            { OptionGroup::Threshold, 3, "0.7", { .Threshold = 0.7 } },
            { OptionGroup::Threshold, 4, "1.0", { .Threshold = 1.0 } },
            { OptionGroup::Threshold, 5, "2.0", { .Threshold = 2.0 } },
        };
        std::array<std::size_t, OptionGroupCount> items {};
        for (const auto &c : cases) {
            OptionSelection selection;
            selection[c.group] = c.index;
            const std::string name = std::string(GroupInfo(c.group).caption) + " " + c.caption;
            EXPECT_EQ(SelectedCaption(selection, c.group), c.caption) << name;
            EXPECT_EQ(FindItem(c.group, c.caption), c.index) << name;
            ++items[static_cast<std::size_t>(c.group)];

            const RunOptions o = ToRunOptions(selection);
            const RunOptions &e = c.expected;
            // The designated initialisers above leave every other field at RunOptions' defaults,
            // which are the initial selection's values.
            EXPECT_EQ(o.RoundLimit, e.RoundLimit) << name;
            EXPECT_EQ(o.PlayMode, e.PlayMode) << name;
            EXPECT_EQ(o.SearchGlobal, e.SearchGlobal) << name;
            if (!o.SearchGlobal) {
                EXPECT_EQ(o.SearchRadius, e.SearchRadius) << name;
            }
            EXPECT_EQ(o.ImpactShape, e.ImpactShape) << name;
            EXPECT_EQ(o.DistanceExponent, e.DistanceExponent) << name;
            EXPECT_EQ(o.Threshold, e.Threshold) << name;
        }
        // The table holds every item of every group.
        for (std::size_t g = 0; g < OptionGroupCount; ++g)
            EXPECT_EQ(items[g], GroupInfo(static_cast<OptionGroup>(g)).items.size()) << g;
        // The initial selection gives RunOptions' defaults.
        const RunOptions defaults;
        EXPECT_EQ(initial.RoundLimit, defaults.RoundLimit);
        EXPECT_EQ(initial.PlayMode, defaults.PlayMode);
        EXPECT_EQ(initial.SearchRadius, defaults.SearchRadius);
        EXPECT_EQ(initial.SearchGlobal, defaults.SearchGlobal);
        EXPECT_EQ(initial.ImpactShape, defaults.ImpactShape);
        EXPECT_EQ(initial.DistanceExponent, defaults.DistanceExponent);
        EXPECT_EQ(initial.Threshold, defaults.Threshold);
    }

    TEST(ParseOptionList, CaptionsInAnyCaseEachOnceAndTheTextForOneThatIsNone)
    {
        EXPECT_EQ(ParseOptionList(GroupInfo(OptionGroup::SearchDist), "GLOBAL,3"),
            (std::vector<std::string> { "Global", "3" }));
        EXPECT_EQ(ParseOptionList(GroupInfo(OptionGroup::ImpactDist), "r u"),
            std::vector<std::string> { "R U" });
        const struct
        {
            OptionGroup group;
            const char *text;
            const char *message;
        } cases[] = {
            { OptionGroup::ImpactDist, "d^3",
                "\"d^3\" is not one of d^2, d, d^1/2, d^1/4, \"R U\"" },
            { OptionGroup::PlayMode, "stay",
                "\"stay\" is not one of \"move change\", move, change" },
            { OptionGroup::SearchDist, "3,,9", "\"\" is not one of 3, 6, 9, Global" },
            { OptionGroup::SearchDist, "3,3", "\"3\" is given twice" },
            { OptionGroup::Threshold, "0.5\n0.7", "\"0.5\\n0.7\" is not a threshold" },
            { OptionGroup::Threshold, "1,1.0", "\"1.0\" is given twice" },
            { OptionGroup::Rounds, "100,100.0", "\"100.0\" is given twice" },
        };
        for (const auto &c : cases) {
            try {
                ParseOptionList(GroupInfo(c.group), c.text);
                ADD_FAILURE() << "accepted " << c.text;
            } catch (const BadInput &e) {
                EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
            }
        }
    }

    TEST(ParseSeeds, ListsAndRangesAndTheirTexts)
    {
        EXPECT_EQ(ParseSeeds("5,9,20..23"), (std::vector<std::uint32_t> { 5, 9, 20, 21, 22, 23 }));
        EXPECT_EQ(ParseSeeds("4294967294..4294967295"),
            (std::vector<std::uint32_t> { 4294967294u, 4294967295u }));
        const struct
        {
            const char *text;
            const char *message;
        } cases[] = {
            { "1,,2", "\"\" is not a seed (a whole number 0..4294967295)" },
            { "4294967296", "\"4294967296\" is not a seed" },
            { "-1", "\"-1\" is not a seed" },
            { "..4",
                "\"..4\" is not a range FIRST..LAST of seeds 0..4294967295 with FIRST <= LAST" },
            { "5..1", "\"5..1\" is not a range" },
            { "3,1..4", "3 is given twice" },
            { "0..4294967295", "holds more than 10000000 seeds" },
        };
        for (const auto &c : cases) {
            try {
                ParseSeeds(c.text);
                ADD_FAILURE() << "accepted " << c.text;
            } catch (const BadInput &e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
    }

    TEST(SetThreshold, ACaptionsValueIsTheCaptionAndAnyOtherItsShortestDecimal)
    {
        const struct
        {
            const char *given;
            std::int32_t index; ///< -1: none of the captions
            const char *text;
        } cases[] = {
            { "0.1", 0, "0.1" },
            { "0.10", 0, "0.1" },
            { "1", 4, "1.0" },
            { "1e0", 4, "1.0" },
            { "2.0", 5, "2.0" },
            { "0.25", -1, "0.25" },
            { ".25", -1, "0.25" },
            { "0", -1, "0" },
            { "0.000", -1, "0" },
            { "1e-7", -1, "1e-07" },
            { "3.5", -1, "3.5" },
            { "0.30000000000000004", -1, "0.30000000000000004" },
            { "123456789.125", -1, "123456789.125" },
        };
        for (const auto &c : cases) {
            const OptionInfo &threshold = GroupInfo(OptionGroup::Threshold);
            OptionSelection selection;
            SetOption(selection, threshold, c.given);
            EXPECT_EQ(selection[OptionGroup::Threshold], c.index) << c.given;
            EXPECT_EQ(ThresholdText(selection), c.text) << c.given;
            // The text reads back as the same threshold.
            OptionSelection again;
            SetOption(again, threshold, ThresholdText(selection));
            EXPECT_EQ(again, selection) << c.given;
            EXPECT_EQ(ToRunOptions(selection).Threshold, std::strtod(c.given, nullptr)) << c.given;
        }
        for (const char *bad : { "-0.5", "nan", "inf", "1e999", "0x1p3", "1,5", "", " 1", "1e",
                 "1.2.3", "e5", "+1" }) {
            OptionSelection selection;
            EXPECT_TRUE(TrySetOption(selection, "threshold", bad).has_value()) << bad;
            EXPECT_EQ(selection, OptionSelection {}) << bad << ": nothing set";
        }
    }

    TEST(OptionText, TheWorldsOptionsReadAndWriteTheirValues)
    {
        OptionSelection selection;
        EXPECT_EQ(OptionText(selection, "size"), "55");
        EXPECT_EQ(OptionText(selection, "agents"), "2500");
        EXPECT_EQ(OptionText(selection, "shares"), "49,22,20,9");
        EXPECT_FALSE(TrySetOption(selection, "size", "2000"));
        EXPECT_FALSE(TrySetOption(selection, "agents", "3999999"));
        EXPECT_FALSE(TrySetOption(selection, "shares", "0,0,100,0"));
        EXPECT_EQ(selection.shape, (WorldShape { 2000, 3999999, { 0, 0, 100, 0 } }));
        EXPECT_FALSE(ShapeProblem(selection.shape));
        selection.shape.Population = 4000000;
        EXPECT_EQ(ShapeProblem(selection.shape),
            "4000000 agents leave no empty cell in a 2000 x 2000 world of 4000000 cells: its "
            "population is 1..3999999");
        for (const auto &[keyword, bad] : { std::pair { "size", "34" }, { "size", "0x40" },
                 { "agents", "4000000" }, { "agents", "1e3" }, { "shares", "25,25,25,25,0" },
                 { "shares", "101,-1,0,0" }, { "shares", "25, 25,25,25" } }) {
            OptionSelection untouched;
            EXPECT_TRUE(TrySetOption(untouched, keyword, bad).has_value()) << keyword << " " << bad;
            EXPECT_EQ(untouched, OptionSelection {}) << keyword << " " << bad;
        }
    }

    TEST(OneLine, ControlCharactersAreWrittenOut)
    {
        EXPECT_EQ(OneLine("a\nb\tc\rd\x01\x7f"), "a\\nb\\tc\\rd\\x01\\x7f");
        EXPECT_EQ(Quoted("d^1/4"), "\"d^1/4\"");
    }

    // A megabyte given as a value must not become a megabyte of message.
    TEST(Quoted, AValuePastAHundredCharactersIsCutAtACharacter)
    {
        const std::string hundred(100, 'x');
        const std::string euro = "\xe2\x82\xac"; // one character of three bytes
        std::string manyEuros;
        for (int i = 0; i < 101; ++i)
            manyEuros += euro;
        std::string breaks; // a hundred line breaks, written out
        for (int i = 0; i < 100; ++i)
            breaks += "\\n";
        const struct
        {
            std::string given, shown;
        } cases[] = {
            { hundred, "\"" + hundred + "\"" },
            { hundred + "y", "\"" + hundred + "...\" (101 bytes)" },
            { std::string(1 << 20, 'z'), "\"" + std::string(100, 'z') + "...\" (1048576 bytes)" },
            { manyEuros, "\"" + manyEuros.substr(0, 300) + "...\" (303 bytes)" },
            { std::string(150, '\n'), "\"" + breaks + "...\" (150 bytes)" },
        };
        for (const auto &c : cases)
            EXPECT_EQ(Quoted(c.given), c.shown) << c.given.size();
    }

    /// The one rule for a number equal to a caption, and the round limit beyond its captions:
    /// every front end reads its texts through `TrySetOption`.
    TEST(TrySetOption, ANumberEqualToACaptionIsThatCaptionAndARoundLimitAnyWholeNumber)
    {
        const struct
        {
            OptionGroup group;
            const char *given;
            std::int32_t index; ///< -1: none of the captions
            const char *text;
        } cases[] = {
            { OptionGroup::SearchDist, "9.0", 2, "9" },
            { OptionGroup::SearchDist, "3e0", 0, "3" },
            { OptionGroup::SearchDist, "global", 3, "Global" },
            { OptionGroup::DistancePar, "0.0", 1, "0" },
            { OptionGroup::DistancePar, "NB", 0, "nb" },
            { OptionGroup::Threshold, "2", 5, "2.0" },
            { OptionGroup::Rounds, "100.0", 1, "100" },
            { OptionGroup::Rounds, "0500", 3, "500" },
            { OptionGroup::Rounds, "1000", -1, "1000" },
            { OptionGroup::Rounds, "37", -1, "37" },
            { OptionGroup::Rounds, "1", -1, "1" },
            { OptionGroup::Rounds, "1000000", -1, "1000000" },
        };
        for (const auto &c : cases) {
            const OptionInfo &info = GroupInfo(c.group);
            OptionSelection selection;
            EXPECT_FALSE(TrySetOption(selection, info, c.given)) << c.given;
            EXPECT_EQ(selection[c.group], c.index) << c.given;
            EXPECT_EQ(OptionText(selection, info), c.text) << c.given;
            OptionSelection again;
            EXPECT_FALSE(TrySetOption(again, info, OptionText(selection, info))) << c.given;
            EXPECT_EQ(again, selection) << c.given;
        }
        OptionSelection free;
        SetOption(free, GroupInfo(OptionGroup::Rounds), "37");
        EXPECT_EQ(ToRunOptions(free).RoundLimit, 37);

        const OptionInfo &rounds = GroupInfo(OptionGroup::Rounds);
        for (const char *bad : { "0", "1000001", "10.5", "x", "1000.0", "-5", "", "1e9" }) {
            OptionSelection selection;
            EXPECT_EQ(TrySetOption(selection, rounds, bad),
                Quoted(bad) + " is not a round limit: a whole number 1.."
                    + std::to_string(MaxRoundLimit) + " such as 1000, or one of "
                    + AcceptedValues(OptionGroup::Rounds))
                << bad;
            EXPECT_EQ(selection, OptionSelection {}) << bad << ": nothing set";
        }
        // Options of captions only take no other number.
        OptionSelection selection;
        EXPECT_EQ(TrySetOption(selection, GroupInfo(OptionGroup::SearchDist), "4"),
            NotOneOf(OptionGroup::SearchDist, "4"));
    }

    /// Every option reads back the text it writes, and the table's counts are its rows.
    TEST(Options, EveryRowIsFoundByItsKeywordAndGroupsComeFirst)
    {
        ASSERT_EQ(Options().size(), OptionCount);
        for (std::size_t i = 0; i < Options().size(); ++i) {
            const OptionInfo &info = Options()[i];
            EXPECT_EQ(FindOption(info.keyword), &info);
            EXPECT_EQ(OptionIndex(info), i);
            EXPECT_EQ(info.inWindow, i < OptionGroupCount) << info.keyword;
            const OptionSelection initial;
            OptionSelection copy;
            EXPECT_FALSE(TrySetOption(copy, info, OptionText(initial, info))) << info.keyword;
            EXPECT_EQ(copy, initial) << info.keyword;
        }
    }
} // namespace
} // namespace korvane
