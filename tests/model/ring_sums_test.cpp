#include "model/init.hpp"
#include "model/ring_sums.hpp"

#include <gtest/gtest.h>
#include <memory>

namespace korvane {
namespace {

    TEST(RingSums, CountsOfTheKindsGiveTheSumsOfPlacingEveryAgent)
    {
        // Random worlds (down to the smallest for their rings), tables, rings, shapes and
        // exponents, in columns and in tiles: the sums built from counts, agent by agent, and kept
        // up to date through random changes from either are the same.
        RandomSource random;
        random.seed = 77;
        for (int run = 0; run < 40; ++run) {
            RunOptions options;
            options.ImpactShape = static_cast<ImpactShape>(UniformRandom(random, 5));
            options.DistanceExponent = UniformRandom(random, 5);
            for (double &s : options.SocialDistances)
                s = static_cast<double>(UniformRandom(random, 41)) / 8;
            const std::int32_t radius =
                UniformRandom(random, 4) == 0 ? 1 : UniformRandom(random, 20) + 1;
            const std::int32_t size = SmallestSideFor(radius) + UniformRandom(random, 20);
            const WorldShape shape { size, size * size * (UniformRandom(random, 90) + 5) / 100,
                { 40, 25, 20, 15 } };
            auto world = std::make_unique<World>();
            RandomSource placing;
            placing.fixedSeed = static_cast<std::uint32_t>(run);
            DefaultValues(*world, placing, 0.5, shape, options.SocialDistances);
            RingTerms terms;
            terms.Build(*world, options, radius);
            const CellIndices cells(size, run % 2 == 0 ? 0 : 16);
            RingSums counted;
            ASSERT_TRUE(counted.Build(*world, terms, cells, [] { return true; }));
            RingSums placed;
            ASSERT_TRUE(placed.Build(
                *world, terms, cells, [] { return true; }, false));
            for (std::int32_t x = 1; x <= size; ++x)
                for (std::int32_t y = 1; y <= size; ++y)
                    ASSERT_EQ(counted[cells.IndexOf({ x, y })], placed[cells.IndexOf({ x, y })])
                        << "run " << run << " size " << size << " radius " << radius;
            for (int i = 0; i < 50; ++i) {
                const CellPos cell { UniformRandom(random, size) + 1,
                    UniformRandom(random, size) + 1 };
                const std::int32_t before = KindAt(*world, cell.x, cell.y);
                const std::int32_t after = UniformRandom(random, KindCount + 1);
                CellAt(*world, cell).kind = after;
                counted.AddChange(cell, before, after, i % 2 == 0);
            }
            RingSums rebuilt;
            ASSERT_TRUE(rebuilt.Build(
                *world, terms, cells, [] { return true; }, false));
            for (std::int32_t x = 1; x <= size; ++x)
                for (std::int32_t y = 1; y <= size; ++y)
                    ASSERT_EQ(counted[cells.IndexOf({ x, y })], rebuilt[cells.IndexOf({ x, y })])
                        << "run " << run;
        }
    }

    TEST(RingSums, ABuildStoppedByGoOnSaysSo)
    {
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = 1;
        DefaultValues(*world, random, 0.5);
        RingTerms terms;
        terms.Build(*world, RunOptions {}, 15);
        for (const bool byCounts : { true, false }) {
            int asked = 0;
            RingSums sums;
            EXPECT_FALSE(sums.Build(
                *world, terms, CellIndices(GridSize), [&] { return ++asked < 3; }, byCounts));
            EXPECT_EQ(asked, 3);
        }
    }

} // namespace
} // namespace korvane
