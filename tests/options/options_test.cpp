#include "options/options.hpp"
#include "tests/support/worlds.hpp"
#include "text/quoted.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace korvane {
namespace {

    using testing::Choose;
    using testing::Option;
    using testing::Text;

    /// Every item of every group against the value the model sees; the other fields stay at the
    /// initial selection's values.
    TEST(ToRunOptions, EveryItemOfEveryGroupToItsValue)
    {
        const RunOptions initial = ToRunOptions(OptionSelection {});
        const struct
        {
            const char *keyword;
            std::int32_t index;
            const char *caption;
            RunOptions expected;
        } cases[] = {
            { "rounds", 0, "50", { .RoundLimit = 50 } },
            { "rounds", 1, "100", { .RoundLimit = 100 } },
            { "rounds", 2, "150", { .RoundLimit = 150 } },
            { "rounds", 3, "500", { .RoundLimit = 500 } },
            { "mode", 0, "move change", { .PlayMode = PlayMode::MoveChange } },
            { "mode", 1, "move", { .PlayMode = PlayMode::Move } },
            { "mode", 2, "change", { .PlayMode = PlayMode::Change } },
            { "search", 0, "3", { .SearchRadius = 3, .SearchGlobal = false } },
            { "search", 1, "6", { .SearchRadius = 6, .SearchGlobal = false } },
            { "search", 2, "9", { .SearchRadius = 9, .SearchGlobal = false } },
            { "search", 3, "Global", { .SearchRadius = 9, .SearchGlobal = true } },
            { "impact", 0, "d^2", { .ImpactShape = ImpactShape::Square } },
            { "impact", 1, "d", { .ImpactShape = ImpactShape::Linear } },
            { "impact", 2, "d^1/2", { .ImpactShape = ImpactShape::SquareRoot } },
            { "impact", 3, "d^1/4", { .ImpactShape = ImpactShape::FourthRoot } },
            { "impact", 4, "R U", { .ImpactShape = ImpactShape::RU } },
            { "distance", 0, "nb", { .DistanceExponent = 0 } },
            { "distance", 1, "0", { .DistanceExponent = 0 } },
            { "distance", 2, "1", { .DistanceExponent = 1 } },
            { "distance", 3, "2", { .DistanceExponent = 2 } },
            { "distance", 4, "3", { .DistanceExponent = 3 } },
            { "distance", 5, "4", { .DistanceExponent = 4 } },
            { "threshold", 0, "0.1", { .Threshold = 0.1 } },
            { "threshold", 1, "0.3", { .Threshold = 0.3 } },
            { "threshold", 2, "0.5", { .Threshold = 0.5 } },
            { "threshold", 3, "0.7", { .Threshold = 0.7 } },
            { "threshold", 4, "1.0", { .Threshold = 1.0 } },
            { "threshold", 5, "2.0", { .Threshold = 2.0 } },
        };
        std::map<std::string, std::size_t> items;
        for (const auto &c : cases) {
            const OptionInfo &info = Option(c.keyword);
            OptionSelection selection;
            Choose(selection, c.keyword, c.index);
            const std::string name = std::string(info.window.caption) + " " + c.caption;
            EXPECT_EQ(OptionText(selection, info), c.caption) << name;
            EXPECT_EQ(ItemOf(info, selection[info]), c.index) << name;
            ++items[c.keyword];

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
        // The cases hold every item of every group of the window.
        for (const OptionInfo *info : WindowGroups())
            EXPECT_EQ(items[std::string(info->keyword)], info->items.size()) << info->keyword;
        // The initial selection gives RunOptions' defaults.
        const RunOptions defaults;
        EXPECT_EQ(initial.RoundLimit, defaults.RoundLimit);
        EXPECT_EQ(initial.PlayMode, defaults.PlayMode);
        EXPECT_EQ(initial.SearchRadius, defaults.SearchRadius);
        EXPECT_EQ(initial.SearchGlobal, defaults.SearchGlobal);
        EXPECT_EQ(initial.ImpactShape, defaults.ImpactShape);
        EXPECT_EQ(initial.DistanceExponent, defaults.DistanceExponent);
        EXPECT_EQ(initial.Threshold, defaults.Threshold);
        EXPECT_EQ(initial.Shape, defaults.Shape);
    }

    /// "nb" and "0" give one exponent and are two values, each written as its caption.
    TEST(ItemValue, TwoCaptionsOfOneExponentAreTwoValues)
    {
        const OptionInfo &distance = Option("distance");
        const OptionValue nb = ValueOf(distance, "nb");
        const OptionValue zero = ValueOf(distance, "0");
        EXPECT_NE(nb, zero);
        EXPECT_EQ(ModelValue(distance, nb), ModelValue(distance, zero));
        EXPECT_EQ(ValueText(distance, nb), "nb");
        EXPECT_EQ(ValueText(distance, zero), "0");
        EXPECT_EQ(ValueOf(distance, "0.0"), zero);
        EXPECT_EQ(ReadValues(distance, { "nb", "0" }).size(), 2u);
    }

    TEST(ReadList, CaptionsInAnyCaseEachOnceAndTheTextForOneThatIsNone)
    {
        const auto texts = [](const char *keyword, const char *list) {
            std::vector<std::string> written;
            for (const OptionValue &value : ReadList(Option(keyword), list))
                written.push_back(ValueText(Option(keyword), value));
            return written;
        };
        EXPECT_EQ(texts("search", "GLOBAL,3"), (std::vector<std::string> { "Global", "3" }));
        EXPECT_EQ(texts("impact", "r u"), std::vector<std::string> { "R U" });
        EXPECT_EQ(texts("shares", "40,30,20,10/25,25,25,25"),
            (std::vector<std::string> { "40,30,20,10", "25,25,25,25" }));
        const struct
        {
            const char *keyword;
            const char *text;
            const char *message;
        } cases[] = {
            { "impact", "d^3", "\"d^3\" is not one of d^2, d, d^1/2, d^1/4, \"R U\"" },
            { "mode", "stay", "\"stay\" is not one of \"move change\", move, change" },
            { "search", "3,,9", "\"\" is not one of 3, 6, 9, Global" },
            { "search", "3,3", "\"3\" is given twice" },
            { "threshold", "0.5\n0.7", "\"0.5\\n0.7\" is not a threshold" },
            { "threshold", "1,1.0", "\"1.0\" is given twice" },
            { "rounds", "100,100.0", "\"100.0\" is given twice" },
            { "shares", "25,25,25,25/25,25,25,25", "\"25,25,25,25\" is given twice" },
        };
        for (const auto &c : cases) {
            try {
                ReadList(Option(c.keyword), c.text);
                ADD_FAILURE() << "accepted " << c.text;
            } catch (const BadInput &e) {
                EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
            }
        }
    }

    TEST(Threshold, ACaptionsValueIsTheCaptionAndAnyOtherItsShortestDecimal)
    {
        const struct
        {
            const char *given;
            std::int32_t index; ///< -1: none of the items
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
        const OptionInfo &threshold = Option("threshold");
        for (const auto &c : cases) {
            OptionSelection selection;
            SetOption(selection, threshold, c.given);
            EXPECT_EQ(ItemOf(threshold, selection[threshold]).value_or(-1), c.index) << c.given;
            EXPECT_EQ(OptionText(selection, threshold), c.text) << c.given;
            // The text reads back as the same threshold.
            OptionSelection again;
            SetOption(again, threshold, OptionText(selection, threshold));
            EXPECT_EQ(again, selection) << c.given;
            EXPECT_EQ(ToRunOptions(selection).Threshold, std::strtod(c.given, nullptr)) << c.given;
        }
        for (const char *bad : { "-0.5", "nan", "inf", "1e999", "0x1p3", "1,5", "", " 1", "1e",
                 "1.2.3", "e5", "+1" }) {
            OptionSelection selection;
            EXPECT_TRUE(TrySetOption(selection, threshold, bad).has_value()) << bad;
            EXPECT_EQ(selection, OptionSelection {}) << bad << ": nothing set";
        }
    }

    TEST(OptionText, TheWorldsOptionsReadAndWriteTheirValues)
    {
        OptionSelection selection;
        EXPECT_EQ(Text(selection, "size"), "55");
        EXPECT_EQ(Text(selection, "agents"), "2500");
        EXPECT_EQ(Text(selection, "shares"), "49,22,20,9");
        EXPECT_FALSE(TrySetOption(selection, Option("size"), "2000"));
        EXPECT_FALSE(TrySetOption(selection, Option("agents"), "3999999"));
        EXPECT_FALSE(TrySetOption(selection, Option("shares"), "0,0,100,0"));
        EXPECT_EQ(ToRunOptions(selection).Shape, (WorldShape { 2000, 3999999, { 0, 0, 100, 0 } }));
        EXPECT_EQ(WorldBeyondWindow(selection),
            (std::vector<std::pair<std::string_view, std::string>> {
                { "size", "2000" }, { "agents", "3999999" }, { "shares", "0,0,100,0" } }));
        EXPECT_FALSE(ProblemOf(selection));
        testing::Set(selection, "agents", "3999999");
        testing::Set(selection, "size", "1999");
        const auto problem = ProblemOf(selection);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->option, &Option("agents"));
        EXPECT_EQ(problem->message,
            "3999999 agents leave no empty cell in a 1999 x 1999 world of 3996001 cells: its "
            "population is 1..3996000");
        EXPECT_THROW(CheckTogether(selection), OptionsConflict);
        for (const auto &[keyword, bad] :
            { std::pair { "size", "34" }, { "size", "0x40" }, { "agents", "4000000" },
                { "agents", "1e3" }, { "shares", "25,25,25,25,0" }, { "shares", "101,-1,0,0" },
                { "shares", "25, 25,25,25" }, { "shares", "25.0,25,25,25" } }) {
            OptionSelection untouched;
            EXPECT_TRUE(TrySetOption(untouched, Option(keyword), bad).has_value())
                << keyword << " " << bad;
            EXPECT_EQ(untouched, OptionSelection {}) << keyword << " " << bad;
        }
    }

    /// The one rule for a number equal to a caption, and the round limit beyond its captions:
    /// every front end reads its texts through `ReadOption`.
    TEST(ReadOption, ANumberEqualToACaptionIsThatCaptionAndARoundLimitAnyWholeNumber)
    {
        const struct
        {
            const char *keyword;
            const char *given;
            std::int32_t index; ///< -1: none of the items
            const char *text;
        } cases[] = {
            { "search", "9.0", 2, "9" },
            { "search", "3e0", 0, "3" },
            { "search", "global", 3, "Global" },
            { "distance", "0.0", 1, "0" },
            { "distance", "NB", 0, "nb" },
            { "threshold", "2", 5, "2.0" },
            { "rounds", "100.0", 1, "100" },
            { "rounds", "0500", 3, "500" },
            { "rounds", "1000", -1, "1000" },
            { "rounds", "37", -1, "37" },
            { "rounds", "1", -1, "1" },
            { "rounds", "1000000", -1, "1000000" },
        };
        for (const auto &c : cases) {
            const OptionInfo &info = Option(c.keyword);
            OptionSelection selection;
            EXPECT_FALSE(TrySetOption(selection, info, c.given)) << c.given;
            EXPECT_EQ(ItemOf(info, selection[info]).value_or(-1), c.index) << c.given;
            EXPECT_EQ(OptionText(selection, info), c.text) << c.given;
            OptionSelection again;
            EXPECT_FALSE(TrySetOption(again, info, OptionText(selection, info))) << c.given;
            EXPECT_EQ(again, selection) << c.given;
        }
        OptionSelection free;
        testing::Set(free, "rounds", "37");
        EXPECT_EQ(ToRunOptions(free).RoundLimit, 37);

        const OptionInfo &rounds = Option("rounds");
        for (const char *bad : { "0", "1000001", "10.5", "x", "1000.0", "-5", "", "1e9" }) {
            OptionSelection selection;
            EXPECT_EQ(TrySetOption(selection, rounds, bad),
                Quoted(bad) + " is not a round limit: a whole number 1.."
                    + std::to_string(MaxRoundLimit) + " such as 1000, or one of "
                    + AcceptedValues(rounds))
                << bad;
            EXPECT_EQ(selection, OptionSelection {}) << bad << ": nothing set";
        }
        // Options of captions alone take no other number.
        EXPECT_EQ(ReadOption(Option("search"), "4").problem, NotOneOf(Option("search"), "4"));
    }

    /// Every row is found by its keyword, its default is one of its values, and the window's
    /// groups are the rows with a caption, in the window's order.
    TEST(Options, EveryRowIsFoundByItsKeywordAndItsDefaultIsOneOfItsValues)
    {
        for (std::size_t i = 0; i < Options().size(); ++i) {
            const OptionInfo &info = Options()[i];
            EXPECT_EQ(FindOption(info.keyword), &info);
            EXPECT_EQ(OptionIndex(info), i);
            EXPECT_TRUE(IsValue(info, info.initial)) << info.keyword;
            const OptionSelection initial;
            OptionSelection copy;
            EXPECT_FALSE(TrySetOption(copy, info, OptionText(initial, info))) << info.keyword;
            EXPECT_EQ(copy, initial) << info.keyword;
            // The window's groups come first.
            if (i > 0 && InWindow(info)) {
                EXPECT_TRUE(InWindow(Options()[i - 1])) << info.keyword;
            }
        }
        std::vector<std::string_view> names;
        for (const OptionInfo *info : WindowGroups())
            names.push_back(info->window.name);
        EXPECT_EQ(names,
            (std::vector<std::string_view> { "RadioGroup1", "RadioGroup3", "RadioGroup5",
                "RadioGroup6", "RadioGroup7", "RadioGroup9" }));
        std::vector<std::string_view> order;
        for (const OptionInfo *info : CommandOrder())
            order.push_back(info->keyword);
        EXPECT_EQ(order,
            (std::vector<std::string_view> { "mode", "rounds", "search", "impact", "distance",
                "threshold", "size", "agents", "shares", "social_distances", "impact_rings",
                "support_rings" }));
    }

    /// A value that comes from elsewhere than a text (the page's controls) is one of the
    /// option's only if its text reads back as it.
    TEST(IsValue, TheRightTypeAnItemItHasAndATextThatReadsBack)
    {
        const struct
        {
            const char *keyword;
            OptionValue value;
            bool is;
        } cases[] = {
            { "mode", Item { 2 }, true },
            { "mode", Item { 3 }, false },
            { "mode", Item { -1 }, false },
            { "mode", 1, false },
            { "rounds", 37, true },
            { "rounds", 0, false },
            { "rounds", MaxRoundLimit + 1, false },
            { "rounds", 37.0, false },
            { "threshold", 0.25, true },
            { "threshold", -0.25, false },
            { "threshold", 1, false },
            { "size", 34, false },
            { "shares", Numbers { { 25, 25, 25, 25 }, 4 }, true },
            { "shares", Numbers { { 25, 25, 25, 24 }, 4 }, false },
            { "shares", Numbers { { 25, 25, 25, 25, 0 }, 5 }, false },
            { "shares", Numbers { { 25.5, 25, 25, 24.5 }, 4 }, false },
            { "shares", Numbers { { 50, 50, 0, 0, 1 }, 4 }, false },
        };
        for (const auto &c : cases)
            EXPECT_EQ(IsValue(Option(c.keyword), c.value), c.is)
                << c.keyword << " " << c.value.index();
    }

    /// A random value of every option, many times: it is one of the option's, its text reads
    /// back as it, and the model's field that it lands in gives it back.
    TEST(OptionValue, AnyValueReadsBackFromItsTextAndFromWhereItLands)
    {
        std::uint64_t state = 20261217;
        const auto draw = [&state](std::uint64_t n) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            return (state >> 33) % n;
        };
        for (int round = 0; round < 2000; ++round) {
            OptionSelection selection;
            for (const OptionInfo &info : Options()) {
                OptionValue value;
                const bool item = !info.items.empty() && draw(2) == 0;
                if (item || info.kind == ValueKind::Captions) {
                    value = ItemValue(info, static_cast<std::int32_t>(draw(info.items.size())));
                } else if (info.kind == ValueKind::Number) {
                    value = static_cast<double>(draw(static_cast<std::uint64_t>(info.most) + 1))
                        / static_cast<double>(1 + draw(1000));
                } else if (info.kind == ValueKind::WholeNumber) {
                    value = info.first
                        + static_cast<std::int32_t>(
                            draw(static_cast<std::uint64_t>(info.last - info.first) + 1));
                } else if (info.kind == ValueKind::Numbers) {
                    Numbers numbers;
                    numbers.count = info.count;
                    for (std::int32_t k = 0; k < info.count; ++k)
                        numbers.values[static_cast<std::size_t>(k)] =
                            static_cast<double>(draw(static_cast<std::uint64_t>(info.most) + 1))
                            / static_cast<double>(1 + draw(1000));
                    value = numbers;
                } else {
                    Numbers numbers;
                    numbers.count = info.count;
                    double left = info.sum;
                    for (std::int32_t k = 0; k < info.count; ++k) {
                        const double part = k + 1 == info.count
                            ? left
                            : static_cast<double>(draw(static_cast<std::uint64_t>(left) + 1));
                        numbers.values[static_cast<std::size_t>(k)] = part;
                        left -= part;
                    }
                    value = numbers;
                }
                ASSERT_TRUE(IsValue(info, value)) << info.keyword;
                const OptionRead read = ReadOption(info, ValueText(info, value));
                ASSERT_TRUE(read.value) << info.keyword << " " << ValueText(info, value);
                EXPECT_EQ(*read.value, value) << info.keyword << " " << ValueText(info, value);
                selection[info] = value;
            }
            const RunOptions options = ToRunOptions(selection);
            for (const OptionInfo &info : Options())
                EXPECT_EQ(info.field.read(options), ModelValue(info, selection[info]))
                    << info.keyword << " " << OptionText(selection, info);
        }
    }

