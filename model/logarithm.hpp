#pragma once

#include "model/numeric.hpp"

#include <cstdint>

namespace korvane {

/// The largest argument of `NaturalLog`.
inline constexpr std::uint64_t NaturalLogLimit = std::uint64_t { 1 } << 62;

/// The natural logarithm of n, 1 <= n <= NaturalLogLimit, in the model's working precision and
/// the same bits on every platform: every step is an operation of `Extended` (each rounded once)
/// or exact integer arithmetic, in a fixed order; no library function is called. Within one unit
/// in the last of the 64 bits of the exact value.
///
/// n = m · 2^e with m in [√½, √2), s = (m - 1) / (m + 1) (from the integers n - 2^e and n + 2^e),
/// ln m = 2 atanh s = 2 (s + s³/3 + ... + s²⁵/25) (Horner, in s²), and
/// ln n = e · ln2hi + (e · ln2lo + ln m) with ln 2 = ln2hi + ln2lo, two doubles.
Extended NaturalLog(std::uint64_t n);

} // namespace korvane
