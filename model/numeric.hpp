#pragma once

// The one place that chooses the model's working precision.

#include "model/soft_extended.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#if LDBL_MANT_DIG == 64
#define KORVANE_HAVE_HARDWARE_EXTENDED 1
#else
#define KORVANE_HAVE_HARDWARE_EXTENDED 0
#endif

namespace korvane {

#if KORVANE_HAVE_HARDWARE_EXTENDED
/// The x87 80-bit extended type (x86 and x86-64 with g++ or clang, MinGW-w64).
using HardwareExtended = long double;
#endif

/// The model's working precision: a 64-bit significand, round to nearest, ties to even. The
/// hardware type where there is one, the software type elsewhere (aarch64, where long double
/// has 113 bits; compilers whose long double is double) or when the build asks for it with
/// KORVANE_SOFTWARE_EXTENDED. Both give the same results bit for bit.
#if KORVANE_HAVE_HARDWARE_EXTENDED && !defined(KORVANE_SOFTWARE_EXTENDED)
using Extended = HardwareExtended;
inline constexpr bool ExtendedIsSoftware = false;
#else
using Extended = SoftExtended;
inline constexpr bool ExtendedIsSoftware = true;
#endif
/// The working precision's name, as the programs report their build: "x87" or "software".
inline constexpr const char *ExtendedName = ExtendedIsSoftware ? "software" : "x87";

static_assert(std::numeric_limits<double>::digits == 53, "double must be IEEE 754 binary64");

#if KORVANE_HAVE_HARDWARE_EXTENDED
static_assert(std::numeric_limits<HardwareExtended>::digits == 64);

inline HardwareExtended Sqrt(HardwareExtended x) { return std::sqrt(x); }
inline HardwareExtended Ldexp(HardwareExtended x, std::int32_t n) { return std::ldexp(x, n); }
inline HardwareExtended Trunc(HardwareExtended x) { return std::trunc(x); }
inline HardwareExtended Abs(HardwareExtended x) { return std::fabs(x); }
#endif

/// The smallest integral value not below x.
template <class X> X Ceil(const X &x)
{
    const X t = Trunc(x);
    return x > t ? t + 1 : t;
}

/// x rounded to the nearest integer, ties to even; the value must fit.
template <class X> std::int64_t RoundToInt64(const X &x)
{
    const X t = Trunc(x);
    const X fraction = Abs(x - t);
    auto n = static_cast<std::int64_t>(t);
    const bool away = fraction > X { 0.5 } || (fraction == X { 0.5 } && (n & 1) != 0);
    if (away)
        n += x < 0 ? -1 : 1;
    return n;
}

/// Sets the x87 unit to a 64-bit significand and rounding to nearest while it lives, and puts
/// the caller's setting back afterwards. Some runtimes (among them some on Windows) start
/// threads with a 53-bit precision, which would change the model's results. Elsewhere it does
/// nothing.
class ExtendedPrecisionScope
{
public:
#if KORVANE_HAVE_HARDWARE_EXTENDED && (defined(__i386__) || defined(__x86_64__))
    ExtendedPrecisionScope()
    {
        __asm__ volatile("fnstcw %0" : "=m"(saved_));
        // Precision control (bits 8-9) 11: 64 bits; rounding control (bits 10-11) 00: nearest.
        const std::uint16_t wanted = static_cast<std::uint16_t>((saved_ & ~0x0f00u) | 0x0300u);
        __asm__ volatile("fldcw %0" : : "m"(wanted));
    }
    ~ExtendedPrecisionScope() { __asm__ volatile("fldcw %0" : : "m"(saved_)); }

private:
    std::uint16_t saved_ = 0;
#else
    ExtendedPrecisionScope() = default;
#endif
    ExtendedPrecisionScope(const ExtendedPrecisionScope &) = delete;
    ExtendedPrecisionScope &operator=(const ExtendedPrecisionScope &) = delete;
};

} // namespace korvane
