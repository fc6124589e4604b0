#pragma once

#include <limits>

namespace korvane {

/// The model's working precision: a 64-bit significand, round to nearest, ties to even.
/// On x86-64 with g++ this is the x87 80-bit extended type. A platform without such a type
/// replaces this alias (and only this alias) with a software type of the same precision.
using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64,
    "the model's arithmetic needs a type with a 64-bit significand");
static_assert(std::numeric_limits<double>::digits == 53, "double must be IEEE 754 binary64");

} // namespace korvane
