// The software extended type against the hardware (x87, where the build has it) and against
// MPFR at 64 bits (where the library is there): every
// operation on random operands over the model's ranges and far beyond, and the hard cases of
// rounding named one by one. Any difference fails with the operands printed.

#include "model/numeric.hpp"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef KORVANE_HAVE_MPFR
#define KORVANE_HAVE_MPFR 0
#endif
#if KORVANE_HAVE_MPFR
#include <cstdint> // mpfr_set_uj_2exp and mpfr_get_uj need intmax_t declared first
#include <mpfr.h>
#endif

namespace korvane {
namespace {

    using Soft = SoftExtended;

    /// A value as its exact parts, for comparing implementations without any rounding.
    struct Parts
    {
        bool negative = false;
        std::uint64_t significand = 0;
        std::int32_t exponent = 0;

        friend bool operator==(const Parts &a, const Parts &b)
        {
            if (a.significand == 0 || b.significand == 0)
                return a.significand == b.significand && a.negative == b.negative;
            return a.negative == b.negative && a.significand == b.significand
                && a.exponent == b.exponent;
        }
    };

    std::string Show(const Parts &p)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%c0x%016llx*2^%d", p.negative ? '-' : '+',
            static_cast<unsigned long long>(p.significand), p.exponent);
        return buffer;
    }

    Parts PartsOf(const Soft &x) { return { x.IsNegative(), x.Significand(), x.Exponent() }; }
    Soft SoftOf(const Parts &p) { return Soft::FromParts(p.negative, p.significand, p.exponent); }

    std::uint64_t BitsOf(double d) { return std::bit_cast<std::uint64_t>(d); }

    /// The operations compared, each on one or two operands.
    enum class Op { Add, Subtract, Multiply, Divide, Sqrt, Trunc, Ceil, Count };
    constexpr std::array OpNames { "+", "-", "*", "/", "sqrt", "trunc", "ceil" };

    /// What one implementation gives for an operation: the exact result, and that result
    /// stored as a double.
    struct Outcome
    {
        Parts value;
        std::uint64_t asDouble = 0;
        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    template <class X> X Apply(Op op, const X &a, const X &b)
    {
        switch (op) {
        case Op::Add:
            return a + b;
        case Op::Subtract:
            return a - b;
        case Op::Multiply:
            return a * b;
        case Op::Divide:
            return a / b;
        case Op::Sqrt:
            return Sqrt(Abs(a));
        case Op::Trunc:
            return Trunc(a);
        case Op::Ceil:
            return Ceil(a);
        case Op::Count:
            break;
        }
        return a;
    }

    Outcome SoftOutcome(Op op, const Parts &a, const Parts &b)
    {
        const Soft r = Apply(op, SoftOf(a), SoftOf(b));
        return { PartsOf(r), BitsOf(static_cast<double>(r)) };
    }

#if KORVANE_HAVE_HARDWARE_EXTENDED
    using Hard = HardwareExtended;

    Hard HardOf(const Parts &p)
    {
        const Hard magnitude = std::ldexp(static_cast<Hard>(p.significand), p.exponent);
        return p.negative ? -magnitude : magnitude;
    }

    Parts PartsOf(Hard x)
    {
        Parts p;
        p.negative = std::signbit(x);
        if (x == 0)
            return p;
        int e = 0;
        const Hard m = std::frexp(std::fabs(x), &e); // [0.5, 1)
        p.significand = static_cast<std::uint64_t>(std::ldexp(m, 64));
        p.exponent = e - 64;
        return p;
    }

    Outcome HardOutcome(Op op, const Parts &a, const Parts &b)
    {
        const ExtendedPrecisionScope precision;
        const Hard r = Apply(op, HardOf(a), HardOf(b));
        return { PartsOf(r), BitsOf(static_cast<double>(r)) };
    }
#endif

#if KORVANE_HAVE_MPFR
    /// The same operation in MPFR at 64 bits, rounding to nearest: exact results, and MPFR's
    /// own correctly rounded conversion to double.
    class Mpfr
    {
    public:
        Mpfr() { mpfr_init2(value_, 64); }
        explicit Mpfr(const Parts &p)
            : Mpfr()
        {
            mpfr_set_ui_2exp(value_, 0, 0, MPFR_RNDN);
            if (p.significand != 0)
                mpfr_set_uj_2exp(value_, p.significand, p.exponent, MPFR_RNDN);
            if (p.negative)
                mpfr_neg(value_, value_, MPFR_RNDN);
        }
        ~Mpfr() { mpfr_clear(value_); }
        Mpfr(const Mpfr &) = delete;
        Mpfr &operator=(const Mpfr &) = delete;
        mpfr_ptr get() { return value_; }

    private:
        mpfr_t value_;
    };

    Parts PartsOf(Mpfr &x)
    {
        Parts p;
        p.negative = mpfr_signbit(x.get()) != 0;
        if (mpfr_zero_p(x.get()))
            return p;
        Mpfr scaled;
        const mpfr_exp_t e = mpfr_get_exp(x.get()); // x = m * 2^e, m in [0.5, 1)
        mpfr_abs(scaled.get(), x.get(), MPFR_RNDN);
        mpfr_mul_2si(scaled.get(), scaled.get(), 64 - e, MPFR_RNDN);
        p.significand = mpfr_get_uj(scaled.get(), MPFR_RNDN);
        p.exponent = static_cast<std::int32_t>(e - 64);
        return p;
    }

    Outcome MpfrOutcome(Op op, const Parts &a, const Parts &b)
    {
        Mpfr x(a);
        Mpfr y(b);
        Mpfr r;
        switch (op) {
        case Op::Add:
            mpfr_add(r.get(), x.get(), y.get(), MPFR_RNDN);
            break;
        case Op::Subtract:
            mpfr_sub(r.get(), x.get(), y.get(), MPFR_RNDN);
            break;
        case Op::Multiply:
            mpfr_mul(r.get(), x.get(), y.get(), MPFR_RNDN);
            break;
        case Op::Divide:
            mpfr_div(r.get(), x.get(), y.get(), MPFR_RNDN);
            break;
        case Op::Sqrt:
            mpfr_abs(x.get(), x.get(), MPFR_RNDN);
            mpfr_sqrt(r.get(), x.get(), MPFR_RNDN);
            break;
        case Op::Trunc:
            mpfr_trunc(r.get(), x.get());
            break;
        case Op::Ceil:
            mpfr_ceil(r.get(), x.get());
            break;
        case Op::Count:
            break;
        }
        return { PartsOf(r), BitsOf(mpfr_get_d(r.get(), MPFR_RNDN)) };
    }
#endif

    /// Records the first differences and counts them all.
    struct Differences
    {
        std::size_t count = 0;
        std::ostringstream shown;

        void Check(const char *against, Op op, const Parts &a, const Parts &b, const Outcome &soft,
            const Outcome &reference)
        {
            if (soft == reference)
                return;
            if (++count <= 10) {
                shown << against << ": " << Show(a) << ' ' << OpNames[static_cast<std::size_t>(op)]
                      << ' ' << Show(b) << " = " << Show(reference.value) << " (double " << std::hex
                      << reference.asDouble << "), software " << Show(soft.value) << " (double "
                      << soft.asDouble << std::dec << ")\n";
            }
        }
    };

    /// Whether this build has an implementation to compare with (aarch64 has neither; there the
    /// runs' outputs are compared with the x86-64 build's instead).
    constexpr bool HaveReference = KORVANE_HAVE_HARDWARE_EXTENDED || KORVANE_HAVE_MPFR;

    void Compare(
        [[maybe_unused]] Differences &diff, Op op, const Parts &a, const Parts &b, bool withMpfr)
    {
        if (op == Op::Divide && b.significand == 0)
            return;
        [[maybe_unused]] const Outcome soft = SoftOutcome(op, a, b);
#if KORVANE_HAVE_HARDWARE_EXTENDED
        diff.Check("x87", op, a, b, soft, HardOutcome(op, a, b));
#endif
#if KORVANE_HAVE_MPFR
        if (withMpfr)
            diff.Check("mpfr", op, a, b, soft, MpfrOutcome(op, a, b));
#else
        (void)withMpfr;
#endif
    }

    void CompareAll(Differences &diff, const Parts &a, const Parts &b, bool withMpfr)
    {
        for (int op = 0; op < static_cast<int>(Op::Count); ++op)
            Compare(diff, static_cast<Op>(op), a, b, withMpfr);
    }

    /// Random operands of several kinds: full 64-bit significands, doubles, integers, pairs of
    /// close magnitude (cancellation), over exponents from the model's (terms and sums of
    /// magnitude 2^-20..2^12) out to double's limits and beyond.
    class Operands
    {
    public:
        explicit Operands(std::uint64_t seed)
            : random_(seed)
        {
        }

        std::pair<Parts, Parts> Next()
        {
            Parts a = Value();
            Parts b = Value();
            switch (Pick(4)) {
            case 0: // close magnitudes: the same or a neighbouring binade
                b.exponent = a.exponent + static_cast<std::int32_t>(Pick(3)) - 1;
                if (Pick(2) == 0)
                    b.significand = a.significand ^ (random_() >> Pick(64));
                b.significand |= std::uint64_t { 1 } << 63;
                break;
            case 1: // a gap straddling the 64 bits of the larger operand
                b.exponent = a.exponent - 60 + static_cast<std::int32_t>(Pick(10));
                break;
            default:
                break;
            }
            return { a, b };
        }

    private:
        std::uint64_t Pick(std::uint64_t n) { return random_() % n; }

        Parts Value()
        {
            Parts p;
            p.negative = Pick(2) == 0;
            switch (Pick(4)) {
            case 0: // a double
                p.significand =
                    (random_() | (std::uint64_t { 1 } << 63)) & ~std::uint64_t { 0x7ff };
                break;
            case 1: // a small integer
                p.significand = (Pick(1000) + 1) << 53;
                break;
            default: // a full 64-bit significand
                p.significand = random_() | (std::uint64_t { 1 } << 63);
                break;
            }
            switch (Pick(3)) {
            case 0: // the model's magnitudes
                p.exponent = static_cast<std::int32_t>(Pick(33)) - 20 - 63;
                break;
            case 1: // around 1, where trunc and ceil matter
                p.exponent = static_cast<std::int32_t>(Pick(80)) - 63 - 10;
                break;
            default: // double's whole range and past it
                p.exponent = static_cast<std::int32_t>(Pick(2400)) - 1200 - 63;
                break;
            }
            return p;
        }

        std::mt19937_64 random_;
    };

    TEST(SoftExtended, MatchesOnMillionsOfRandomOperands)
    {
        if (!HaveReference)
            GTEST_SKIP() << "no x87 and no MPFR in this build to compare with";
        constexpr std::size_t Pairs = 400000; // seven operations each
        Operands operands(20261216);
        Differences diff;
        for (std::size_t i = 0; i < Pairs; ++i) {
            const auto [a, b] = operands.Next();
            CompareAll(diff, a, b, i % 4 == 0);
        }
        EXPECT_EQ(diff.count, 0u) << diff.shown.str();
    }

    Parts P(bool negative, std::uint64_t significand, std::int32_t exponent)
    {
        return { negative, significand, exponent };
    }

    constexpr std::uint64_t Top = std::uint64_t { 1 } << 63;
    constexpr std::uint64_t AllOnes = ~std::uint64_t { 0 };

    struct HardCase
    {
        const char *name;
        Parts a;
        Parts b;
    };

    TEST(SoftExtended, MatchesOnTheHardCasesOfRounding)
    {
        if (!HaveReference)
            GTEST_SKIP() << "no x87 and no MPFR in this build to compare with";
        const std::vector<HardCase> cases {
            // a + b exactly halfway between two 64-bit values: to even, both ways.
            { "halfway, even below", P(false, Top + 2, 0), P(false, 1, -1) },
            { "halfway, odd below", P(false, Top + 3, 0), P(false, 1, -1) },
            { "just above halfway", P(false, Top + 2, 0), P(false, Top + 1, -64) },
            { "just below halfway", P(false, Top + 2, 0), P(false, AllOnes, -65) },
            { "halfway in a subtraction", P(false, Top + 2, 1), P(false, 1, -1) },
            // 1 + 2^-53 (exact in 64 bits) is a tie for double; with 2^-65 more the exact sum is
            // above the tie, but rounding to 64 bits first drops it: 1 then, not 1 + 2^-52.
            { "double rounding, tie after 64 bits", P(false, Top + (1 << 10), -63),
                P(false, Top, -65 - 63) },
            { "double rounding, carries to a tie", P(false, Top + (1 << 10) - 1, -63),
                P(false, AllOnes, -64 - 63) },
            // Cancellation.
            { "cancellation to one bit", P(false, Top + 1, 0), P(false, Top, 0) },
            { "cancellation across a binade", P(false, Top, 1), P(false, AllOnes, 0) },
            { "exact cancellation", P(true, Top + 12345, -40), P(true, Top + 12345, -40) },
            // Across binades: a carry out of the top bit, in a sum and a product.
            { "sum carries into a new binade", P(false, AllOnes, 0), P(false, 1, 0) },
            { "product carries into a new binade", P(false, AllOnes, 0), P(false, AllOnes, 0) },
            { "quotient of all ones", P(false, AllOnes, 0), P(false, Top + 1, 0) },
            { "a far smaller addend is only sticky", P(false, Top, 0), P(true, Top, -300) },
            // Square roots (of |a|) of squares and non-squares, in odd and even binades.
            { "sqrt 2", P(false, Top, -62), P(false, Top, 0) },
            { "sqrt 3", P(false, 3ull << 62, -62), P(false, Top, 0) },
            { "sqrt 0.5", P(false, Top, -64), P(false, Top, 0) },
            { "sqrt of a square", P(false, 9ull << 60, -60), P(false, Top, 0) },
            { "sqrt just below a binade", P(false, AllOnes, 0), P(false, Top, 0) },
            // Values whose double is subnormal, or past double's range.
            { "subnormal double, halfway", P(false, Top + 1, -1100), P(false, Top, -1100) },
            { "smallest subnormal, half of it", P(false, Top, -1075 - 63), P(false, Top, -1300) },
            { "past double's range", P(false, AllOnes, 1000), P(false, AllOnes, 100) },
            // Signed zeros.
            { "minus zero plus minus zero", P(true, 0, 0), P(true, 0, 0) },
            { "trunc and ceil of a small negative", P(true, Top, -64), P(false, Top, 0) },
        };
        Differences diff;
        for (const HardCase &c : cases) {
            const std::size_t before = diff.count;
            CompareAll(diff, c.a, c.b, true);
            EXPECT_EQ(diff.count, before) << c.name;
        }
        EXPECT_EQ(diff.count, 0u) << diff.shown.str();
    }

    TEST(SoftExtended, ConvertsFromIntegersAndDoublesExactly)
    {
        std::mt19937_64 random(7);
        for (int i = 0; i < 100000; ++i) {
            const auto n = static_cast<std::int64_t>(random());
            const double d =
                std::bit_cast<double>(random() & 0x7fefffffffffffffu) * (i % 2 == 0 ? 1.0 : -1.0);
            EXPECT_EQ(static_cast<std::int64_t>(Soft(n)), n);
            EXPECT_EQ(BitsOf(static_cast<double>(Soft(d))), BitsOf(d));
#if KORVANE_HAVE_HARDWARE_EXTENDED
            ASSERT_EQ(PartsOf(Soft(n)), PartsOf(static_cast<Hard>(n))) << n;
            ASSERT_EQ(PartsOf(Soft(d)), PartsOf(static_cast<Hard>(d))) << d;
#endif
        }
    }

    TEST(SoftExtended, RoundsToIntegersTiesToEven)
    {
        const std::vector<std::pair<double, std::int64_t>> cases { { 0.5, 0 }, { 1.5, 2 },
            { 2.5, 2 }, { -2.5, -2 }, { -3.5, -4 }, { 2.4999999999999996, 2 }, { -0.7, -1 },
            { 1e15 + 0.5, 1000000000000000 } };
        for (const auto &[x, n] : cases) {
            EXPECT_EQ(RoundToInt64(Soft(x)), n) << x;
#if KORVANE_HAVE_HARDWARE_EXTENDED
            EXPECT_EQ(RoundToInt64(static_cast<Hard>(x)), n) << x;
            EXPECT_EQ(RoundToInt64(static_cast<Hard>(x)), std::llrint(static_cast<Hard>(x)));
#endif
        }
    }

    TEST(SoftExtended, ComparesLikeTheValuesItHolds)
    {
        const std::vector<Soft> ascending { Soft(-3.0), Soft(-1.0), Soft(-0.5), Soft(0.0),
            Soft(1e-300), Soft(0.5), Soft(1.0), Soft::FromParts(false, Top + 1, -63), Soft(1e300) };
        for (std::size_t i = 0; i < ascending.size(); ++i) {
            for (std::size_t j = 0; j < ascending.size(); ++j) {
                EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << ' ' << j;
                EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << ' ' << j;
            }
        }
        EXPECT_EQ(Soft(0.0), -Soft(0.0));
    }

} // namespace
} // namespace korvane
