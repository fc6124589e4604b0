#include "model/cell_indices.hpp"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace korvane {
namespace {

    struct Layout
    {
        std::int32_t size;
        std::int32_t tile;
    };

    // Without tiles, and in tiles that fit the side, that leave spare indices at the edges, and
    // that are as large as the side or larger.
    constexpr Layout Layouts[] = { { 11, 0 }, { 55, 0 }, { 35, 16 }, { 64, 16 }, { 37, 4 },
        { 16, 16 }, { 11, 16 } };

    TEST(CellIndices, EveryCellHasItsOwnIndexAndTheSpareOnesNone)
    {
        for (const Layout l : Layouts) {
            const CellIndices cells(l.size, l.tile);
            EXPECT_EQ(cells.TileSide(), l.tile);
            std::set<std::size_t> seen;
            std::vector<std::size_t> inScanOrder;
            for (std::int32_t x = 1; x <= l.size; ++x) {
                for (std::int32_t y = 1; y <= l.size; ++y) {
                    const std::size_t idx = cells.IndexOf({ x, y });
                    ASSERT_LT(idx, cells.Count());
                    EXPECT_TRUE(seen.insert(idx).second);
                    EXPECT_EQ(cells.PosOf(idx), (CellPos { x, y }));
                    EXPECT_TRUE(cells.IsCell(idx));
                    inScanOrder.push_back(idx);
                }
            }
            for (std::size_t i = 0; i < inScanOrder.size(); ++i)
                EXPECT_EQ(cells.ScanKey(inScanOrder[i]), i);
            for (std::size_t idx = 0; idx < cells.Count(); ++idx)
                EXPECT_EQ(cells.IsCell(idx), seen.contains(idx)) << idx;
            if (l.tile == 0) {
                EXPECT_EQ(cells.Count(), static_cast<std::size_t>(l.size * l.size));
            }
        }
    }

    TEST(CellIndices, ThePiecesHoldTheCellsNearACellOnceAtConsecutiveIndices)
    {
        for (const Layout l : Layouts) {
            const CellIndices cells(l.size, l.tile);
            const std::int32_t largest = (l.size - 1) / 2;
            for (const std::int32_t radius : { 0, 1, largest / 2, largest }) {
                for (const CellPos centre :
                    { CellPos { 1, 1 }, CellPos { l.size, l.size }, CellPos { 5, l.size - 2 },
                        CellPos { (l.size + 1) / 2, (l.size + 1) / 2 } }) {
                    // Every cell within the radius, with its offsets, as the pieces give them.
                    std::map<std::size_t, std::pair<std::int32_t, std::int32_t>> got;
                    cells.ForEachPiece(centre, radius,
                        [&](std::size_t first, std::int32_t count, std::int32_t across,
                            std::int32_t dy) {
                            ASSERT_GE(count, 1);
                            const CellPos start = cells.PosOf(first);
                            for (std::int32_t i = 0; i < count; ++i) {
                                const CellPos p = cells.PosOf(first + static_cast<std::size_t>(i));
                                EXPECT_EQ(p.x, start.x); // one column
                                EXPECT_TRUE(got.emplace(first + static_cast<std::size_t>(i),
                                                   std::pair { across, dy + i })
                                                .second);
                            }
                        });
                    std::map<std::size_t, std::pair<std::int32_t, std::int32_t>> expected;
                    for (std::int32_t dx = -radius; dx <= radius; ++dx)
                        for (std::int32_t dy = -RingReach(radius, dx); dy <= RingReach(radius, dx);
                             ++dy)
                            expected.emplace(cells.IndexOf({ Wrap(centre.x + dx, l.size),
                                                 Wrap(centre.y + dy, l.size) }),
                                std::pair { dx < 0 ? -dx : dx, dy });
                    EXPECT_EQ(got, expected) << l.size << "/" << l.tile << " r " << radius;
                }
            }
        }
    }

    TEST(CellIndices, ARunOfRowsLongerThanTheColumnMeetsRowsTwice)
    {
        const CellIndices cells(35, 16);
        std::vector<std::int32_t> rows;
        cells.ForEachRowPiece(
            3, -10, 40, [&](std::size_t first, std::int32_t count, std::int32_t y) {
                for (std::int32_t i = 0; i < count; ++i) {
                    rows.push_back(y + i);
                    EXPECT_EQ(cells.PosOf(first + static_cast<std::size_t>(i)),
                        (CellPos { 3, Wrap(y + i, 35) }));
                }
            });
        std::vector<std::int32_t> expected;
        for (std::int32_t y = -10; y <= 40; ++y)
            expected.push_back(y);
        EXPECT_EQ(rows, expected);
    }

} // namespace
} // namespace korvane
