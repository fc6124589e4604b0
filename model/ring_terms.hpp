#pragma once

#include "model/extended_addend.hpp"
#include "model/numeric.hpp"
#include "model/run_options.hpp"
#include "model/world.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace korvane {

/// The terms a cell adds to the ring sums of the cells around it in a phase (those of
/// `MoveImpact` over rings 1..15 in a move phase, of `ChangeSupport` over rings 1..17 in a change
/// phase), exact and rounded once to 32-bit fixed point.
///
/// The unit is the finest power of two that keeps every sum the rings can make within 32 bits
/// (2^-26 or 2^-27 under exponent 4, 2^-19 to 2^-21 under 0), with room for twice the bound
/// below it. A fixed-point sum is exact integer arithmetic, so it never drifts, and it differs
/// from the walk's double-rounded sequential sum by less than the bound, known in advance. Where
/// every term is a small dyadic fraction (exponent 0 under "d" and "d^2") the walk itself is
/// exact, the bound is zero and the sums give the values on their own.
class RingTerms
{
public:
    /// The widest rings of any phase (those of `ChangeSupport`).
    static constexpr std::size_t MaxRadius = 17;

    /// Works out the terms of rings 1..radius in the world under the options, their unit and
    /// the bound.
    void Build(const World &world, const RunOptions &options, std::int32_t radius);

    /// The rings of the phase: 1..Radius().
    std::int32_t Radius() const { return radius_; }

    /// The exact term a cell of kind c (0..KindCount) on ring d adds for kind k (1..KindCount).
    Extended Term(std::int32_t k, std::int32_t c, std::int32_t d) const
    {
        return term_[static_cast<std::size_t>(d)][static_cast<std::size_t>(k)]
                    [static_cast<std::size_t>(c)];
    }

    /// `Term` kept for adding to a walk's sums (see `ExtendedAddend`).
    const ExtendedAddend &Addend(std::int32_t k, std::int32_t c, std::int32_t d) const
    {
        return addend_[static_cast<std::size_t>(d)][static_cast<std::size_t>(k)]
                      [static_cast<std::size_t>(c)];
    }

    /// `Term` in units, rounded to nearest.
    std::int64_t Fixed(std::int32_t k, std::int32_t c, std::int32_t d) const
    {
        return fixed_[static_cast<std::size_t>(d)][static_cast<std::size_t>(k)]
                     [static_cast<std::size_t>(c)];
    }

    /// The fixed-point scale: a unit is 2^-FractionBits().
    std::int32_t FractionBits() const { return fractionBits_; }

    /// The bound, in units, on how far a fixed-point sum lies from the walk's sum (0 when the
    /// walk is exact).
    std::int64_t Bound() const { return bound_; }

    /// Whether the walk rounds nothing and the terms are whole units, so that a sum in units is
    /// the walk's value itself.
    bool Exact() const { return exact_; }

    /// A number of units as a double.
    double FromFixed(std::int64_t units) const
    {
        return std::ldexp(static_cast<double>(units), -fractionBits_);
    }

private:
    std::int32_t radius_ = 0;
    /// term_[d][K][c]: the exact term a cell of kind c on ring d adds for kind K.
    std::array<std::array<std::array<Extended, KindCount + 1>, KindCount + 1>, MaxRadius + 1>
        term_ {};
    /// addend_[d][K][c]: term_ as an addend.
    std::array<std::array<std::array<ExtendedAddend, KindCount + 1>, KindCount + 1>, MaxRadius + 1>
        addend_ {};
    /// fixed_[d][K][c]: term_ rounded to the fixed-point scale.
    std::array<std::array<std::array<std::int64_t, KindCount + 1>, KindCount + 1>, MaxRadius + 1>
        fixed_ {};
    std::int32_t fractionBits_ = 0;
    std::int64_t bound_ = 0;
    bool exact_ = false;
};

} // namespace korvane
