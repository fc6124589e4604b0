#pragma once

#include <bit>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <compare>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace korvane {

namespace detail {
    // g++ and clang on every 64-bit target; __extension__ keeps -Wpedantic quiet about it.
    __extension__ typedef unsigned __int128 UInt128;

    /// The bits of `from` as a `To`, as std::bit_cast gives them (which the libc++ of
    /// emscripten 3.1.6 lacks): a copy of the bytes, which compilers turn into a plain move.
    template <class To, class From> To BitCast(const From &from)
    {
        static_assert(sizeof(To) == sizeof(From));
        static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
        To to;
        std::memcpy(&to, &from, sizeof to);
        return to;
    }

    /// a · b as its high and low 64-bit words. WebAssembly has no 64 × 64 → 128-bit product (a
    /// product of 128-bit integers is a library call there), so it takes four 32 × 32-bit ones.
    inline void MultiplyHalves(
        std::uint64_t a, std::uint64_t b, std::uint64_t &high, std::uint64_t &low)
    {
        constexpr std::uint64_t Mask = 0xffffffff;
        const std::uint64_t lowLow = (a & Mask) * (b & Mask);
        const std::uint64_t lowHigh = (a & Mask) * (b >> 32);
        const std::uint64_t highLow = (a >> 32) * (b & Mask);
        const std::uint64_t middle = (lowLow >> 32) + (lowHigh & Mask) + (highLow & Mask);
        low = (middle << 32) | (lowLow & Mask);
        high = (a >> 32) * (b >> 32) + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
    }

    inline void Multiply(std::uint64_t a, std::uint64_t b, std::uint64_t &high, std::uint64_t &low)
    {
#if defined(__wasm__)
        MultiplyHalves(a, b, high, low);
#else
        const UInt128 product = static_cast<UInt128>(a) * b;
        high = static_cast<std::uint64_t>(product >> 64);
        low = static_cast<std::uint64_t>(product);
#endif
    }
} // namespace detail

/// A binary floating-point number with a 64-bit significand and a wide exponent, every
/// operation correctly rounded to nearest, ties to even: the arithmetic of the x87 extended
/// type (precision control at 64 bits), written out for platforms that lack it.
///
/// Only finite values are represented. The model never divides by zero, takes no square root
/// of a negative number and stays far from the limits of the exponent, so there are no
/// infinities or NaNs; the conversion to double rounds correctly over double's whole range,
/// subnormals included.
class SoftExtended
{
public:
    constexpr SoftExtended() = default;

    /// Exact: every double fits.
    SoftExtended(double v) // NOLINT(google-explicit-constructor): behaves like a built-in type
    {
        const auto bits = detail::BitCast<std::uint64_t>(v);
        negative_ = (bits >> 63) != 0;
        const auto biased = static_cast<std::int32_t>((bits >> 52) & 0x7ff);
        std::uint64_t fraction = bits & ((std::uint64_t { 1 } << 52) - 1);
        assert(biased != 0x7ff && "infinities and NaNs are not represented");
        if (biased == 0 && fraction == 0)
            return;
        std::int32_t exponent = biased == 0 ? -1074 : biased - 1075;
        if (biased != 0)
            fraction |= std::uint64_t { 1 } << 52;
        Normalise(fraction, exponent);
    }

    /// Exact for every integer of up to 64 bits.
    template <std::integral I> SoftExtended(I v) // NOLINT(google-explicit-constructor)
    {
        if (v == 0)
            return;
        std::uint64_t magnitude;
        if constexpr (std::is_signed_v<I>) {
            negative_ = v < 0;
            magnitude = negative_ ? std::uint64_t { 0 } - static_cast<std::uint64_t>(v)
                                  : static_cast<std::uint64_t>(v);
        } else {
            magnitude = static_cast<std::uint64_t>(v);
        }
        Normalise(magnitude, 0);
    }

