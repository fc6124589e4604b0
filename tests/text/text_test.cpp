#include "text/bad_input.hpp"
#include "text/plain_number.hpp"
#include "text/quoted.hpp"
#include "text/seed_list.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace korvane {
namespace {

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

    TEST(PlainNumber, PlainDecimalsWithAnExponentAndNothingElse)
    {
        for (const auto &[text, value] : { std::pair { "0.25", 0.25 }, { ".5", 0.5 },
                 { "1e-3", 1e-3 }, { "3.", 3.0 }, { "1E+2", 100.0 }, { "0", 0.0 } })
            EXPECT_EQ(PlainNumber(text), value) << text;
        for (const char *bad : { "", "+1", "-1", " 1", "1 ", "1e", "e5", "1.2.3", "0x1p3", "nan",
                 "inf", "1e999", "1,5" })
            EXPECT_FALSE(PlainNumber(bad)) << bad;
    }

    /// The shortest text reads back as the value, for any double a text can give.
    TEST(ShortestText, ReadsBackAsTheSameValue)
    {
        std::uint64_t state = 20261217;
        for (int i = 0; i < 20000; ++i) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            // A normal double >= 0: any significand, an exponent of 1..0x7fe.
            const std::uint64_t exponent = 1 + (state >> 52) % 0x7fe;
            const std::uint64_t bits = (exponent << 52) | (state & 0xfffffffffffffu);
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            const std::string text = ShortestText(value);
            ASSERT_EQ(PlainNumber(text), value) << text;
        }
        EXPECT_EQ(ShortestText(0.25), "0.25");
        EXPECT_EQ(ShortestText(1e-7), "1e-07");
        EXPECT_EQ(ShortestText(0.30000000000000004), "0.30000000000000004");
    }

    TEST(Split, EveryPartBetweenTheSeparators)
    {
        EXPECT_EQ(Split("a,,b"), (std::vector<std::string_view> { "a", "", "b" }));
        EXPECT_EQ(Split(""), (std::vector<std::string_view> { "" }));
        EXPECT_EQ(Split("1,2/3,4", '/'), (std::vector<std::string_view> { "1,2", "3,4" }));
    }

} // namespace
} // namespace korvane
