#pragma once

#include "model/extended_addend.hpp"
#include "model/numeric.hpp"
#include "model/run_options.hpp"
#include "model/world.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

/// The terms a cell adds to the ring sums of the cells around it in a phase (those of
/// `MoveImpact` over its rings in a move phase, of `ChangeSupport` over its rings in a change
/// phase), exact and rounded once to 32-bit fixed point.
///
/// The unit is the finest power of two that keeps every sum the rings can make within 32 bits
/// (2^-26 or 2^-27 under exponent 4 with the window's table, 2^-19 to 2^-21 under 0), with room
/// for twice the bound below it; a table of large distances or many rings takes a coarser unit, a
/// power of two above 1 if need be. A fixed-point sum is exact integer arithmetic, so it never
/// drifts, and it differs from the walk's double-rounded sequential sum by less than the bound,
/// known in advance. Where every term is a whole number of units (exponent 0 under "d" and "d^2"
/// with the window's table) the walk itself is exact, the bound is zero and the sums give the
/// values on their own.
///
/// Every table of finite distances is covered so. One whose terms or switching costs are not all
/// finite (a distance so large that its impact overflows a double) is not: `Covered` is then false,
/// and the sums must not be used.
class RingTerms
{
public:
    /// Works out the terms of rings 1..radius in the world under the options, their unit and
    /// the bound.
    void Build(const World &world, const RunOptions &options, std::int32_t radius);

    /// The rings of the phase: 1..Radius().
    std::int32_t Radius() const { return radius_; }

    /// Whether the fixed-point sums and the bound hold for these terms (see the class).
    bool Covered() const { return covered_; }

    /// The exact term a cell of kind c (0..KindCount) on ring d adds for kind k (1..KindCount).
    Extended Term(std::int32_t k, std::int32_t c, std::int32_t d) const
    {
        return term_[At(k, c, d)];
    }

    /// `Term` kept for adding to a walk's sums (see `ExtendedAddend`).
    const ExtendedAddend &Addend(std::int32_t k, std::int32_t c, std::int32_t d) const
    {
        return addend_[At(k, c, d)];
    }

    /// `Term` in units, rounded to nearest (0 where not `Covered`).
    std::int64_t Fixed(std::int32_t k, std::int32_t c, std::int32_t d) const
    {
        return fixed_[At(k, c, d)];
    }

    /// The fixed-point scale: a unit is 2^-FractionBits() (negative for a unit above 1).
    std::int32_t FractionBits() const { return fractionBits_; }
    /// A unit, 2^-FractionBits(): a number of units times it is their value, exactly.
    const Extended &Unit() const { return unit_; }

    /// The bound, in units, on how far a fixed-point sum lies from the walk's sum, and an
    /// estimate of a support from its sum from the support (0 when the walk is exact).
    std::int64_t Bound() const { return bound_; }

    /// Whether the walk rounds nothing and the terms are whole units, so that a sum in units is
    /// the walk's value itself.
    bool Exact() const { return exact_; }

    /// A number of units as a double (exact: the sums hold at most 31 bits).
    double FromFixed(std::int64_t units) const
    {
        return std::ldexp(static_cast<double>(units), -fractionBits_);
    }

private:
    /// Keeps every term as an addend too.
    void FillAddends();

    static std::size_t At(std::int32_t k, std::int32_t c, std::int32_t d)
    {
        return (static_cast<std::size_t>(d) * (KindCount + 1) + static_cast<std::size_t>(k))
            * (KindCount + 1)
            + static_cast<std::size_t>(c);
    }

    std::int32_t radius_ = 0;
    /// term_[At(K, c, d)]: the exact term a cell of kind c on ring d adds for kind K.
    std::vector<Extended> term_;
    /// addend_[At(K, c, d)]: term_ as an addend.
    std::vector<ExtendedAddend> addend_;
    /// fixed_[At(K, c, d)]: term_ rounded to the fixed-point scale.
    std::vector<std::int64_t> fixed_;
    std::int32_t fractionBits_ = 0;
    Extended unit_ = 1;
    std::int64_t bound_ = 0;
    bool exact_ = false;
    bool covered_ = false;
};

} // namespace korvane