    /// ±significand · 2^exponent, rounded if the significand needs more than 64 bits (it cannot).
    static SoftExtended FromParts(bool negative, std::uint64_t significand, std::int32_t exponent)
    {
        SoftExtended x;
        x.negative_ = negative;
        if (significand != 0)
            x.Normalise(significand, exponent);
        return x;
    }

    std::uint64_t Significand() const { return significand_; } ///< top bit set, or 0 for zero
    std::int32_t Exponent() const { return exponent_; } ///< the value is ±Significand · 2^Exponent
    bool IsNegative() const { return negative_; } ///< also for -0

    /// Rounded to nearest, ties to even, as a store of the extended type to a double does.
    explicit operator double() const;

    /// Truncated towards zero; the value must fit.
    explicit operator std::int64_t() const
    {
        if (significand_ == 0 || exponent_ <= -64)
            return 0;
        const std::uint64_t magnitude =
            exponent_ >= 0 ? significand_ << exponent_ : significand_ >> -exponent_;
        return static_cast<std::int64_t>(negative_ ? std::uint64_t { 0 } - magnitude : magnitude);
    }

    friend SoftExtended operator-(SoftExtended x)
    {
        x.negative_ = !x.negative_;
        return x;
    }
    friend SoftExtended operator+(const SoftExtended &a, const SoftExtended &b)
    {
        return Add(a, b, b.negative_);
    }
    friend SoftExtended operator-(const SoftExtended &a, const SoftExtended &b)
    {
        return Add(a, b, !b.negative_);
    }
    friend SoftExtended operator*(const SoftExtended &a, const SoftExtended &b)
    {
        const bool negative = a.negative_ != b.negative_;
        if (a.significand_ == 0 || b.significand_ == 0)
            return Zero(negative);
        // The product has 127 or 128 bits: high has its top or next bit set.
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        detail::Multiply(a.significand_, b.significand_, high, low);
        std::int32_t exponent = a.exponent_ + b.exponent_ + 64;
        if (high < Top) {
            high = (high << 1) | (low >> 63);
            low <<= 1;
            --exponent;
        }
        return Nearest(negative, exponent, high, low);
    }
    friend SoftExtended operator/(const SoftExtended &a, const SoftExtended &b)
    {
        assert(b.significand_ != 0 && "division by zero");
        const bool negative = a.negative_ != b.negative_;
        if (a.significand_ == 0)
            return Zero(negative);
        // q = floor(n / B) has exactly 64 bits; the remainder rounds it.
        const std::uint64_t divisor = b.significand_;
        const int shift = a.significand_ >= divisor ? 63 : 64;
        const Wide n = static_cast<Wide>(a.significand_) << shift;
        const double estimate = static_cast<double>(a.significand_) / static_cast<double>(divisor)
            * (shift == 63 ? Two63 : Two64);
        std::uint64_t q = Clamp64(estimate);
        q = NewtonStep(q, static_cast<Wide>(q) * divisor, n, static_cast<double>(divisor));
        // q is within a few units now: settle it exactly.
        Wide product = static_cast<Wide>(q) * divisor;
        while (product > n) {
            --q;
            product -= divisor;
        }
        while (n - product >= divisor) {
            ++q;
            product += divisor;
        }
        const Wide twice = (n - product) << 1;
        return Rounded(negative, a.exponent_ - b.exponent_ - shift, q,
            twice > divisor || (twice == divisor && (q & 1) != 0));
    }
    SoftExtended &operator+=(const SoftExtended &b) { return *this = *this + b; }
    SoftExtended &operator-=(const SoftExtended &b) { return *this = *this - b; }
    SoftExtended &operator*=(const SoftExtended &b) { return *this = *this * b; }
    SoftExtended &operator/=(const SoftExtended &b) { return *this = *this / b; }

