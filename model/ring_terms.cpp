#include "model/ring_terms.hpp"

#include "model/impact.hpp"

#include <algorithm>

namespace korvane {
namespace {

    /// The finest scale tried: with it, rounding a sum's terms costs far less than a double's
    /// precision.
    constexpr std::int32_t MaxFractionBits = 48;

} // namespace

void RingTerms::Build(const World &world, const RunOptions &options, std::int32_t radius)
{
    radius_ = radius;

    exact_ = true;
    Extended largestSum = 0; // no sum of |terms| over the walk exceeds this
    for (std::int32_t d = 1; d <= radius; ++d) {
        Extended largestTerm = 0;
        for (std::size_t k = 1; k <= KindCount; ++k) {
            for (std::size_t c = 0; c <= KindCount; ++c) {
                const Extended q = RingTerm(
                    options.ImpactShape, options.DistanceExponent, world.KindDistance[k][c], d);
                term_[static_cast<std::size_t>(d)][k][c] = q;
                addend_[static_cast<std::size_t>(d)][k][c] = ExtendedAddend(q);
                // A multiple of 2^-40: every partial sum of the walk (below 2^12 in magnitude)
                // fits a double exactly, so the walk rounds nothing.
                const Extended scaled = Ldexp(q, 40);
                exact_ = exact_ && scaled == Trunc(scaled);
                largestTerm = std::max(largestTerm, Abs(q));
            }
        }
        largestSum += 4 * d * largestTerm;
    }

    // The scale: the finest at which every sum the rings can make, each term rounded to within
    // half a unit, stays within 32 bits, whatever kinds stand on the cells, with room for twice
    // the bound below it (where the tree's mark for an occupied cell, the lowest value, must
    // stay out of every window).
    const Extended cells = RingCellCount(radius);
    // Fixed point: each term rounded once, half a unit at most. The walk: each addition rounds
    // to 64 then to 53 bits, at most 2^-52 relative to a partial sum bounded by largestSum; a
    // support's final subtraction of a cost (at most 8) rounds once more.
    const Extended walkError = (cells + 3) * (largestSum + 8) * Ldexp(Extended { 1 }, -52);
    const auto boundAt = [&](std::int32_t bits) {
        return static_cast<std::int64_t>(Ceil(cells / 2 + 1 + Ldexp(walkError, bits))) + 64;
    };
    const Extended limit = Ldexp(Extended { 1 }, 31) - 1;
    fractionBits_ = MaxFractionBits;
    while (fractionBits_ > 0
        && Ldexp(largestSum, fractionBits_) + cells / 2 + 1 + 2 * boundAt(fractionBits_) >= limit)
        --fractionBits_;
    for (std::int32_t d = 1; d <= radius; ++d) {
        for (std::size_t k = 1; k <= KindCount; ++k) {
            for (std::size_t c = 0; c <= KindCount; ++c) {
                const Extended scaled =
                    Ldexp(term_[static_cast<std::size_t>(d)][k][c], fractionBits_);
                fixed_[static_cast<std::size_t>(d)][k][c] = RoundToInt64(scaled);
                // The sums give the values on their own only where they round nothing either.
                exact_ = exact_ && scaled == Trunc(scaled);
            }
        }
    }

    bound_ = exact_ ? 0 : boundAt(fractionBits_);
}

} // namespace korvane