    /// The social distances, the rings and the threshold: what each takes, the text it writes
    /// back, where it lands, and the words for what it refuses.
    TEST(ReadOption, TheSocialDistancesTheRingsAndTheThresholdsRange)
    {
        const struct
        {
            const char *keyword;
            const char *given;
            const char *text; ///< written back; nullptr: refused with `refusal`
            const char *refusal;
        } cases[] = {
            { "social_distances", "1,2,2,4,4,2,2", "1,2,2,4,4,2,2", "" },
            { "social_distances", "0,0.3,2.5,7,0,1e6,1.50", "0,0.3,2.5,7,0,1e+06,1.5", "" },
            { "social_distances", "1,3,3,3,3,3,3", "1,3,3,3,3,3,3", "" },
            { "social_distances", "1,2,2,4,4,2", nullptr,
                "\"1,2,2,4,4,2\" is not seven social distances E,D12,D13,D14,D23,D24,D34, each a "
                "number 0..1000000, such as 1,2,2,4,4,2,2" },
            { "social_distances", "1,2,2,4,4,2,2,2", nullptr, "\"1,2,2,4,4,2,2,2\" is not seven" },
            { "social_distances", "1,2,2,-4,4,2,2", nullptr, "\"1,2,2,-4,4,2,2\" is not seven" },
            { "social_distances", "1,2,2,4,4,2,1000001", nullptr, "\"1,2,2,4,4,2,1000001\" is" },
            { "social_distances", "1,2,2,inf,4,2,2", nullptr, "\"1,2,2,inf,4,2,2\" is not" },
            { "impact_rings", "1", "1", "" },
            { "impact_rings", "999", "999", "" },
            { "support_rings", "30", "30", "" },
            { "impact_rings", "0", nullptr,
                "\"0\" is not a number of rings: a whole number 1..999" },
            { "support_rings", "1000", nullptr, "\"1000\" is not a number of rings" },
            { "support_rings", "2.0", nullptr, "\"2.0\" is not a number of rings" },
            { "threshold", "1000000000", "1e+09", "" },
            { "threshold", "1e308", nullptr,
                "\"1e308\" is not a threshold: a number 0..1000000000 such as 0.25, or one of "
                "0.1, 0.3, 0.5, 0.7, 1.0, 2.0" },
            { "threshold", "1000000000.5", nullptr, "\"1000000000.5\" is not a threshold" },
        };
        for (const auto &c : cases) {
            const OptionInfo &info = Option(c.keyword);
            OptionSelection selection;
            const auto problem = TrySetOption(selection, info, c.given);
            if (!c.text) {
                ASSERT_TRUE(problem) << c.keyword << " " << c.given;
                EXPECT_EQ(problem->rfind(c.refusal, 0), 0u) << *problem;
                EXPECT_EQ(selection, OptionSelection {}) << c.given << ": nothing set";
                continue;
            }
            ASSERT_FALSE(problem) << c.keyword << " " << c.given << ": " << *problem;
            EXPECT_EQ(OptionText(selection, info), c.text) << c.given;
            EXPECT_EQ(info.field.read(ToRunOptions(selection)), selection[info]) << c.given;
        }
        // The defaults are the model's.
        const RunOptions defaults = ToRunOptions(OptionSelection {});
        EXPECT_EQ(defaults.SocialDistances, DefaultSocialDistances);
        EXPECT_EQ(defaults.ImpactRings, 15);
        EXPECT_EQ(defaults.SupportRings, 17);
        OptionSelection set;
        testing::Set(set, "social_distances", "1,3,3,3,3,3,3");
        testing::Set(set, "impact_rings", "5");
        EXPECT_EQ(ToRunOptions(set).SocialDistances, (SocialDistances { 1, 3, 3, 3, 3, 3, 3 }));
        EXPECT_EQ(ToRunOptions(set).ImpactRings, 5);
        EXPECT_EQ(WorldBeyondWindow(set),
            (std::vector<std::pair<std::string_view, std::string>> {
                { "social_distances", "1,3,3,3,3,3,3" }, { "impact_rings", "5" } }));
    }

