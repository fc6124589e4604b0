// The pattern measures: hand-built grids whose counts are known, random grids against a plain
// count of each cell's four neighbours and a flood fill of the clusters, and the measures kept
// when the torus is shifted or turned.

#include "model/measures.hpp"
#include "tests/support/worlds.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace korvane {
namespace {

    /// A grid from rows of digits, the first row at y = 0.
    struct Grid
    {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::uint8_t> kinds;

        static Grid Of(const std::vector<std::string> &rows)
        {
            Grid grid { static_cast<std::int32_t>(rows.front().size()),
                static_cast<std::int32_t>(rows.size()), {} };
            for (const std::string &row : rows)
                for (const char c : row)
                    grid.kinds.push_back(static_cast<std::uint8_t>(c - '0'));
            return grid;
        }

        std::uint8_t At(std::int32_t x, std::int32_t y) const
        {
            const std::int32_t wx = ((x % width) + width) % width;
            const std::int32_t wy = ((y % height) + height) % height;
            return kinds[static_cast<std::size_t>(wy * width + wx)];
        }

        PatternMeasures Measure() const { return MeasurePattern(kinds, width, height); }
    };

    /// The measures counted the plain way: each cell's four neighbours one by one (a neighbour
    /// that a small torus repeats counted each time), the clusters by a flood fill.
    PatternMeasures Counted(const Grid &grid)
    {
        PatternMeasures m;
        const std::int32_t steps[4][2] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } };
        std::int64_t unlikeSeen = 0;
        for (std::int32_t y = 0; y < grid.height; ++y)
            for (std::int32_t x = 0; x < grid.width; ++x) {
                const std::uint8_t kind = grid.At(x, y);
                if (kind == 0)
                    continue;
                for (const auto &s : steps) {
                    const std::uint8_t other = grid.At(x + s[0], y + s[1]);
                    if (other == 0)
                        continue;
                    ++m.occupiedNeighbours[kind - 1u];
                    if (other == kind)
                        ++m.likeNeighbours[kind - 1u];
                    else
                        ++unlikeSeen;
                }
            }
        m.unlikePairs = unlikeSeen / 2;
        std::vector<bool> seen(grid.kinds.size(), false);
        for (std::int32_t y = 0; y < grid.height; ++y)
            for (std::int32_t x = 0; x < grid.width; ++x) {
                const std::uint8_t kind = grid.At(x, y);
                const auto start = static_cast<std::size_t>(y * grid.width + x);
                if (kind == 0 || seen[start])
                    continue;
                std::int64_t size = 0;
                std::vector<std::pair<std::int32_t, std::int32_t>> todo { { x, y } };
                seen[start] = true;
                while (!todo.empty()) {
                    const auto [cx, cy] = todo.back();
                    todo.pop_back();
                    ++size;
                    for (const auto &s : steps) {
                        const std::int32_t nx = (cx + s[0] + grid.width) % grid.width;
                        const std::int32_t ny = (cy + s[1] + grid.height) % grid.height;
                        const auto n = static_cast<std::size_t>(ny * grid.width + nx);
                        if (!seen[n] && grid.kinds[n] == kind) {
                            seen[n] = true;
                            todo.emplace_back(nx, ny);
                        }
                    }
                }
                ++m.clusters[kind - 1u];
                m.largest[kind - 1u] = std::max(m.largest[kind - 1u], size);
            }
        return m;
    }

    TEST(MeasurePattern, HandBuiltGridsGiveTheirCounts)
    {
        using Counts = std::array<std::int64_t, KindCount>;
        const struct
        {
            std::vector<std::string> rows;
            Counts like, occupied, clusters, largest;
            std::int64_t unlike;
        } cases[] = {
            // Nobody: nothing to count.
            { { "000", "000", "000" }, {}, {}, {}, {}, 0 },
            // A 2 x 2 block: each cell has two alike neighbours inside it, one cluster of four.
            { { "1100", "1100", "0000", "0000" }, { 8, 0, 0, 0 }, { 8, 0, 0, 0 }, { 1, 0, 0, 0 },
                { 4, 0, 0, 0 }, 0 },
            // Cells on opposite edges are neighbours on the torus, one cluster across the edge.
            { { "2002", "0000", "0000", "0000" }, { 0, 2, 0, 0 }, { 0, 2, 0, 0 }, { 0, 1, 0, 0 },
                { 0, 2, 0, 0 }, 0 },
            { { "0300", "0000", "0000", "0300" }, { 0, 0, 2, 0 }, { 0, 0, 2, 0 }, { 0, 0, 1, 0 },
                { 0, 0, 2, 0 }, 0 },
            // A checkerboard: every neighbour of another kind, every cell a cluster of its own.
            { { "1212", "2121", "1212", "2121" }, {}, { 32, 32, 0, 0 }, { 8, 8, 0, 0 },
                { 1, 1, 0, 0 }, 32 },
            // Kind 4 in two clusters (three cells and one), the single one beside a 1 and a 2.
            { { "44400", "00014", "00002", "00000", "00000" }, { 0, 0, 0, 4 }, { 1, 1, 0, 6 },
                { 1, 1, 0, 2 }, { 1, 1, 0, 3 }, 2 },
            // Tori of side 1 and 2: a cell's neighbours repeat and count as often as they appear.
            { { "1" }, { 4, 0, 0, 0 }, { 4, 0, 0, 0 }, { 1, 0, 0, 0 }, { 1, 0, 0, 0 }, 0 },
            { { "12" }, { 2, 2, 0, 0 }, { 4, 4, 0, 0 }, { 1, 1, 0, 0 }, { 1, 1, 0, 0 }, 2 },
        };
        for (const auto &c : cases) {
            const PatternMeasures m = Grid::Of(c.rows).Measure();
            const std::string context = ::testing::PrintToString(c.rows);
            EXPECT_EQ(m.likeNeighbours, c.like) << context;
            EXPECT_EQ(m.occupiedNeighbours, c.occupied) << context;
            EXPECT_EQ(m.clusters, c.clusters) << context;
            EXPECT_EQ(m.largest, c.largest) << context;
            EXPECT_EQ(m.unlikePairs, c.unlike) << context;
        }
    }

    TEST(MeasurePattern, TheShareOfAlikeNeighboursIsNoneWithoutOccupiedOnes)
    {
        const PatternMeasures m =
            Grid::Of({ "44400", "00014", "00002", "00000", "00000" }).Measure();
        EXPECT_EQ(m.Like(1), 0.0);
        EXPECT_EQ(m.Like(3), std::nullopt);
        EXPECT_EQ(m.Like(4), 4.0 / 6.0);
        EXPECT_EQ(Grid::Of({ "1100", "1100", "0000", "0000" }).Measure().Like(1), 1.0);
    }

    /// Random grids of sides 1 to 12, sparse to full: the plain count's measures, the same on
    /// the torus shifted and turned a quarter, and in a world of the same grid.
    TEST(MeasurePattern, RandomGridsAgreeWithThePlainCountShiftedAndTurned)
    {
        std::mt19937 random(424242);
        for (int n = 0; n < 3000; ++n) {
            Grid grid;
            grid.width = 1 + static_cast<std::int32_t>(random() % 12);
            grid.height = 1 + static_cast<std::int32_t>(random() % 12);
            const auto fill = random() % 101;
            const auto kindsUsed = 1 + random() % 4;
            for (std::int32_t i = 0; i < grid.width * grid.height; ++i)
                grid.kinds.push_back(random() % 100 < fill
                        ? static_cast<std::uint8_t>(1 + random() % kindsUsed)
                        : std::uint8_t { 0 });
            const PatternMeasures m = grid.Measure();
            const std::string context = std::to_string(grid.width) + " x "
                + std::to_string(grid.height) + ", case " + std::to_string(n);
            ASSERT_EQ(m, Counted(grid)) << context;

            const std::int32_t dx = static_cast<std::int32_t>(random() % 12);
            const std::int32_t dy = static_cast<std::int32_t>(random() % 12);
            Grid shifted = grid;
            Grid turned { grid.height, grid.width, grid.kinds };
            for (std::int32_t y = 0; y < grid.height; ++y)
                for (std::int32_t x = 0; x < grid.width; ++x) {
                    shifted.kinds[static_cast<std::size_t>(y * grid.width + x)] =
                        grid.At(x + dx, y + dy);
                    // Column x of the grid is row x of the turned one, read from the bottom up.
                    turned
                        .kinds[static_cast<std::size_t>(x * grid.height + (grid.height - 1 - y))] =
                        grid.At(x, y);
                }
            EXPECT_EQ(shifted.Measure(), m) << context << ", shifted " << dx << ", " << dy;
            EXPECT_EQ(turned.Measure(), m) << context << ", turned";
        }
    }

    TEST(MeasurePattern, AWorldIsMeasuredAsItsGrid)
    {
        std::mt19937 random(7);
        WorldShape shape;
        shape.Size = 35;
        auto world = testing::EmptyWorld(shape);
        Grid grid { 35, 35, std::vector<std::uint8_t>(35 * 35, 0) };
        for (int i = 0; i < 400; ++i) {
            const auto x = static_cast<std::int32_t>(random() % 35);
            const auto y = static_cast<std::int32_t>(random() % 35);
            const auto kind = static_cast<std::int32_t>(1 + random() % 4);
            testing::SetKind(*world, CellPos { x + 1, y + 1 }, kind);
            grid.kinds[static_cast<std::size_t>(y * 35 + x)] = static_cast<std::uint8_t>(kind);
        }
        EXPECT_EQ(MeasurePattern(*world), Counted(grid));
    }

    TEST(SixDigitShare, RoundsToTheNearestTiesToEven)
    {
        const struct
        {
            std::int64_t numerator, denominator;
            const char *text;
        } cases[] = {
            { 0, 5, "0.000000" },
            { 7, 7, "1.000000" },
            { 1, 3, "0.333333" },
            { 2, 3, "0.666667" },
            { 512346, 1000000, "0.512346" },
            { 1, 2000000, "0.000000" }, // halfway, to the even 0
            { 3, 2000000, "0.000002" }, // halfway, to the even 2
            { 5, 2000000, "0.000002" },
            { 1999999, 2000000, "1.000000" },
            { 4999999999999, 5000000000000, "1.000000" },
        };
        for (const auto &c : cases)
            EXPECT_EQ(SixDigitShare(c.numerator, c.denominator), c.text)
                << c.numerator << " / " << c.denominator;
    }

} // namespace
} // namespace korvane
