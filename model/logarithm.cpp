#include "model/logarithm.hpp"

#include <array>
#include <bit>
#include <cassert>

namespace korvane {
namespace {

    /// ln 2 as the double nearest to it and the double nearest to the rest; e · Ln2High is exact
    /// in 64 bits for every e of NaturalLog (53 + 6 bits).
    constexpr double Ln2High = 0x1.62e42fefa39efp-1;
    constexpr double Ln2Low = 0x1.abc9e3b39803fp-56;

    /// 1/3, 1/5, ..., 1/25: enough terms of atanh for |s| <= 3 - 2√2, where the first one left
    /// out, s²⁷/27, is below 2^-70 of s.
    constexpr int SeriesTerms = 12;

    std::array<Extended, SeriesTerms> Reciprocals()
    {
        std::array<Extended, SeriesTerms> r;
        for (int i = 0; i < SeriesTerms; ++i)
            r[static_cast<std::size_t>(i)] = Extended { 1 } / Extended(2 * i + 3);
        return r;
    }

} // namespace

Extended NaturalLog(std::uint64_t n)
{
    assert(n >= 1 && n <= NaturalLogLimit);
    [[maybe_unused]] const ExtendedPrecisionScope precision;
    // Made once, under the precision just set, by whichever thread comes first.
    static const std::array<Extended, SeriesTerms> reciprocals = Reciprocals();
    if (n == 1)
        return Extended { 0 };

    // n = m · 2^e with m in [√½, √2): from 2^e <= n < 2^(e+1), one more when n² >= 2^(2e+1).
    auto e = static_cast<std::int32_t>(std::bit_width(n)) - 1;
    const detail::UInt128 square = static_cast<detail::UInt128>(n) * n;
    if (square >= detail::UInt128 { 1 } << (2 * e + 1))
        ++e;
    const std::uint64_t power = std::uint64_t { 1 } << e;
    // s = (m - 1) / (m + 1), from integers that are exact (n + 2^e <= 2^63).
    const Extended below = n >= power ? Extended(n - power) : -Extended(power - n);
    const Extended s = below / Extended(n + power);

    const Extended z = s * s;
    Extended q = reciprocals[SeriesTerms - 1];
    for (int i = SeriesTerms - 2; i >= 0; --i)
        q = q * z + reciprocals[static_cast<std::size_t>(i)];
    const Extended t = s * z * q; // s³/3 + s⁵/5 + ...
    const Extended lnm = Ldexp(s + t, 1);

    const Extended power2(e);
    return power2 * Extended { Ln2High } + (power2 * Extended { Ln2Low } + lnm);
}

} // namespace korvane
