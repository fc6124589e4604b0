#include "tests/support/worlds.hpp"

#include <gtest/gtest.h>
#include <numeric>

namespace korvane {
namespace {

    /// One fixed run per play mode. The hashes change only when the model's behaviour does; a
    /// change here must be deliberate and explained.
    struct Golden
    {
        const char *name;
        OptionSelection selection;
        std::uint32_t seed;
        std::uint64_t gridHash;
        std::uint64_t logHash;

        friend void PrintTo(const Golden &g, std::ostream *os) { *os << g.name; }
    };

    OptionSelection Options(std::int32_t mode, std::int32_t search)
    {
        OptionSelection s;
        testing::Choose(s, "rounds", 0); // 50
        testing::Choose(s, "mode", mode);
        testing::Choose(s, "search", search);
        return s;
    }

    class GoldenRun : public ::testing::TestWithParam<Golden>
    {
    };

    TEST_P(GoldenRun, FinalGridAndLogAreUnchanged)
    {
        const Golden &g = GetParam();
        const auto outcome = testing::PlayRun(g.selection, g.seed, EvaluationPath::Fast);
        const std::string log = std::accumulate(outcome.log.begin(), outcome.log.end(),
            std::string(),
            [](std::string all, const std::string &line) { return std::move(all) + line + "\n"; });
        EXPECT_EQ(testing::Fnv1a(outcome.grid), g.gridHash)
            << std::hex << testing::Fnv1a(outcome.grid);
        EXPECT_EQ(testing::Fnv1a(log), g.logHash) << std::hex << testing::Fnv1a(log) << "\n" << log;
    }

    INSTANTIATE_TEST_SUITE_P(PlayModes, GoldenRun,
        ::testing::Values(
            Golden { "MoveChange", Options(0, 0), 2024, 0x90178339e0bf3e79, 0x9996b78b908ce228 },
            Golden { "Move", Options(1, 2), 7, 0x45f9b64a8ae12750, 0x02d1489b17ed6f31 },
            Golden { "Change", Options(2, 2), 42, 0x11b38747754ca27f, 0xd667170d7bd291b3 }),
        [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace korvane
