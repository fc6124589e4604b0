#include "batch/progress_bar.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace korvane::batch {
namespace {

    TEST(ProgressLine, BarCountsRoundTimeAndEstimate)
    {
        const struct
        {
            std::size_t done, total;
            std::int32_t round;
            double elapsed;
            std::string line;
        } cases[] = {
            { 0, 10, 3, 4.6,
                "[..............................] 0/10 runs  round 3  0:05 elapsed  " },
            { 5, 10, 17, 65,
                "[###############...............] 5/10 runs  round 17  1:05 elapsed  ~1:05 left" },
            { 1, 3, 50, 1800,
                "[##########....................] 1/3 runs  round 50  30:00 elapsed  ~1:00:00 "
                "left" },
            { 4, 4, 100, 3725,
                "[##############################] 4/4 runs  round 100  1:02:05 elapsed  ~0:00 "
                "left" },
        };
        for (const auto &c : cases)
            EXPECT_EQ(ProgressLine(c.done, c.total, c.round, c.elapsed), c.line);
    }

    TEST(RoundsProgressLine, BarCountsTheRoundsOfAllPhasesAndEstimatesAtMost)
    {
        const struct
        {
            std::int32_t played, most;
            double elapsed;
            std::string line;
        } cases[] = {
            { 0, 200, 2.2, "[..............................] round 0 of 200  0:02 elapsed  " },
            { 50, 200, 30,
                "[#######.......................] round 50 of 200  0:30 elapsed  ~1:30 left at "
                "most" },
            { 199, 200, 3600,
                "[#############################.] round 199 of 200  1:00:00 elapsed  ~0:18 left "
                "at most" },
        };
        for (const auto &c : cases)
            EXPECT_EQ(RoundsProgressLine(c.played, c.most, c.elapsed), c.line);
    }

    TEST(ProgressBar, RedrawsOneLineInPlaceAndErasesIt)
    {
        char *text = nullptr;
        std::size_t size = 0;
        std::FILE *out = ::open_memstream(&text, &size);
        ASSERT_NE(out, nullptr);
        {
            ProgressBar bar(out, 2);
            bar.Show(1, 7);
            bar.Show(2, 9);
            bar.Clear();
        }
        std::fclose(out);
        const std::string written(text, size);
        std::free(text);
        const std::string erase = "\r\033[K";
        ASSERT_EQ(
            written.rfind(erase + "[###############...............] 1/2 runs  round 7  0:00", 0),
            0u)
            << written;
        EXPECT_NE(written.find(erase + "[##############################] 2/2 runs  round 9  "),
            std::string::npos);
        EXPECT_TRUE(written.ends_with(" left" + erase)) << written;
        EXPECT_EQ(written.find('\n'), std::string::npos);

        text = nullptr;
        out = ::open_memstream(&text, &size);
        ASSERT_NE(out, nullptr);
        {
            ProgressBar rounds(out, 100, Counting::Rounds);
            rounds.Show(10, 7);
        }
        std::fclose(out);
        const std::string roundsWritten(text, size);
        std::free(text);
        EXPECT_EQ(
            roundsWritten.rfind(erase + "[###...........................] round 10 of 100  ", 0),
            0u)
            << roundsWritten;

        ProgressBar off(nullptr, 2); // a bar with nowhere to draw draws nothing
        off.Show(1, 1);
        off.Clear();
    }

} // namespace
} // namespace korvane::batch
