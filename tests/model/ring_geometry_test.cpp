#include "model/ring_geometry.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace korvane {
namespace {

    std::vector<std::pair<Offset, std::int32_t>> Offsets(std::int32_t r)
    {
        std::vector<std::pair<Offset, std::int32_t>> out;
        ForEachRingOffset(r, [&](Offset o, std::int32_t d) { out.emplace_back(o, d); });
        return out;
    }

    TEST(RingGeometry, EachRingHoldsTheCellsAtItsDistanceOnceInWalkOrder)
    {
        for (const std::int32_t r : { 1, 2, 5, 17, 40 }) {
            const auto offsets = Offsets(r);
            ASSERT_EQ(offsets.size(), static_cast<std::size_t>(RingCellCount(r)));
            std::set<std::pair<std::int32_t, std::int32_t>> distinct;
            std::int32_t previous = 1;
            for (const auto &[o, d] : offsets) {
                EXPECT_EQ(RingOf(o), d);
                EXPECT_GE(d, previous); // ring by ring
                previous = d;
                distinct.emplace(o.dx, o.dy);
            }
            EXPECT_EQ(distinct.size(), offsets.size());
            // Every offset within r but the centre is on some ring.
            std::size_t within = 0;
            for (std::int32_t dx = -r; dx <= r; ++dx)
                for (std::int32_t dy = -r; dy <= r; ++dy)
                    within += RingOf(dx, dy) >= 1 && RingOf(dx, dy) <= r ? 1u : 0u;
            EXPECT_EQ(within, offsets.size());
        }
        // Ring 2: from two to the left, then below, right and above.
        std::vector<Offset> ring2;
        for (const auto &[o, d] : Offsets(2))
            if (d == 2)
                ring2.push_back(o);
        EXPECT_EQ(ring2,
            (std::vector<Offset> { { -2, 0 }, { -1, 1 }, { 0, 2 }, { 1, 1 }, { 2, 0 }, { 1, -1 },
                { 0, -2 }, { -1, -1 } }));
    }

    TEST(RingGeometry, TheColumnsHoldTheCellsWithinTheRingsAndTheCentre)
    {
        for (const std::int32_t r : { 0, 1, 3, 15 }) {
            std::set<std::pair<std::int32_t, std::int32_t>> cells;
            std::int32_t last = -r - 1;
            ForEachRingColumn(r, [&](std::int32_t dx, std::int32_t reach) {
                EXPECT_EQ(dx, last + 1);
                last = dx;
                for (std::int32_t dy = -reach; dy <= reach; ++dy)
                    cells.emplace(dx, dy);
            });
            EXPECT_EQ(last, r);
            EXPECT_EQ(cells.size(), static_cast<std::size_t>(RingCellCount(r) + 1));
            for (const auto &[dx, dy] : cells)
                EXPECT_LE(RingOf(dx, dy), r);
        }
        EXPECT_LT(RingReach(3, 4), 0);
    }

    TEST(RingGeometry, TheNeighboursAreRingOneAndEachPairIsAForwardNeighbourOnce)
    {
        std::vector<Offset> ring1;
        for (const auto &[o, d] : Offsets(1))
            ring1.push_back(o);
        EXPECT_EQ(ring1, std::vector<Offset>(Neighbours.begin(), Neighbours.end()));
        std::vector<Offset> both;
        for (const Offset o : ForwardNeighbours) {
            both.push_back(o);
            both.push_back({ -o.dx, -o.dy });
        }
        for (const Offset n : Neighbours)
            EXPECT_EQ(std::count(both.begin(), both.end(), n), 1);
        EXPECT_EQ(both.size(), Neighbours.size());
    }

    TEST(RingGeometry, TheTorusRingIsTheShortestWayRound)
    {
        for (const std::int32_t size : { 3, 4, 35, 36, 55 }) {
            for (std::int32_t a = 1; a <= size; ++a) {
                for (std::int32_t b = 1; b <= size; ++b) {
                    const std::int32_t offset = TorusOffset(a, b, size);
                    EXPECT_EQ(Wrap(a + offset, size), b);
                    std::int32_t shortest = size;
                    for (const std::int32_t way : { b - a, b - a + size, b - a - size })
                        shortest = std::min(shortest, way < 0 ? -way : way);
                    EXPECT_EQ(offset < 0 ? -offset : offset, shortest)
                        << size << " " << a << " " << b;
                }
            }
        }
        EXPECT_EQ(TorusRing({ 1, 1 }, { 55, 55 }, 55), 2);
        EXPECT_EQ(TorusRing({ 10, 10 }, { 13, 6 }, 55), 7);
    }

    TEST(RingGeometry, TheSmallestSideKeepsTheRingsApartAndOneLessDoesNot)
    {
        for (const std::int32_t r : { 1, 2, 9, 17 }) {
            const auto distinctOn = [r](std::int32_t size) {
                std::set<std::pair<std::int32_t, std::int32_t>> cells;
                bool missesCentre = true;
                RingWalk(size, 1, 1, r, [&](CellPos cell, std::int32_t) {
                    cells.emplace(cell.x, cell.y);
                    missesCentre = missesCentre && cell != CellPos { 1, 1 };
                });
                return missesCentre && cells.size() == static_cast<std::size_t>(RingCellCount(r));
            };
            EXPECT_TRUE(distinctOn(SmallestSideFor(r))) << r;
            EXPECT_FALSE(distinctOn(SmallestSideFor(r) - 1)) << r;
        }
    }

} // namespace
} // namespace korvane
