#include "model/random.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    TEST(UniformRandom, TakesTheUpperHalfOfTheProductAfterAdvancing)
    {
        RandomSource random;
        random.seed = 0;
        // seed 0 -> 1: 1 * 2500 >> 32 = 0; 1 -> 134775814: 134775814 * 2500 >> 32 = 78.
        EXPECT_EQ(UniformRandom(random, 2500), 0);
        EXPECT_EQ(random.seed, 1u);
        EXPECT_EQ(UniformRandom(random, 2500), 78);
        EXPECT_EQ(random.seed, 134775814u);
        random.seed = 0xFFFFFFFFu; // wraps modulo 2^32
        UniformRandom(random, 7);
        EXPECT_EQ(random.seed, 0xFFFFFFFFu * 134775813u + 1u);
        EXPECT_EQ(random.draws, 3u);
    }

    TEST(UniformRandom, StaysInRange)
    {
        RandomSource random;
        for (std::int32_t n : { 1, 2, 3, 55, 100, 2500, 2147483647 }) {
            for (int i = 0; i < 1000; ++i) {
                const auto r = UniformRandom(random, n);
                ASSERT_GE(r, 0);
                ASSERT_LT(r, n);
            }
        }
    }

    TEST(Reseed, UsesTheFixedSeedWhenThereIsOne)
    {
        RandomSource random;
        random.fixedSeed = 12345;
        random.seed = 7;
        Reseed(random);
        EXPECT_EQ(random.seed, 12345u);
    }

} // namespace
} // namespace korvane
