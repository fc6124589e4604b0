#include "model/impact.hpp"

#include <cmath>

namespace korvane {
namespace {

    double KindDistanceOf(const World &world, std::int32_t from, std::int32_t to)
    {
        return world.KindDistance[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)];
    }

    /// Sums the terms of the walk in walk order, each partial sum stored as a double.
    template <class KindOfCell>
    double Accumulate(const World &world, const RunOptions &options, std::int32_t x, std::int32_t y,
        std::int32_t radius, std::int32_t kindInQuestion, KindOfCell &&kindOf)
    {
        double sum = 0.0;
        RingWalk(world.Shape.Size, x, y, radius, [&](CellPos cell, std::int32_t d) {
            const double s = KindDistanceOf(world, kindInQuestion, kindOf(cell));
            const Extended q = RingTerm(options.ImpactShape, options.DistanceExponent, s, d);
            sum = static_cast<double>(q + Extended { sum });
        });
        return sum;
    }

} // namespace

double DistanceImpact(ImpactShape shape, double s)
{
    const Extended e = s;
    switch (shape) {
    case ImpactShape::Square:
        return static_cast<double>(e * e / 2);
    case ImpactShape::Linear:
        return s;
    case ImpactShape::SquareRoot: {
        const Extended a = Sqrt(e);
        const Extended b = Sqrt(Extended { 2 });
        return static_cast<double>(a * b);
    }
    case ImpactShape::FourthRoot: {
        const Extended a = Sqrt(Sqrt(e)) * 2;
        const Extended b = Sqrt(Sqrt(Extended { 2 }));
        return static_cast<double>(a / b);
    }
    case ImpactShape::RU:
        return static_cast<double>((5 - e) * e / 3);
    }
    return s;
}

double RingDivisor(std::int32_t exponent, std::int32_t d)
{
    // Below 2^53 up to 999^4: exact as a double.
    std::int64_t divisor = 1;
    for (std::int32_t i = 0; i < exponent; ++i)
        divisor *= d;
    return static_cast<double>(divisor);
}

Extended RingTerm(ImpactShape shape, std::int32_t exponent, double socialDistance, std::int32_t d)
{
    const double g = DistanceImpact(shape, socialDistance);
    return (Extended { 2 } - Extended { g }) / Extended { RingDivisor(exponent, d) };
}

double SwitchCost(const World &world, std::int32_t k, std::int32_t own)
{
    return world.Threshold * KindDistanceOf(world, k, own);
}

double MoveImpact(const World &world, const RunOptions &options, CellPos actorCell, std::int32_t x,
    std::int32_t y, std::int32_t kind)
{
    return Accumulate(world, options, x, y, options.ImpactRings, kind,
        [&](CellPos cell) { return cell == actorCell ? 0 : CellAt(world, cell).kind; });
}

double ChangeSupport(
    const World &world, const RunOptions &options, std::int32_t x, std::int32_t y, std::int32_t k)
{
    const double sum = Accumulate(world, options, x, y, options.SupportRings, k,
        [&](CellPos cell) { return CellAt(world, cell).kind; });
    const double cost = SwitchCost(world, k, KindAt(world, x, y));
    return static_cast<double>(Extended { sum } - Extended { cost });
}

} // namespace korvane