    /// A world narrower than the widest rings is blamed on the rings, naming both; each option
    /// beyond the window brings its columns alone, the world's three together.
    TEST(ProblemOf, AWorldTooNarrowForTheRingsAndTheColumnsEachOptionBrings)
    {
        const struct
        {
            const char *impact;
            const char *support;
            const char *size;
            const char *blamed; ///< nullptr: no problem
            const char *message;
        } cases[] = {
            { "17", "17", "35", nullptr, "" },
            { "20", "17", "41", nullptr, "" },
            { "18", "17", "36", "impact_rings",
                "a world of 36 cells a side is too small for 18 rings: they need a side of at "
                "least 37" },
            { "18", "18", "36", "impact_rings", "a world of 36 cells a side is too small" },
            { "5", "40", "80", "support_rings",
                "a world of 80 cells a side is too small for 40 rings: they need a side of at "
                "least 81" },
        };
        for (const auto &c : cases) {
            OptionSelection selection;
            testing::Set(selection, "impact_rings", c.impact);
            testing::Set(selection, "support_rings", c.support);
            testing::Set(selection, "size", c.size);
            testing::Set(selection, "agents", "100");
            const auto problem = ProblemOf(selection);
            if (!c.blamed) {
                EXPECT_FALSE(problem) << problem->message;
                continue;
            }
            ASSERT_TRUE(problem) << c.impact << " " << c.support << " " << c.size;
            EXPECT_EQ(problem->option, &Option(c.blamed));
            EXPECT_EQ(problem->message.rfind(c.message, 0), 0u) << problem->message;
        }
        const auto keywords = [](const WorldColumns &columns) {
            std::vector<std::string_view> names;
            for (const OptionInfo &info : Options())
                if (columns.Has(info))
                    names.push_back(info.keyword);
            return names;
        };
        OptionSelection selection;
        EXPECT_FALSE(WorldColumns::Of(selection).Any());
        testing::Set(selection, "support_rings", "5");
        EXPECT_EQ(keywords(WorldColumns::Of(selection)),
            (std::vector<std::string_view> { "support_rings" }));
        testing::Set(selection, "agents", "100");
        EXPECT_EQ(keywords(WorldColumns::Of(selection)),
            (std::vector<std::string_view> { "size", "agents", "shares", "support_rings" }));
        EXPECT_EQ(WorldColumns::FromBits(WorldColumns::Of(selection).Bits()),
            WorldColumns::Of(selection));
        EXPECT_EQ(keywords(WorldColumns(true)),
            (std::vector<std::string_view> {
                "size", "agents", "shares", "social_distances", "impact_rings", "support_rings" }));
    }

