#pragma once

#include <bit>
#include <cassert>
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
        const Wide product = static_cast<Wide>(a.significand_) * b.significand_;
        return Round(negative, a.exponent_ + b.exponent_, product);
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

    /// ±m · 2^exponent rounded to 64 bits. Bits of m below the 64 kept ones count in full; a
    /// caller that dropped lower bits sets the lowest bit of m for them (m then has more than 65
    /// significant bits, so that bit can only act as a sticky bit).
    static SoftExtended Round(bool negative, std::int32_t exponent, Wide m)
    {
        if (m == 0)
            return Zero(negative);
        const auto high = static_cast<std::uint64_t>(m >> 64);
        const int length = high != 0 ? 128 - std::countl_zero(high)
                                     : 64 - std::countl_zero(static_cast<std::uint64_t>(m));
        SoftExtended x;
        x.negative_ = negative;
        if (length <= 64) {
            x.Normalise(static_cast<std::uint64_t>(m), exponent);
            return x;
        }
        const int drop = length - 64;
        auto kept = static_cast<std::uint64_t>(m >> drop);
        const Wide rest = m & ((Wide { 1 } << drop) - 1);
        const Wide half = Wide { 1 } << (drop - 1);
        if (rest > half || (rest == half && (kept & 1) != 0)) {
            ++kept;
            if (kept == 0) { // carried out of the top bit
                kept = std::uint64_t { 1 } << 63;
                ++exponent;
            }
        }
        x.significand_ = kept;
        x.exponent_ = exponent + drop;
        return x;
    }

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
        // Make x the operand of larger magnitude.
        const bool aLarger = a.exponent_ != b.exponent_ ? a.exponent_ > b.exponent_
                                                        : a.significand_ >= b.significand_;
        const std::uint64_t xs = aLarger ? a.significand_ : b.significand_;
        const std::uint64_t ys = aLarger ? b.significand_ : a.significand_;
        const bool xNegative = aLarger ? a.negative_ : bNegative;
        const bool yNegative = aLarger ? bNegative : a.negative_;
        const std::int32_t xe = aLarger ? a.exponent_ : b.exponent_;
        const std::int32_t ye = aLarger ? b.exponent_ : a.exponent_;

        // 63 guard bits below each significand, room for a carry above.
        const Wide x = static_cast<Wide>(xs) << 63;
        const std::int64_t gap = static_cast<std::int64_t>(xe) - ye;
        Wide y;
        if (gap >= 127) {
            y = 1; // all of it below the guard bits: only a sticky bit
        } else {
            const Wide full = static_cast<Wide>(ys) << 63;
            y = full >> gap;
            if ((y << gap) != full)
                y |= 1;
        }
        if (xNegative == yNegative)
            return Round(xNegative, xe - 63, x + y);
        if (x == y)
            return Zero(false);
        return Round(xNegative, xe - 63, x - y);
    }

    std::uint64_t significand_ = 0; ///< top bit set, or 0 for zero
    std::int32_t exponent_ = 0; ///< the value is ±significand · 2^exponent
    bool negative_ = false;
};

inline SoftExtended::operator double() const
{
    if (significand_ == 0)
        return negative_ ? -0.0 : 0.0;
    // The value lies in [2^top, 2^(top + 1)).
    const std::int64_t top = static_cast<std::int64_t>(exponent_) + 63;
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

} // namespace korvane
