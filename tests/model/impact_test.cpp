#include "model/impact.hpp"
#include "tests/support/worlds.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace korvane {
namespace {

    using testing::Bits;
    using testing::FillRings;

    constexpr CellPos Centre { 28, 28 };
    constexpr CellPos Corner { 1, 1 };
    constexpr std::array AllShapes { ImpactShape::Square, ImpactShape::Linear,
        ImpactShape::SquareRoot, ImpactShape::FourthRoot, ImpactShape::RU };

#define EXPECT_BITS(actual, expected)                                                              \
    EXPECT_EQ(Bits(actual), Bits(expected)) << (actual) << " vs " << (expected)

    TEST(DistanceImpact, EveryValueOfEveryShape)
    {
        const struct
        {
            ImpactShape shape;
            double g0, g1, g2, g4;
        } table[] = {
            { ImpactShape::Square, 0, 0.5, 2, 8 },
            { ImpactShape::Linear, 0, 1, 2, 4 },
            { ImpactShape::SquareRoot, 0, 1.4142135623730951, 2, 2.8284271247461903 },
            { ImpactShape::FourthRoot, 0, 1.681792830507429, 2, 2.378414230005442 },
            { ImpactShape::RU, 0, 1.3333333333333333, 2, 1.3333333333333333 },
        };
        for (const auto &row : table) {
            EXPECT_BITS(DistanceImpact(row.shape, 0), row.g0);
            EXPECT_BITS(DistanceImpact(row.shape, 1), row.g1);
            EXPECT_BITS(DistanceImpact(row.shape, 2), row.g2);
            EXPECT_BITS(DistanceImpact(row.shape, 4), row.g4);
        }
    }

    TEST(RingDivisor, PowersOfTheRing)
    {
        EXPECT_EQ(RingDivisor(0, 7), 1.0);
        EXPECT_EQ(RingDivisor(1, 7), 7.0);
        EXPECT_EQ(RingDivisor(2, 7), 49.0);
        EXPECT_EQ(RingDivisor(3, 7), 343.0);
        EXPECT_EQ(RingDivisor(4, 17), 83521.0);
    }

    TEST(RingTerm, OppositeKindOnRingThreeUnderSquareRoot)
    {
        const Extended q = RingTerm(ImpactShape::SquareRoot, 2, 4.0, 3);
        EXPECT_NEAR(static_cast<double>(q), -0.0920474583051323, 1e-16);
        EXPECT_EQ(q, (Extended { 2 } - Extended { 2.8284271247461903 }) / 9);
    }

    std::vector<std::pair<std::int32_t, std::int32_t>> Cells(
        CellPos centre, std::int32_t r, std::int32_t ring)
    {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (const RingStep &s : RingCells(GridSize, centre.x, centre.y, r))
            if (s.d == ring)
                out.emplace_back(s.cell.x, s.cell.y);
        return out;
    }

    TEST(RingWalk, OrderAtTheCornerAndInTheMiddle)
    {
        using V = std::vector<std::pair<std::int32_t, std::int32_t>>;
        EXPECT_EQ(Cells(Corner, 2, 1), (V { { 55, 1 }, { 1, 2 }, { 2, 1 }, { 1, 55 } }));
        EXPECT_EQ(Cells(Corner, 2, 2),
            (V { { 54, 1 }, { 55, 2 }, { 1, 3 }, { 2, 2 }, { 3, 1 }, { 2, 55 }, { 1, 54 },
                { 55, 55 } }));
        EXPECT_EQ(Cells({ 10, 10 }, 2, 2),
            (V { { 8, 10 }, { 9, 11 }, { 10, 12 }, { 11, 11 }, { 12, 10 }, { 11, 9 }, { 10, 8 },
                { 9, 9 } }));
    }

    TEST(RingWalk, SeventeenRingsAreDistinctAndMissTheCentreDownToTheSmallestWorld)
    {
        for (const std::int32_t size : { GridSize, MinWorldSize, 36, 200 }) {
            const auto cells = RingCells(size, Corner.x, Corner.y, SupportRadius);
            EXPECT_EQ(cells.size(), 612u);
            std::set<std::pair<std::int32_t, std::int32_t>> distinct;
            for (const RingStep &s : cells) {
                distinct.emplace(s.cell.x, s.cell.y);
                EXPECT_TRUE(s.cell.x >= 1 && s.cell.x <= size && s.cell.y >= 1 && s.cell.y <= size);
            }
            EXPECT_EQ(distinct.size(), 612u) << size;
            EXPECT_FALSE(distinct.contains({ 1, 1 })) << size;
        }
        EXPECT_EQ(RingCells(GridSize, 5, 5, ImpactRadius).size(), 480u);
    }

    TEST(MoveImpact, NeighbouringKindAddsNothingAndOppositeSubtractsExceptUnderRU)
    {
        for (const ImpactShape shape : AllShapes) {
            for (std::int32_t p = 0; p <= 4; ++p) {
                const RunOptions options = testing::ImpactOptions(shape, p);
                auto world = testing::EmptyWorld();
                FillRings(*world, Centre, ImpactRadius, [](CellPos, std::int32_t) { return 2; });
                EXPECT_EQ(Bits(MoveImpact(*world, options, Centre, 28, 28, 1)), Bits(0.0));
                auto withEmpty = testing::EmptyWorld();
                auto withOpposite = testing::EmptyWorld();
                testing::SetKind(*withOpposite, { 27, 28 }, 4);
                const double empty = MoveImpact(*withEmpty, options, Centre, 28, 28, 1);
                const double opposite = MoveImpact(*withOpposite, options, Centre, 28, 28, 1);
                if (shape == ImpactShape::RU)
                    EXPECT_BITS(opposite, empty);
                else
                    EXPECT_LT(opposite, empty);
            }
        }
    }

