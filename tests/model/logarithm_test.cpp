// The model's logarithm against MPFR's (where the library is there), and its bits as a constant
// that every platform's build must give: the x87, the software type, aarch64.

#include "model/logarithm.hpp"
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

    /// An Extended as two doubles whose sum it is exactly (its 64 bits are 53 + at most 11).
    struct Split
    {
        double high = 0;
        double low = 0;
    };

    Split SplitOf(const Extended &x)
    {
        const ExtendedPrecisionScope precision;
        const auto high = static_cast<double>(x);
        return { high, static_cast<double>(x - Extended { high }) };
    }

    /// The arguments checked: every n up to 2^17; around each power of two, and around each
    /// boundary √2 · 2^e where the reduction changes e; 2^62; and random n of every length.
    std::vector<std::uint64_t> Arguments()
    {
        std::vector<std::uint64_t> n;
        for (std::uint64_t v = 1; v <= 1u << 17; ++v)
            n.push_back(v);
        for (int e = 17; e <= 62; ++e) {
            const std::uint64_t power = std::uint64_t { 1 } << e;
            const auto boundary =
                static_cast<std::uint64_t>(std::sqrt(2.0) * static_cast<double>(power));
            for (std::uint64_t d = 0; d < 8; ++d) {
                n.push_back(power - d);
                if (e < 62) {
                    n.push_back(power + d);
                    n.push_back(boundary - d);
                    n.push_back(boundary + d);
                }
            }
        }
        std::mt19937_64 random(20240611);
        for (int i = 0; i < 100'000; ++i) {
            const int length = 1 + static_cast<int>(random() % 62);
            const std::uint64_t top = std::uint64_t { 1 } << (length - 1);
            n.push_back(top | (random() & (top - 1)));
        }
        return n;
    }

    TEST(NaturalLog, OfOneIsZero) { EXPECT_EQ(NaturalLog(1), Extended { 0 }); }

    TEST(NaturalLog, SameBitsOnEveryPlatform)
    {
        // Changes only with the algorithm: the x87 and the software type, on every platform,
        // must give this.
        std::string bits;
        char buffer[40];
        for (const std::uint64_t n : Arguments()) {
            const Split s = SplitOf(NaturalLog(n));
            std::snprintf(buffer, sizeof buffer, "%016llx%016llx ",
                static_cast<unsigned long long>(testing::Bits(s.high)),
                static_cast<unsigned long long>(testing::Bits(s.low)));
            bits += buffer;
        }
        EXPECT_EQ(testing::Fnv1a(bits), 0x89c27bd29784d5f3ull) << std::hex << testing::Fnv1a(bits);
    }

#if KORVANE_HAVE_MPFR
    TEST(NaturalLog, WithinOneUnitOfTheExactValue)
    {
        mpfr_t exact, ours, error;
        mpfr_inits2(256, exact, ours, error, static_cast<mpfr_ptr>(nullptr));
        double worst = 0;
        std::uint64_t worstAt = 0;
        std::size_t rounded = 0; // results that are the nearest 64-bit value
        const auto arguments = Arguments();
        for (const std::uint64_t n : arguments) {
            mpfr_set_uj(exact, n, MPFR_RNDN);
            mpfr_log(exact, exact, MPFR_RNDN);
            const Split s = SplitOf(NaturalLog(n));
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