    friend bool operator==(const SoftExtended &a, const SoftExtended &b)
    {
        if (a.significand_ == 0 || b.significand_ == 0)
            return a.significand_ == b.significand_; // +0 == -0
        return a.negative_ == b.negative_ && a.exponent_ == b.exponent_
            && a.significand_ == b.significand_;
    }
    friend std::strong_ordering operator<=>(const SoftExtended &a, const SoftExtended &b)
    {
        const int sa = a.Sign();
        const int sb = b.Sign();
        if (sa != sb || sa == 0)
            return sa <=> sb;
        const auto magnitude = a.exponent_ != b.exponent_ ? a.exponent_ <=> b.exponent_
                                                          : a.significand_ <=> b.significand_;
        return sa > 0 ? magnitude : 0 <=> magnitude;
    }

    friend SoftExtended Sqrt(const SoftExtended &x);
    friend SoftExtended Ldexp(SoftExtended x, std::int32_t n)
    {
        if (x.significand_ != 0)
            x.exponent_ += n;
        return x;
    }
    friend SoftExtended Trunc(SoftExtended x)
    {
        if (x.significand_ == 0 || x.exponent_ >= 0)
            return x;
        if (x.exponent_ <= -64)
            return Zero(x.negative_);
        x.significand_ &= ~((std::uint64_t { 1 } << -x.exponent_) - 1);
        return x;
    }
    friend SoftExtended Abs(SoftExtended x)
    {
        x.negative_ = false;
        return x;
    }

private:
    using Wide = detail::UInt128;
    static constexpr double Two63 = 9223372036854775808.0;
    static constexpr double Two64 = 18446744073709551616.0;
    static constexpr std::uint64_t Top = std::uint64_t { 1 } << 63;

    static SoftExtended Zero(bool negative)
    {
        SoftExtended z;
        z.negative_ = negative;
        return z;
    }

    /// ±significand · 2^exponent, plus one unit in the last place if roundUp.
    static SoftExtended Rounded(
        bool negative, std::int32_t exponent, std::uint64_t significand, bool roundUp)
    {
        SoftExtended x;
        x.negative_ = negative;
        x.exponent_ = exponent;
        x.significand_ = significand;
        if (roundUp && ++x.significand_ == 0) { // carried out of the top bit
            x.significand_ = std::uint64_t { 1 } << 63;
            ++x.exponent_;
        }
        return x;
    }

    /// v to within a few parts in 2^53, without a library call.
    static double Approximate(Wide v)
    {
        return static_cast<double>(static_cast<std::uint64_t>(v >> 64)) * Two64
            + static_cast<double>(static_cast<std::uint64_t>(v));
    }

    /// An estimate in [2^63, 2^64).
    static std::uint64_t Clamp64(double estimate)
    {
        if (estimate >= Two64)
            return ~std::uint64_t { 0 };
        if (estimate < Two63)
            return std::uint64_t { 1 } << 63;
        return static_cast<std::uint64_t>(estimate);
    }

    /// c moved by the Newton step (target - value) / slope, where value = f(c) for the function
    /// being solved and slope = f'(c); kept in [2^63, 2^64). From an estimate good to 53 bits it
    /// lands within a unit or two of the solution.
    static std::uint64_t NewtonStep(std::uint64_t c, Wide value, Wide target, double slope)
    {
        constexpr std::uint64_t Low = std::uint64_t { 1 } << 63;
        constexpr std::uint64_t High = ~std::uint64_t { 0 };
        const bool up = value <= target;
        const double step = Approximate(up ? target - value : value - target) / slope;
        if (up) {
            if (step >= static_cast<double>(High - c))
                return High;
            return c + static_cast<std::uint64_t>(step);
        }
        if (step >= static_cast<double>(c - Low))
            return Low;
        return c - static_cast<std::uint64_t>(step);
    }

    int Sign() const { return significand_ == 0 ? 0 : (negative_ ? -1 : 1); }

    void Normalise(std::uint64_t magnitude, std::int32_t exponent)
    {
        const int shift = std::countl_zero(magnitude);
        significand_ = magnitude << shift;
        exponent_ = exponent - shift;
    }

    /// ±(significand + rest · 2^-64) · 2^exponent rounded to 64 bits: rest holds every bit below
    /// the kept ones.
    static SoftExtended Nearest(
        bool negative, std::int32_t exponent, std::uint64_t significand, std::uint64_t rest)
    {
        return Rounded(
            negative, exponent, significand, rest > Top || (rest == Top && (significand & 1) != 0));
    }

