// The model's logarithm against MPFR's (where the library is there), and its bits as a constant
// that every platform's build must give: the x87, the software type, aarch64.

#include "model/logarithm.hpp"
#include "tests/model/platform_bits.hpp"
#include "tests/support/worlds.hpp"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#ifndef KORVANE_HAVE_MPFR
#define KORVANE_HAVE_MPFR 0
#endif
#if KORVANE_HAVE_MPFR
#include <cstdint> // mpfr_set_uj needs intmax_t declared first
#include <mpfr.h>
#endif

namespace korvane {
namespace {

    using testing::LogArguments;
    using testing::Split;
    using testing::SplitExtended;

    TEST(NaturalLog, OfOneIsZero) { EXPECT_EQ(NaturalLog(1), Extended { 0 }); }

    constexpr std::uint64_t NaturalLogHash = 0x676153dbb8c94d17ull;

    TEST(NaturalLog, SameBitsOnEveryPlatform)
    {
        // Changes only with the algorithm: the x87 and the software type, on every platform,
        // must give this.
        const std::uint64_t hash = testing::Fnv1a(testing::NaturalLogBits());
        EXPECT_EQ(hash, NaturalLogHash) << std::hex << hash;
    }

#if KORVANE_CAN_SET_DOUBLE_PRECISION
    TEST(NaturalLog, SameBitsWhenTheThreadStartsAtDoublePrecision)
    {
        const testing::DoublePrecision precision;
        EXPECT_EQ(testing::Fnv1a(testing::NaturalLogBits()), NaturalLogHash);
    }
#endif

#if KORVANE_HAVE_MPFR
    TEST(NaturalLog, WithinOneUnitOfTheExactValue)
    {
        mpfr_t exact, ours, error;
        mpfr_inits2(256, exact, ours, error, static_cast<mpfr_ptr>(nullptr));
        double worst = 0;
        std::uint64_t worstAt = 0;
        std::size_t rounded = 0; // results that are the nearest 64-bit value
        const auto arguments = LogArguments();
        for (const std::uint64_t n : arguments) {
            mpfr_set_uj(exact, n, MPFR_RNDN);
            mpfr_log(exact, exact, MPFR_RNDN);
            const SplitExtended s = Split(NaturalLog(n));
            mpfr_set_d(ours, s.high, MPFR_RNDN);
            mpfr_add_d(ours, ours, s.low, MPFR_RNDN); // exact at 256 bits
            // The error in units of the last of the 64 bits of the result.
            mpfr_sub(error, ours, exact, MPFR_RNDN);
            if (n > 1) {
                const long exponent = mpfr_get_exp(exact); // exact in [2^(exponent-1), 2^exponent)
                mpfr_mul_2si(error, error, 64 - exponent, MPFR_RNDN);
            }
            const double units = std::fabs(mpfr_get_d(error, MPFR_RNDN));
            if (units <= 0.5)
                ++rounded;
            if (units > worst) {
                worst = units;
                worstAt = n;
            }
        }
        mpfr_clears(exact, ours, error, static_cast<mpfr_ptr>(nullptr));
        RecordProperty("worst_units", std::to_string(worst));
        RecordProperty("nearest_share",
            std::to_string(static_cast<double>(rounded) / static_cast<double>(arguments.size())));
        std::printf("NaturalLog: worst %.4f units of the last bit (at %llu); %zu of %zu nearest\n",
            worst, static_cast<unsigned long long>(worstAt), rounded, arguments.size());
        EXPECT_LT(worst, 1.0) << "at " << worstAt;
    }
#endif

} // namespace
} // namespace korvane