    TEST(MoveImpact, CaptionsNbAndZeroAreTheSameExponent)
    {
        OptionSelection nb, zero;
        testing::Choose(nb, "distance", 0);
        testing::Choose(zero, "distance", 1);
        EXPECT_EQ(ToRunOptions(nb).DistanceExponent, ToRunOptions(zero).DistanceExponent);
    }

    struct UniformCase
    {
        std::int32_t kind; // on every cell within 15 steps
        std::int32_t exponent;
        double expected;
    };

    TEST(MoveImpact, UniformNeighbourhoods)
    {
        const UniformCase cases[] = {
            { 1, 4, 9.599823184780874 },
            { 0, 4, 4.799911592390437 },
            { 4, 4, -9.599823184780874 },
            { 1, 0, 960 },
            { 0, 0, 480 },
            { 4, 0, -960 },
        };
        for (const UniformCase &c : cases) {
            auto world = testing::EmptyWorld();
            FillRings(*world, Centre, ImpactRadius, [&](CellPos, std::int32_t) { return c.kind; });
            const RunOptions options = testing::ImpactOptions(ImpactShape::Linear, c.exponent);
            EXPECT_BITS(MoveImpact(*world, options, Centre, 28, 28, 1), c.expected);
        }
    }

    TEST(MoveImpact, TheActorCellCountsAsEmpty)
    {
        auto world = testing::EmptyWorld();
        FillRings(*world, Centre, ImpactRadius, [](CellPos, std::int32_t) { return 1; });
        const RunOptions options = testing::ImpactOptions(ImpactShape::Linear, 4);
        EXPECT_BITS(MoveImpact(*world, options, { 27, 28 }, 28, 28, 1), 8.599823184780874);
    }

    TEST(ChangeSupport, UniformNeighbourhoodsAndTheSwitchCost)
    {
        auto world = testing::EmptyWorld();
        world->Threshold = 0.5;
        FillRings(*world, Centre, SupportRadius, [](CellPos, std::int32_t) { return 1; });
        testing::SetKind(*world, Centre, 1);
        const RunOptions options = testing::ImpactOptions(ImpactShape::Linear, 4);
        EXPECT_BITS(ChangeSupport(*world, options, 28, 28, 1), 9.603404642774954);
        EXPECT_BITS(ChangeSupport(*world, options, 28, 28, 4), -11.603404642774954);
        EXPECT_EQ(SwitchCost(*world, 4, 1), 2.0);
        EXPECT_EQ(SwitchCost(*world, 2, 1), 1.0);
        EXPECT_EQ(SwitchCost(*world, 1, 1), 0.0);
    }

    /// Opposite kind on run 1 of every ring, everything else within 17 steps empty, the centre of
    /// kind 1: a pattern whose value depends on the precision and the order of the sum.
    std::unique_ptr<World> RunOnePattern(CellPos centre)
    {
        auto world = testing::EmptyWorld();
        testing::SetKind(*world, centre, 1);
        for (std::int32_t d = 1; d <= SupportRadius; ++d)
            for (std::int32_t t = 0; t < d; ++t)
                testing::SetKind(
                    *world, { Wrap(centre.x - d + t, GridSize), Wrap(centre.y + t, GridSize) }, 4);
        return world;
    }

    TEST(MoveImpact, OrderAndPrecisionOfTheSum)
    {
        const RunOptions options = testing::ImpactOptions(ImpactShape::Linear, 3);
        for (const CellPos centre : { Centre, Corner }) {
            const auto world = RunOnePattern(centre);
            EXPECT_BITS(
                MoveImpact(*world, options, centre, centre.x, centre.y, 1), 1.5804402834449767);
            EXPECT_BITS(ChangeSupport(*world, options, centre.x, centre.y, 1), 1.587806741057428);
        }
    }

    TEST(MoveImpact, TheWrongSumsReallyDiffer)
    {
        // Rounding each term to a double, or carrying the whole sum with 64 bits, gives other
        // values: the pattern tells the three apart.
        const RunOptions options = testing::ImpactOptions(ImpactShape::Linear, 3);
        const auto world = RunOnePattern(Centre);
        double termsRounded = 0.0;
        Extended carried = 0;
        RingWalk(GridSize, 28, 28, ImpactRadius, [&](CellPos cell, std::int32_t d) {
            const double s =
                world->KindDistance[1][static_cast<std::size_t>(KindAt(*world, cell.x, cell.y))];
            const Extended q = RingTerm(options.ImpactShape, options.DistanceExponent, s, d);
            termsRounded = static_cast<double>(
                Extended { static_cast<double>(q) } + Extended { termsRounded });
            carried = q + carried;
        });
        EXPECT_BITS(termsRounded, 1.5804402834449773);
        EXPECT_BITS(static_cast<double>(carried), 1.580440283444987);
    }

} // namespace
} // namespace korvane