    /// a + b with b's sign taken as bNegative, in two 64-bit words: x the operand of larger
    /// magnitude, y's bits split into the part over x's last bit and the part below it.
    static SoftExtended Add(const SoftExtended &a, const SoftExtended &b, bool bNegative)
    {
        if (b.significand_ == 0) {
            if (a.significand_ == 0) // -0 + -0 is -0, every other sum of zeros +0
                return Zero(a.negative_ && bNegative);
            return a;
        }
        if (a.significand_ == 0) {
            SoftExtended r = b;
            r.negative_ = bNegative;
            return r;
        }
        const bool aLarger = a.exponent_ != b.exponent_ ? a.exponent_ > b.exponent_
                                                        : a.significand_ >= b.significand_;
        const std::uint64_t xs = aLarger ? a.significand_ : b.significand_;
        const std::uint64_t ys = aLarger ? b.significand_ : a.significand_;
        const bool xNegative = aLarger ? a.negative_ : bNegative;
        const bool yNegative = aLarger ? bNegative : a.negative_;
        const std::int32_t xe = aLarger ? a.exponent_ : b.exponent_;
        const std::int64_t gap =
            static_cast<std::int64_t>(xe) - (aLarger ? b.exponent_ : a.exponent_);
        const bool subtract = xNegative != yNegative;

        if (gap > 64) {
            // y lies below half of x's last unit (2^(xe - 1)), so x is the nearest value, but for
            // the one case where x is a power of two and the unit below it is halved: x - y rounds
            // down there when y is over a quarter of x's unit, which needs y's top at 2^(xe - 2).
            if (subtract && gap == 65 && xs == Top && ys != Top)
                return Rounded(xNegative, xe - 1, ~std::uint64_t { 0 }, false);
            return Rounded(xNegative, xe, xs, false);
        }
        // y = (yHigh + yLow · 2^-64) · 2^xe, exactly.
        const std::uint64_t yHigh = gap == 64 ? 0 : ys >> gap;
        const std::uint64_t yLow = gap == 0 ? 0 : ys << (64 - gap);
        if (!subtract) {
            const std::uint64_t sum = xs + yHigh;
            if (sum >= xs)
                return Nearest(xNegative, xe, sum, yLow);
            // Carried out of the top bit: one place to the right. Nothing is lost, as yLow's
            // last bit is 0 here (shifted in: the gap is below 64).
            return Nearest(xNegative, xe + 1, (sum >> 1) | Top, (sum << 63) | (yLow >> 1));
        }
        if (gap == 0) {
            if (xs == ys)
                return Zero(false);
            return FromParts(xNegative, xs - ys, xe);
        }
        // x - y in two words, exactly: high ≥ 2^62 when the gap is 2 or more, so at most one place
        // to shift; with a gap of 1, low is 0 or 2^63 and any shift leaves nothing to round.
        std::uint64_t high = xs - yHigh - (yLow != 0 ? 1 : 0);
        std::uint64_t low = std::uint64_t { 0 } - yLow;
        if (high >= Top)
            return Nearest(xNegative, xe, high, low);
        if (high == 0)
            return FromParts(xNegative, low, xe - 64);
        const int shift = std::countl_zero(high);
        high = (high << shift) | (low >> (64 - shift));
        low <<= shift;
        return Nearest(xNegative, xe - shift, high, low);
    }

    std::uint64_t significand_ = 0; ///< top bit set, or 0 for zero
    std::int32_t exponent_ = 0; ///< the value is ±significand · 2^exponent
    bool negative_ = false;
};

