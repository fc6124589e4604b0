#include "model/ring_terms.hpp"

#include "model/impact.hpp"

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

    /// The finest scale tried: with it, rounding a sum's terms costs far less than a double's
    /// precision.
    constexpr std::int32_t MaxFractionBits = 48;
    /// The coarsest: a unit of 2^2000 is far above any finite term (below 2^1025) times the cells
    /// of the widest rings (below 2^22).
    constexpr std::int32_t MinFractionBits = -2000;

} // namespace

void RingTerms::Build(const World &world, const RunOptions &options, std::int32_t radius)
{
    radius_ = radius;
    const std::size_t entries = At(0, 0, radius + 1);
    term_.assign(entries, Extended { 0 });
    fixed_.assign(entries, 0);
    fractionBits_ = 0;
    unit_ = 1;
    bound_ = 0;
    exact_ = false;

    // The impacts and the switching costs, which must be finite for the bound below to hold.
    covered_ = std::isfinite(world.Threshold);
    double largestCost = 0;
    for (std::size_t k = 1; k <= KindCount; ++k) {
        for (std::size_t c = 0; c <= KindCount; ++c) {
            covered_ = covered_
                && std::isfinite(DistanceImpact(options.ImpactShape, world.KindDistance[k][c]));
            if (c > 0) {
                const double cost =
                    SwitchCost(world, static_cast<std::int32_t>(k), static_cast<std::int32_t>(c));
                covered_ = covered_ && std::isfinite(cost);
                largestCost = std::max(largestCost, std::fabs(cost));
            }
        }
    }

    Extended largestSum = 0; // no sum of |terms| over the walk exceeds this
    for (std::int32_t d = 1; d <= radius; ++d) {
        Extended largestTerm = 0;
        for (std::int32_t k = 1; k <= KindCount; ++k) {
            for (std::int32_t c = 0; c <= KindCount; ++c) {
                const double s =
                    world.KindDistance[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
                if (!covered_)
                    continue;
                const Extended q = RingTerm(options.ImpactShape, options.DistanceExponent, s, d);
                term_[At(k, c, d)] = q;
                largestTerm = std::max(largestTerm, Abs(q));
            }
        }
        largestSum += 4 * d * largestTerm;
    }
    if (!covered_) {
        // The terms the walk adds, for the walk alone.
        for (std::int32_t d = 1; d <= radius; ++d)
            for (std::int32_t k = 1; k <= KindCount; ++k)
                for (std::int32_t c = 0; c <= KindCount; ++c)
                    term_[At(k, c, d)] = RingTerm(options.ImpactShape, options.DistanceExponent,
                        world
                            .KindDistance[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)],
                        d);
        FillAddends();
        return;
    }

    // The bound. Let u be the unit, n the cells of the rings and L the largest sum of |terms|.
    // - A fixed-point sum rounds each term once, by half a unit at most: n / 2 units.
    // - The walk's additions each round to 64 bits, then to 53 (a relative error below 2^-52) a
    //   partial sum bounded by L (to within a few parts in 2^52): n 2^-52 L.
    // - A support subtracts a switching cost, at most C, rounding to 64 then 53 bits once more,
    //   and its estimate subtracts it from the fixed-point sum with a 64-bit significand; the
    //   window's floor is rounded to 64 bits: each less than 2^-52 (L + C).
    // So every fixed-point sum, or estimate of a support, lies within n / 2 units + (n + 4) 2^-52
    // (L + C) of the walk's value; the units round that up, with a margin.
    const Extended cells = RingCellCount(radius);
    const Extended walkError =
        (cells + 4) * (largestSum + Extended { largestCost }) * Ldexp(Extended { 1 }, -52);
    const auto boundAt = [&](std::int32_t bits) {
        return Ceil(cells / 2 + 1 + Ldexp(walkError, bits)) + 64;
    };
    // The scale: the finest at which every sum the rings can make, each term rounded to within
    // half a unit, stays within 32 bits, whatever kinds stand on the cells, with room for twice
    // the bound below it (where the tree's mark for an occupied cell, the lowest value, must
    // stay out of every window). Every finite table has one: as the unit grows, the sums and the
    // walk's share of the bound shrink to nothing, and n / 2 + 65 units stay.
    const Extended limit = Ldexp(Extended { 1 }, 31) - 1;
    const auto fits = [&](std::int32_t bits) {
        return Ldexp(largestSum, bits) + cells / 2 + 1 + 2 * boundAt(bits) < limit;
    };
    fractionBits_ = MaxFractionBits;
    while (fractionBits_ > MinFractionBits && !fits(fractionBits_))
        --fractionBits_;
    if (!fits(fractionBits_)) {
        covered_ = false;
        FillAddends();
        return;
    }

    // Every term a whole number of units: then every partial sum of the walk is one too, of at
    // most 31 bits (as the scale guarantees), which a double holds exactly, so the walk rounds
    // nothing and a sum in units is the walk's value.
    exact_ = true;
    for (std::int32_t d = 1; d <= radius; ++d) {
        for (std::int32_t k = 1; k <= KindCount; ++k) {
            for (std::int32_t c = 0; c <= KindCount; ++c) {
                const Extended scaled = Ldexp(term_[At(k, c, d)], fractionBits_);
                fixed_[At(k, c, d)] = RoundToInt64(scaled);
                exact_ = exact_ && scaled == Trunc(scaled);
            }
        }
    }

    bound_ = exact_ ? 0 : static_cast<std::int64_t>(boundAt(fractionBits_));
    unit_ = Ldexp(Extended { 1 }, -fractionBits_);
    FillAddends();
}

void RingTerms::FillAddends()
{
    addend_.clear();
    addend_.reserve(term_.size());
    for (const Extended &q : term_)
        addend_.emplace_back(q);
}

} // namespace korvane