    TEST(AsPlayed, AStartSetsTheWorldsSizeAndPopulation)
    {
        auto start = std::make_shared<Start>();
        start->size = 40;
        start->kinds.assign(40 * 40, 0);
        start->kinds[0] = 1;
        start->kinds[1] = 2;
        OptionSelection selection;
        testing::Set(selection, "shares", "40,30,20,10");
        const OptionSelection played = AsPlayed(selection, start);
        EXPECT_EQ(Text(played, "size"), "40");
        EXPECT_EQ(Text(played, "agents"), "2");
        EXPECT_EQ(Text(played, "shares"), "40,30,20,10");
        EXPECT_EQ(AsPlayed(selection, nullptr), selection);
        const RunOptions options = ToRunOptions(selection, start);
        EXPECT_EQ(options.Shape.Size, 40);
        EXPECT_EQ(options.start, start);
    }

    /// What --help, the tables' descriptions and the documentation say of each option: its
    /// items and default, or its range and default, from the rows' numbers.
    TEST(Description, RangesAndDefaultsComeFromTheRows)
    {
        EXPECT_EQ(Description(Option("size")), "side of the torus in cells, 35..2000 (default 55)");
        EXPECT_EQ(Description(Option("agents")), "population, 1..N^2 - 1 (default 2500)");
        EXPECT_EQ(Description(Option("shares")),
            "the kinds' shares of the kind draw in whole percent, P1,P2,P3,P4 summing to 100; a "
            "list separates them with / (default 49,22,20,9)");
        EXPECT_EQ(Description(Option("rounds")), "round limit of each phase");
        EXPECT_EQ(FlagHelp(Option("rounds")),
            "round limit of each phase: 50, 100, 150, 500 or any whole number 1..1000000 "
            "(default 100)");
        EXPECT_EQ(FlagHelp(Option("mode")),
            "play mode: \"move change\", move, change (default \"move change\")");
        EXPECT_EQ(FlagHelp(Option("size")), Description(Option("size")));
        EXPECT_EQ(ReadOption(Option("shares"), "1,2").problem,
            "\"1,2\" is not four shares P1,P2,P3,P4 in whole percent summing to 100, such as "
            "49,22,20,9");
    }

} // namespace
} // namespace korvane