inline SoftExtended::operator double() const
{
    // The value lies in [2^top, 2^(top + 1)).
    const std::int64_t top = static_cast<std::int64_t>(exponent_) + 63;
    const std::uint64_t sign = static_cast<std::uint64_t>(negative_) << 63;
    if (significand_ != 0 && top >= -1022 && top <= 1023) {
        // A normal double: the top 53 bits, plus one where the 11 below are over half or
        // exactly half with the last kept bit odd. Added to the exponent field (the hidden bit
        // counts one there), a carry to 2^53 moves to the next binade, and past 2^1024 to
        // infinity, as the rounding requires.
        std::uint64_t kept = significand_ >> 11;
        kept += ((significand_ & 0x7ff) + (kept & 1) + 0x3ff) >> 11;
        return detail::BitCast<double>(
            sign | ((static_cast<std::uint64_t>(top + 1022) << 52) + kept));
    }
    if (significand_ == 0)
        return negative_ ? -0.0 : 0.0;
    if (top > 1023)
        return negative_ ? -std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::infinity();
    // 53 bits for a normal double; fewer below 2^-1022, where the last bit is worth 2^-1074.
    const std::int64_t keep = top >= -1022 ? 53 : 53 - (-1022 - top);
    std::uint64_t kept = 0;
    std::int64_t lsb = 0; // exponent of the last kept bit
    if (keep <= 0) {
        // Below half the smallest subnormal or up to it: 0 or 2^-1074.
        lsb = -1074;
        const bool aboveHalf = keep == 0
            && (significand_ > (std::uint64_t { 1 } << 63)); // exactly half rounds to even, 0
        kept = aboveHalf ? 1 : 0;
    } else {
        const auto drop = static_cast<int>(64 - keep);
        kept = significand_ >> drop;
        const std::uint64_t rest = significand_ & ((std::uint64_t { 1 } << drop) - 1);
        const std::uint64_t half = std::uint64_t { 1 } << (drop - 1);
        if (rest > half || (rest == half && (kept & 1) != 0))
            ++kept; // may carry to 2^53, which is still exact below
        lsb = exponent_ + drop;
    }
    if (kept == 0)
        return negative_ ? -0.0 : 0.0;
    // kept · 2^lsb: assemble the bits directly, so that nothing rounds twice.
    int length = 64 - std::countl_zero(kept);
    if (length > 53) { // the rounding carried up to 2^53
        kept >>= 1;
        ++lsb;
        length = 53;
    }
    std::int64_t exponent = lsb + length - 1;
    std::uint64_t bits;
    if (exponent > 1023)
        return negative_ ? -std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::infinity();
    if (exponent >= -1022) {
        const std::uint64_t fraction = (kept << (53 - length)) & ((std::uint64_t { 1 } << 52) - 1);
        bits = (static_cast<std::uint64_t>(exponent + 1023) << 52) | fraction;
    } else {
        bits = kept << (lsb + 1074); // subnormal: the field holds kept · 2^(lsb + 1074)
    }
    if (negative_)
        bits |= std::uint64_t { 1 } << 63;
    return detail::BitCast<double>(bits);
}

inline SoftExtended Sqrt(const SoftExtended &x)
{
    assert(!(x.negative_ && x.significand_ != 0) && "square root of a negative number");
    if (x.significand_ == 0)
        return x;
    using Wide = SoftExtended::Wide;
    // m = significand · 2^shift with an even exponent left over; its root has 64 bits.
    const int shift = (x.exponent_ & 1) == 0 ? 64 : 63;
    const Wide m = static_cast<Wide>(x.significand_) << shift;
    std::uint64_t root = SoftExtended::Clamp64(std::sqrt(SoftExtended::Approximate(m)));
    root = SoftExtended::NewtonStep(
        root, static_cast<Wide>(root) * root, m, 2 * static_cast<double>(root));
    while (static_cast<Wide>(root) * root > m)
        --root;
    while (root < ~std::uint64_t { 0 } && static_cast<Wide>(root + 1) * (root + 1) <= m)
        ++root;
    // The exact root lies in [root, root + 1): round up when it is past root + 1/2, that is when
    // m - root^2 > root (it can never be exactly halfway).
    const Wide remainder = m - static_cast<Wide>(root) * root;
    return SoftExtended::Rounded(false, (x.exponent_ - shift) / 2, root, remainder > root);
}

