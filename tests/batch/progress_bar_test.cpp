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

        ProgressBar off(nullptr, 2); // a bar with nowhere to draw draws nothing
        off.Show(1, 1);
        off.Clear();
    }

} // namespace
} // namespace korvane::batch
