// The software extended type against the hardware (x87, where the build has it) and against
// MPFR at 64 bits (where the library is there): every
// operation on random operands over the model's ranges and far beyond, and the hard cases of
// rounding named one by one; then its addend (a double and its remainder, added in double
// arithmetic) on sums built to land on and around the points where rounding is hard, and on the
// model's own walks. Any difference fails with the operands printed.
//
// The addend's generated test draws KORVANE_ADDEND_SUMS sums (1000000 by default, a second or
// two) from the seed KORVANE_ADDEND_SEED; a longer run by hand:
//   KORVANE_ADDEND_SUMS=200000000 build/release/tests/model_tests
//   --gtest_filter='SoftExtendedAddend.*'

#include "model/extended_addend.hpp"
#include "model/impact.hpp"
#include "model/numeric.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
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
        explicit Mpfr(mpfr_prec_t precision) { mpfr_init2(value_, precision); }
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
            // Gaps around the 64 bits of the larger operand, below a power of two where the unit
            // halves: a quarter unit exactly (a tie, to even), just above it, just below it.
            { "gap 64, a tie", P(false, Top + 1, 0), P(false, Top, -64) },
            { "gap 64 below a power of two", P(false, Top, 0), P(true, Top + 1, -64) },
            { "gap 65 below a power of two, a tie", P(false, Top, 0), P(true, Top, -65) },
            { "gap 65 below a power of two, over a tie", P(false, Top, 0), P(true, Top + 1, -65) },
            { "gap 65 below another value", P(false, Top + 1, 0), P(true, AllOnes, -65) },
            { "gap 66 below a power of two", P(false, Top, 0), P(true, AllOnes, -66) },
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

    TEST(SoftExtended, MatchesAtEveryGapBetweenExponents)
    {
        if (!HaveReference)
            GTEST_SKIP() << "no x87 and no MPFR in this build to compare with";
        // Powers of two, their neighbours, all ones, and bits right at a halfway point: the
        // addition splits the smaller operand at the gap, and a gap of 63 to 66 is where its bits
        // leave the two words.
        const std::array<std::uint64_t, 8> significands { Top, Top + 1, Top + 2, Top | (Top >> 1),
            AllOnes, AllOnes - 1, 0xd555555555555555u, Top + 0x400 };
        Differences diff;
        for (std::int32_t gap = 0; gap <= 130; ++gap) {
            for (const std::uint64_t x : significands) {
                for (const std::uint64_t y : significands) {
                    for (const bool negative : { false, true }) {
                        const Parts large = P(false, x, 0);
                        const Parts small = P(negative, y, -gap);
                        for (const Op op : { Op::Add, Op::Subtract }) {
                            Compare(diff, op, large, small, true);
                            Compare(diff, op, small, large, true);
                        }
                    }
                }
            }
        }
        EXPECT_EQ(diff.count, 0u) << diff.shown.str();
    }

    TEST(SoftExtended, MultipliesInHalvesAsIn128Bits)
    {
        std::mt19937_64 random(11);
        const std::array<std::uint64_t, 6> edges { 0, 1, 0xffffffff, 0x100000000u, Top, AllOnes };
        const auto check = [](std::uint64_t a, std::uint64_t b) {
            std::uint64_t high = 0;
            std::uint64_t low = 0;
            detail::MultiplyHalves(a, b, high, low);
            const detail::UInt128 product = static_cast<detail::UInt128>(a) * b;
            ASSERT_EQ(high, static_cast<std::uint64_t>(product >> 64)) << a << " * " << b;
            ASSERT_EQ(low, static_cast<std::uint64_t>(product)) << a << " * " << b;
        };
        for (const std::uint64_t a : edges)
            for (const std::uint64_t b : edges)
                check(a, b);
        for (int i = 0; i < 100000; ++i)
            check(random(), random() >> (random() % 64));
    }

    __extension__ typedef __int128 Int128;

    /// value · 2^unit as parts, where the value has at most `bits` (up to 64) significant bits.
    std::optional<Parts> PartsOfInteger(Int128 value, std::int32_t unit, int bits)
    {
        Parts p;
        p.negative = value < 0;
        auto magnitude = static_cast<detail::UInt128>(p.negative ? -value : value);
        if (magnitude == 0)
            return p;
        while ((magnitude & 1) == 0) {
            magnitude >>= 1;
            ++unit;
        }
        if ((magnitude >> bits) != 0)
            return std::nullopt;
        const auto significand = static_cast<std::uint64_t>(magnitude);
        const int shift = std::countl_zero(significand);
        p.significand = significand << shift;
        p.exponent = unit - shift;
        return p;
    }

    /// The double that holds p exactly, if there is one.
    std::optional<double> DoubleOf(const Parts &p)
    {
        const Soft x = SoftOf(p);
        const double d = static_cast<double>(x);
        if (!std::isfinite(d) || !(Soft { d } == x))
            return std::nullopt;
        return d;
    }

    /// A double sum and a term for the addend.
    struct AddendCase
    {
        double sum = 0;
        Parts term;
    };

    /// Sums built around the points where rounding is hard. The exact sum is an integer V times
    /// a power of two: the 53 bits a double keeps (random, all ones so that rounding up carries
    /// into the next binade, or a power of two, below which the unit halves), the 11 bits below
    /// them that decide the rounding to double (halfway, a unit either side of it, zeros, ones),
    /// then g bits below the 64 that decide the rounding to 64 bits (halfway between 64-bit
    /// values, next to it, zeros, ones) or, for g < 0, fewer than 64 bits. V is then cut into a
    /// double and a 64-bit term: the term holding the top and the sum the rest (a walk's first
    /// terms), the sum holding the top and the term the rest (its later terms), either with
    /// the signs opposed, or a sum and term of opposite signs 1 to 10 bits larger than V
    /// (cancellation). Magnitudes: the model's sums and terms mostly, the edges of the addend's
    /// range, double's largest and its subnormals. And a share of loose pairs: a random sum and
    /// term up to 140 binades apart, zeros, signed zeros, exact cancellation.
    class HardSums
    {
    public:
        explicit HardSums(std::uint64_t seed)
            : random_(seed)
        {
        }

        AddendCase Next()
        {
            for (;;) {
                if (const std::optional<AddendCase> c = Pick(8) == 0 ? Loose() : Built())
                    return *c;
            }
        }

    private:
        std::uint64_t Pick(std::uint64_t n) { return random_() % n; }
        int Between(int low, int high)
        {
            return low + static_cast<int>(Pick(static_cast<std::uint64_t>(high - low + 1)));
        }

        std::uint64_t Pattern()
        {
            std::uint64_t kept = 0;
            switch (Pick(6)) {
            case 0:
                kept = (std::uint64_t { 1 } << 53) - 1;
                break;
            case 1:
                kept = std::uint64_t { 1 } << 52;
                break;
            default:
                kept = (random_() >> 11) | (std::uint64_t { 1 } << 52);
                break;
            }
            constexpr std::array<std::uint64_t, 6> Below { 0x400, 0x3ff, 0x401, 0, 0x7ff, 1 };
            const std::uint64_t below = Pick(7) == 0 ? random_() & 0x7ff : Below[Pick(6)];
            return (kept << 11) | below;
        }

        Int128 Tail(int g)
        {
            if (g <= 0)
                return 0;
            const Int128 mask = (Int128 { 1 } << g) - 1;
            const Int128 half = Int128 { 1 } << (g - 1);
            switch (Pick(7)) {
            case 0:
                return 0;
            case 1:
                return half;
            case 2:
                return half - 1;
            case 3:
                return (half + 1) & mask;
            case 4:
                return 1;
            case 5:
                return mask;
            default:
                return static_cast<Int128>(random_()) & mask;
            }
        }

        int Top()
        {
            switch (Pick(12)) {
            case 0:
                return Between(-1080, -1015); // double's subnormals and smallest normals
            case 1:
                return Between(1015, 1023); // double's largest
            case 2:
                return Pick(2) == 0 ? Between(-964, -956) : Between(955, 963); // the addend's edges
            case 3:
                return Between(-1000, 1000);
            default:
                return Between(-30, 14); // the model's sums and terms
            }
        }

        std::optional<AddendCase> Built()
        {
            const int kind = static_cast<int>(Pick(6));
            const int cancelled = Between(1, 10);
            int g = 0;
            if (kind == 5)
                g = -1 - cancelled - Between(0, 2);
            else
                g = Pick(4) == 0 ? Between(-10, 52) : Between(-2, 12);
            const std::uint64_t w = Pattern();
            const Int128 v =
                g >= 0 ? (static_cast<Int128>(w) << g) | Tail(g) : static_cast<Int128>(w >> -g);
            Int128 sum = 0; // in units of the exact sum's last bit
            switch (kind) {
            case 0:
            case 1: {
                const int p = Between(std::max(g, 0), 53);
                sum = v & ((Int128 { 1 } << p) - 1);
                if (kind == 1)
                    sum -= Int128 { 1 } << p;
                break;
            }
            case 2:
            case 3:
            case 4: {
                const int p = Between(g + 11, 64);
                sum = v - (v & ((Int128 { 1 } << p) - 1));
                if (kind == 4)
                    sum += Int128 { 1 } << p;
                break;
            }
            default: {
                const Int128 k =
                    static_cast<Int128>((random_() >> 11) | (std::uint64_t { 1 } << 52));
                sum = -(k << (11 + g + cancelled));
                break;
            }
            }
            const Int128 term = v - sum;
            const std::int32_t unit = Top() - (63 + g);
            const bool negative = Pick(2) == 0;
            const std::optional<Parts> sumParts = PartsOfInteger(negative ? -sum : sum, unit, 53);
            const std::optional<Parts> termParts =
                PartsOfInteger(negative ? -term : term, unit, 64);
            if (!sumParts || !termParts)
                return std::nullopt;
            const std::optional<double> d = DoubleOf(*sumParts);
            if (!d)
                return std::nullopt;
            return AddendCase { *d, *termParts };
        }

        std::optional<AddendCase> Loose()
        {
            Parts term { Pick(2) == 0, random_() | (std::uint64_t { 1 } << 63), 0 };
            if (Pick(4) == 0)
                term.significand &= ~std::uint64_t { 0x7ff }; // a double
            term.exponent = Top() - 63;
            Parts sum { Pick(2) == 0,
                (random_() | (std::uint64_t { 1 } << 63)) & ~std::uint64_t { 0x7ff },
                term.exponent + Between(-140, 140) };
            switch (Pick(8)) {
            case 0:
                sum.significand = 0; // +0 or -0
                break;
            case 1:
                sum = term; // exact cancellation, if the term is a double
                sum.negative = !term.negative;
                break;
            case 2:
                term.significand = 0;
                break;
            default:
                break;
            }
            const std::optional<double> d = DoubleOf(sum);
            if (!d)
                return std::nullopt;
            return AddendCase { *d, term };
        }

        std::mt19937_64 random_;
    };

    /// Runs sums through the addend and compares each with the exact addition, the x87 and
    /// MPFR; with MPFR it also counts how hard the sums were.
    class AddendCheck
    {
    public:
        std::size_t count = 0; ///< differences
        std::size_t checked = 0; ///< sums compared with MPFR
        std::size_t doubleRounded = 0; ///< the double nearest to the exact sum is not the result
        std::size_t tiesFor64 = 0; ///< the exact sum halfway between 64-bit values
        std::size_t tiesForDouble = 0; ///< its 64-bit rounding halfway between doubles
        std::ostringstream shown;

        /// The addend's result for `sum` plus its term.
        double Check(const SoftExtendedAddend &addend, double sum, const Parts &term,
            [[maybe_unused]] bool withMpfr)
        {
            const double result = addend.AddTo(sum);
            Against("exact", sum, term, result, static_cast<double>(SoftOf(term) + Soft { sum }));
#if KORVANE_HAVE_HARDWARE_EXTENDED
            Against("x87", sum, term, result, static_cast<double>(HardOf(term) + Hard { sum }));
#endif
#if KORVANE_HAVE_MPFR
            if (withMpfr)
                AgainstMpfr(sum, term, result);
#endif
            return result;
        }

    private:
        void Against(
            const char *name, double sum, const Parts &term, double result, double reference)
        {
            if (BitsOf(result) == BitsOf(reference))
                return;
            if (++count <= 10) {
                char buffer[160];
                std::snprintf(buffer, sizeof buffer, "%s: %a + %s = %a, addend %a\n", name, sum,
                    Show(term).c_str(), reference, result);
                shown << buffer;
            }
        }

#if KORVANE_HAVE_MPFR
        void AgainstMpfr(double sum, const Parts &term, double result)
        {
            Mpfr t(term);
            Mpfr s;
            mpfr_set_d(s.get(), sum, MPFR_RNDN);
            Mpfr rounded; // 64 bits
            mpfr_add(rounded.get(), t.get(), s.get(), MPFR_RNDN);
            Against("mpfr", sum, term, result, mpfr_get_d(rounded.get(), MPFR_RNDN));
            Mpfr exact(512);
            if (mpfr_add(exact.get(), t.get(), s.get(), MPFR_RNDN) != 0)
                return; // too far apart to hold exactly
            ++checked;
            if (BitsOf(mpfr_get_d(exact.get(), MPFR_RNDN)) != BitsOf(result))
                ++doubleRounded;
            if (!FitsIn(exact, 64) && FitsIn(exact, 65))
                ++tiesFor64;
            if (!FitsIn(rounded, 53) && FitsIn(rounded, 54))
                ++tiesForDouble;
        }

        static bool FitsIn(Mpfr &x, mpfr_prec_t bits)
        {
            Mpfr narrow(bits);
            return mpfr_set(narrow.get(), x.get(), MPFR_RNDN) == 0;
        }
#endif
    };

    std::uint64_t FromEnvironment(const char *name, std::uint64_t fallback)
    {
        const char *text = std::getenv(name);
        if (text == nullptr || *text == '\0')
            return fallback;
        return std::strtoull(text, nullptr, 10);
    }

    TEST(SoftExtendedAddend, MatchesOnSumsBuiltAroundHalfwayPoints)
    {
        const std::uint64_t sums = FromEnvironment("KORVANE_ADDEND_SUMS", 1000000);
        HardSums cases(FromEnvironment("KORVANE_ADDEND_SEED", 20270105));
        [[maybe_unused]] const ExtendedPrecisionScope precision;
        AddendCheck check;
        for (std::uint64_t i = 0; i < sums; ++i) {
            const AddendCase c = cases.Next();
            check.Check(SoftExtendedAddend(SoftOf(c.term)), c.sum, c.term, i % 4 == 0);
        }
        EXPECT_EQ(check.count, 0u) << check.shown.str();
#if KORVANE_HAVE_MPFR
        // The sums must be hard ones: at least 1 % of each kind (a few per cent are drawn).
        EXPECT_GE(check.doubleRounded * 100, check.checked) << check.doubleRounded;
        EXPECT_GE(check.tiesFor64 * 100, check.checked) << check.tiesFor64;
        EXPECT_GE(check.tiesForDouble * 100, check.checked) << check.tiesForDouble;
#endif
    }

    TEST(SoftExtendedAddend, MatchesOnTheModelsWalks)
    {
        // Every shape and exponent, the terms of every social distance on rings 1..17 in walk
        // order, the kinds of the cells drawn; each partial sum as the walk stores it.
        std::mt19937_64 random(4);
        [[maybe_unused]] const ExtendedPrecisionScope precision;
        AddendCheck check;
        std::size_t plainDifferences = 0;
        constexpr std::array<double, 4> Distances { 0, 1, 2, 4 };
        for (const ImpactShape shape : { ImpactShape::Square, ImpactShape::Linear,
                 ImpactShape::SquareRoot, ImpactShape::FourthRoot, ImpactShape::RU }) {
            for (std::int32_t exponent = 0; exponent <= 4; ++exponent) {
                std::array<std::array<Extended, Distances.size()>, SupportRadius + 1> terms {};
                for (std::int32_t d = 1; d <= SupportRadius; ++d)
                    for (std::size_t i = 0; i < Distances.size(); ++i)
                        terms[static_cast<std::size_t>(d)][i] =
                            RingTerm(shape, exponent, Distances[i], d);
                for (int walk = 0; walk < 40; ++walk) {
                    double sum = 0;
                    for (std::int32_t d = 1; d <= SupportRadius; ++d) {
                        for (std::int32_t cell = 0; cell < 4 * d; ++cell) {
                            const Extended q = terms[static_cast<std::size_t>(d)][random() % 4];
                            const Parts term = PartsOf(q);
                            const double next = static_cast<double>(q + Extended { sum });
                            if (BitsOf(ExtendedAddend(q).AddTo(sum)) != BitsOf(next))
                                ++plainDifferences;
                            check.Check(SoftExtendedAddend(SoftOf(term)), sum, term, cell % 4 == 0);
                            sum = next;
                        }
                    }
                }
            }
        }
        EXPECT_EQ(check.count, 0u) << check.shown.str();
        EXPECT_EQ(plainDifferences, 0u);
    }

} // namespace
} // namespace korvane