/// A SoftExtended value that is added again and again to sums held as doubles, as a ring walk
/// adds its terms: `AddTo(sum)` gives `static_cast<double>(Value() + SoftExtended { sum })` bit for
/// bit, mostly in double arithmetic.
///
/// The value is kept as the double nearest to it, high, and the exact remainder, low.
/// Error-free additions turn sum + high + low into r + u + e exactly, r being what double
/// arithmetic makes of the sum. The exact sum rounded to 64 bits and then to double (what the x87
/// gives) is r whenever the exact sum lies more than half a 64-bit unit from both points halfway
/// between r and its neighbours. With h the distance from r to the nearer of them (half a unit of
/// r, or of the double below r where r is a power of two), the 64-bit half unit there is h 2^-11;
/// so r is taken when |u| + |e|, rounded, is at most h (1 - 2^-9), which leaves far more than
/// the rounding of |u| + |e|, and r lies in [2^-960, 2^960), where h is normal and nothing
/// overflows. Otherwise (some 0.2 % of the sums of the model's terms) the exact addition decides;
/// an infinity or a NaN anywhere, or the NaN kept for a value far outside that range, always
/// sends the sum there.
class SoftExtendedAddend
{
public:
    SoftExtendedAddend() = default;

    explicit SoftExtendedAddend(const SoftExtended &value)
        : value_(value)
    {
        const std::int64_t top = static_cast<std::int64_t>(value.Exponent()) + 63;
        if (value.Significand() == 0) {
            high_ = low_ = 0;
        } else if (top < -900 || top > 900) {
            high_ = low_ = std::numeric_limits<double>::quiet_NaN(); // the exact addition always
        } else {
            high_ = static_cast<double>(value);
            low_ = static_cast<double>(value - SoftExtended { high_ });
        }
    }

    const SoftExtended &Value() const { return value_; }

    double AddTo(double sum) const
    {
#if FLT_EVAL_METHOD == 0
        // sum + high = a + b, b + low = t + e, a + t = r + u: each exact. The first is on the
        // path from one sum to the next, so it takes the larger operand first (Dekker's
        // fast two-sum, exact when it is the larger); the others are Knuth's two-sum.
        const double a = sum + high_;
        const bool sumLarger = std::fabs(sum) >= std::fabs(high_);
        const double larger = sumLarger ? sum : high_;
        const double b = (sumLarger ? high_ : sum) - (a - larger);
        const double t = b + low_;
        const double tLow = t - b;
        const double e = (b - (t - tLow)) + (low_ - tLow);
        const double r = a + t;
        const double rT = r - a;
        const double u = (a - (r - rT)) + (t - rT);
        // The exponent field of the double below |r| (of r itself but where r is a power of
        // two): half its unit in the last place is the distance from r to the nearer point
        // halfway between doubles.
        const std::uint64_t field = (detail::BitCast<std::uint64_t>(r) - 1) & ExponentMask;
        // That half unit, less 2^-9 of it: exact.
        const double margin =
            detail::BitCast<double>(field - (std::uint64_t { 53 } << 52)) * (1 - 1.0 / 512);
        if (field >= Lowest && field <= Highest && std::fabs(u) + std::fabs(e) <= margin)
            return r;
        if (r == 0 && e == 0)
            return 0.0; // an exact cancellation (u is 0 too): +0, as rounding to nearest gives
#endif
        return static_cast<double>(value_ + SoftExtended { sum });
    }

private:
    static constexpr std::uint64_t ExponentMask = std::uint64_t { 0x7ff } << 52;
    /// r within [2^-960, 2^960): every half unit normal, nothing near an overflow.
    static constexpr std::uint64_t Lowest = std::uint64_t { 1023 - 960 } << 52;
    static constexpr std::uint64_t Highest = std::uint64_t { 1023 + 959 } << 52;

    double high_ = 0; ///< the double nearest to the value (NaN where only the exact sum serves)
    double low_ = 0; ///< value - high_, exactly
    SoftExtended value_;
};

} // namespace korvane
