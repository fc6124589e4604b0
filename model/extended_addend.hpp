#pragma once

// A term added again and again to sums held as doubles through the working precision, the way a
// ring walk adds its terms: sum = static_cast<double>(term + Extended { sum }).

#include "model/numeric.hpp"

#include <type_traits>

namespace korvane {

/// A term of type X with `AddTo(sum)` = `static_cast<double>(Value() + X { sum })`, for a type
/// that adds a double as fast as the hardware does (the x87's: a load, an addition, a store).
template <class X> class PlainAddend
{
public:
    PlainAddend() = default;
    explicit PlainAddend(const X &value)
        : value_(value)
    {
    }

    const X &Value() const { return value_; }
    double AddTo(double sum) const { return static_cast<double>(value_ + X { sum }); }

private:
    X value_ {};
};

/// The addend for X: the software type's keeps a double and its remainder (see
/// SoftExtendedAddend), any other keeps the value.
template <class X>
using AddendOf =
    std::conditional_t<std::is_same_v<X, SoftExtended>, SoftExtendedAddend, PlainAddend<X>>;

/// The working precision's addend: same results on every platform, bit for bit.
using ExtendedAddend = AddendOf<Extended>;

} // namespace korvane
