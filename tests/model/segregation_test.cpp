// The segregation indices on grids whose values are known, and on random grids against an
// implementation of this file's own: blocks counted cell by cell from each cell's block number,
// each index from its textbook form (dissimilarity from the two shares, Moran's I from the
// double sum over the neighbours, entropy from each block's entropy, with the C library's
// logarithm), and the bits of a fixed set of grids as a constant that every platform must give.

#include "model/init.hpp"
#include "model/numeric.hpp"
#include "model/random.hpp"
#include "model/segregation.hpp"
#include "tests/model/platform_bits.hpp"
#include "tests/support/worlds.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace korvane {
namespace {

    // The references divide two integers as doubles, which is the nearest double only where
    // double arithmetic is not carried out in a wider type.
    static_assert(FLT_EVAL_METHOD == 0);

    constexpr std::size_t Kinds = KindCount + 1;

    using Grid = testing::KindGrid;
    using testing::GridShape;
    using testing::GridShapes;
    using testing::MakeGrid;
    using testing::Population;
    using testing::Populations;
    using testing::RandomGrid;

    SegregationIndices Measure(const Grid &g, std::int32_t side)
    {
        return MeasureSegregation(g.kinds, g.width, g.height, side);
    }

    struct Block
    {
        std::array<std::int64_t, Kinds> count {};
        std::int64_t agents = 0;
    };

    /// Each cell added to the block of number (y / side) · columns + x / side.
    std::vector<Block> BlocksOf(const Grid &g, std::int32_t side)
    {
        const std::int32_t columns = (g.width + side - 1) / side;
        const std::int32_t rows = (g.height + side - 1) / side;
        std::vector<Block> blocks(static_cast<std::size_t>(columns * rows));
        for (std::int32_t y = 0; y < g.height; ++y)
            for (std::int32_t x = 0; x < g.width; ++x) {
                Block &b = blocks[static_cast<std::size_t>((y / side) * columns + x / side)];
                ++b.count[g.At(x, y)];
                b.agents += g.At(x, y) != 0;
            }
        return blocks;
    }

    struct Totals
    {
        std::array<std::int64_t, Kinds> agents {};
        std::int64_t all = 0;
    };

    Totals TotalsOf(const std::vector<Block> &blocks)
    {
        Totals t;
        for (const Block &b : blocks)
            for (std::size_t k = 1; k < Kinds; ++k) {
                t.agents[k] += b.count[k];
                t.all += b.count[k];
            }
        return t;
    }

    /// p / q as the nearest double, both exact as doubles.
    double Ratio(std::int64_t p, std::int64_t q)
    {
        EXPECT_LT(std::abs(p), std::int64_t { 1 } << 53);
        EXPECT_LT(q, std::int64_t { 1 } << 53);
        return static_cast<double>(p) / static_cast<double>(q);
    }

    /// ½ Σ_j |a_j / A - r_j / R|, with r the other agents, as one fraction.
    std::optional<double> ReferenceDissimilarity(
        const std::vector<Block> &blocks, const Totals &t, std::size_t k)
    {
        const std::int64_t a = t.agents[k];
        const std::int64_t r = t.all - a;
        if (a == 0 || r == 0)
            return std::nullopt;
        std::int64_t sum = 0;
        for (const Block &b : blocks)
            sum += std::abs(b.count[k] * r - (b.agents - b.count[k]) * a);
        return Ratio(sum, 2 * a * r);
    }

    /// Σ_j (a_j / A)(a_j / t_j) in long double, block by block.
    std::optional<long double> ReferenceIsolation(
        const std::vector<Block> &blocks, const Totals &t, std::size_t k)
    {
        if (t.agents[k] == 0)
            return std::nullopt;
        long double sum = 0;
        for (const Block &b : blocks)
            if (b.agents > 0)
                sum += static_cast<long double>(b.count[k]) / static_cast<long double>(t.agents[k])
                    * (static_cast<long double>(b.count[k]) / static_cast<long double>(b.agents));
        return sum;
    }

    /// Isolation as the model defines its arithmetic: Σ over the block totals t, in increasing
    /// order, of (Σ a² over the blocks of that total) / t, then divided by A, in Extended.
    std::optional<double> DefinedIsolation(
        const std::vector<Block> &blocks, const Totals &t, std::size_t k)
    {
        if (t.agents[k] == 0)
            return std::nullopt;
        std::map<std::int64_t, std::int64_t> squares;
        for (const Block &b : blocks)
            if (b.agents > 0)
                squares[b.agents] += b.count[k] * b.count[k];
        [[maybe_unused]] const ExtendedPrecisionScope precision;
        Extended sum { 0 };
        for (const auto &[agents, s] : squares)
            if (s != 0)
                sum += Extended(s) / Extended(agents);
        return static_cast<double>(sum / Extended(t.agents[k]));
    }

    /// Σ_j (t_j / T) (E - E_j) / E, E the entropy of the whole, E_j of block j, in long double.
    std::optional<long double> ReferenceEntropy(const std::vector<Block> &blocks, const Totals &t)
    {
        const auto entropyOf = [](const std::array<std::int64_t, Kinds> &count, std::int64_t all) {
            long double e = 0;
            for (std::size_t k = 1; k < Kinds; ++k)
                if (count[k] > 0) {
                    const long double p =
                        static_cast<long double>(count[k]) / static_cast<long double>(all);
                    e -= p * std::log(p);
                }
            return e;
        };
        const long double whole = entropyOf(t.agents, t.all);
        if (std::count_if(t.agents.begin() + 1, t.agents.end(), [](auto a) { return a > 0; }) < 2)
            return std::nullopt;
        long double sum = 0;
        for (const Block &b : blocks)
            if (b.agents > 0)
                sum += static_cast<long double>(b.agents) / static_cast<long double>(t.all)
                    * (whole - entropyOf(b.count, b.agents)) / whole;
        return sum;
    }

    /// (N / W) Σ_i Σ_j∈nb(i) (z_i - z̄)(z_j - z̄) / Σ_i (z_i - z̄)², W = 4N, in integers N z - n.
    std::optional<double> ReferenceMoran(const Grid &g, std::uint8_t kind)
    {
        const std::int64_t cells = std::int64_t { g.width } * g.height;
        const auto n = static_cast<std::int64_t>(std::count(g.kinds.begin(), g.kinds.end(), kind));
        if (n == 0 || n == cells)
            return std::nullopt;
        const auto deviation = [&](std::int32_t x, std::int32_t y) {
            return cells * (g.At(x, y) == kind) - n;
        };
        std::int64_t cross = 0;
        std::int64_t square = 0;
        for (std::int32_t y = 0; y < g.height; ++y)
            for (std::int32_t x = 0; x < g.width; ++x) {
                const std::int64_t d = deviation(x, y);
                square += d * d;
                cross += d
                    * (deviation((x + 1) % g.width, y) + deviation((x + g.width - 1) % g.width, y)
                        + deviation(x, (y + 1) % g.height)
                        + deviation(x, (y + g.height - 1) % g.height));
            }
        return Ratio(cross, 4 * square);
    }

    Grid Checkerboard(std::int32_t side)
    {
        return MakeGrid(side, side, [](std::int32_t x, std::int32_t y) { return (x + y) % 2 + 1; });
    }

    /// Vertical bands `width` cells wide, kinds 1 and 2 in turn.
    Grid Stripes(std::int32_t side, std::int32_t width)
    {
        return MakeGrid(
            side, side, [=](std::int32_t x, std::int32_t) { return x / width % 2 + 1; });
    }

    /// A 2B x 2B grid, a block of each kind.
    Grid BlockPerKind(std::int32_t b)
    {
        return MakeGrid(2 * b, 2 * b,
            [=](std::int32_t x, std::int32_t y) { return 1 + (x >= b) + 2 * (y >= b); });
    }

    using Values = std::array<std::optional<double>, KindCount>;
    const std::optional<double> none;

    struct KnownCase
    {
        const char *name;
        Grid grid;
        std::int32_t side;
        Values dissimilarity;
        std::optional<double> entropy; ///< exact; see entropyNear otherwise
        Values isolation;
        std::optional<Values> moran; ///< none: not checked here
        std::optional<long double> entropyNear = std::nullopt; ///< within 1e-15, where not exact
    };

    /// h(p) = -p ln p - (1 - p) ln(1 - p) over ln 2.
    long double Bits(long double p)
    {
        return -(p * std::log(p) + (1 - p) * std::log(1 - p)) / std::log(2.0L);
    }

    std::vector<KnownCase> KnownCases()
    {
        std::vector<KnownCase> cases;
        // Every 2 x 2 block holds two of each kind: even, exposed, each cell's neighbours unlike.
        cases.push_back(
            { "checkerboard, blocks of 2", Checkerboard(10), 2, { 0.0, 0.0, none, none }, 0.0,
                { 0.5, 0.5, none, none }, Values { -1.0, -1.0, none, none } });
        // 5 x 5 blocks hold 13 and 12 in turn: |13·100 - 25·50| = 50 in each of 4 blocks, over
        // 2·50·50; isolation (2·13² + 2·12²) / 25 / 50.
        cases.push_back({ "checkerboard, blocks of 5", Checkerboard(10), 5,
            { 0.04, 0.04, none, none }, none, { 0.5008, 0.5008, none, none },
            Values { -1.0, -1.0, none, none }, 1 - Bits(0.52L) });
        // Bands as wide as the blocks: each block of one kind. Moran's I (w - 1) / w for bands w
        // wide: a kind's cells pair with the cell below, and with the right one but at a band's
        // edge.
        cases.push_back(
            { "stripes 5 wide, blocks of 5", Stripes(20, 5), 5, { 1.0, 1.0, none, none }, 1.0,
                { 1.0, 1.0, none, none }, Values { 0.8, 0.8, none, none } });
        // Bands one cell wide: every block even but for its odd column; Moran's I 0 (as many like
        // neighbours as unlike).
        cases.push_back(
            { "stripes 1 wide, blocks of 2", Stripes(20, 1), 2, { 0.0, 0.0, none, none }, 0.0,
                { 0.5, 0.5, none, none }, Values { 0.0, 0.0, none, none } });
        // Four 5 x 5 blocks on a 10 x 10 torus: P = 40 like pairs a kind, n = 25, N = 100:
        // (40·100 - 2·625) / (2·25·75) = 11/15.
        cases.push_back({ "a block per kind", BlockPerKind(5), 5, { 1.0, 1.0, 1.0, 1.0 }, 1.0,
            { 1.0, 1.0, 1.0, 1.0 }, Values { 11.0 / 15, 11.0 / 15, 11.0 / 15, 11.0 / 15 } });
        // Side 6 with blocks of 5: the last column and row are blocks of 5 x 1, 1 x 5 and 1 x 1
        // cells. Blocks hold 15|10, 0|5, 3|2, 0|1 of kinds 1|2 (T = 36, 18 of each):
        // D = (90 + 90 + 18 + 18) / (2·18·18) = 1/3; xPx = (15²/25 + 3²/5) / 18 = 0.6;
        // I = (30·36 - 2·18²) / (2·18·18) = 2/3; H = 1 - (25 + 5) h(0.6) / 36.
        cases.push_back({ "partial blocks",
            MakeGrid(6, 6, [](std::int32_t x, std::int32_t) { return x < 3 ? 1 : 2; }), 5,
            { 1.0 / 3, 1.0 / 3, none, none }, none, { 0.6, 0.6, none, none },
            Values { 2.0 / 3, 2.0 / 3, none, none }, 1 - 30 * Bits(0.6L) / 36 });
        // Empty cells count for nothing: each block holds as many of kind 1 as of kind 2, with 1,
        // 3, 5 or 7 cells empty. Counted as agents of a third kind they would make it uneven.
        cases.push_back({ "empty cells ignored",
            MakeGrid(10, 10,
                [](std::int32_t x, std::int32_t y) {
                    const std::int32_t block = (y / 5) * 2 + x / 5;
                    const std::int32_t cell = (y % 5) * 5 + x % 5;
                    if (cell < 2 * block + 1)
                        return 0;
                    return 1 + cell % 2;
                }),
            5, { 0.0, 0.0, none, none }, 0.0, { 0.5, 0.5, none, none }, std::nullopt });
        // One agent among empty cells, one of another kind: Moran's I -1/(N - 1), the
        // expectation under randomness.
        cases.push_back({ "two agents",
            MakeGrid(35, 35,
                [](std::int32_t x, std::int32_t y) {
                    return x == 0 && y == 0 ? 1 : (x == 20 && y == 20 ? 3 : 0);
                }),
            5, { 1.0, none, 1.0, none }, 1.0, { 1.0, none, 1.0, none },
            Values { -1.0 / 1224, none, -1.0 / 1224, none } });
        return cases;
    }

    TEST(Segregation, KnownValues)
    {
        for (KnownCase &c : KnownCases()) {
            SCOPED_TRACE(c.name);
            const SegregationIndices m = Measure(c.grid, c.side);
            EXPECT_EQ(m.dissimilarity, c.dissimilarity);
            EXPECT_EQ(m.isolation, c.isolation);
            if (c.moran) {
                EXPECT_EQ(m.moran, *c.moran);
            }
            if (c.entropyNear) {
                ASSERT_TRUE(m.entropy);
                EXPECT_NEAR(*m.entropy, static_cast<double>(*c.entropyNear), 1e-15);
            } else {
                EXPECT_EQ(m.entropy, c.entropy);
            }
        }
    }

    TEST(Segregation, AgreesWithTheReferenceOnRandomGrids)
    {
        std::uint32_t seed = 1;
        for (const GridShape &c : GridShapes)
            for (const Population &p : Populations)
                for (int repeat = 0; repeat < 4; ++repeat) {
                    const Grid g =
                        RandomGrid(c.width, c.height, ++seed, p.empty, p.shares, p.patch);
                    SCOPED_TRACE(::testing::Message()
                        << c.width << " x " << c.height << ", blocks of " << c.side << ", seed "
                        << seed);
                    const SegregationIndices m = Measure(g, c.side);
                    const auto blocks = BlocksOf(g, c.side);
                    const Totals t = TotalsOf(blocks);
                    for (std::size_t k = 1; k < Kinds; ++k) {
                        SCOPED_TRACE(::testing::Message() << "kind " << k);
                        EXPECT_EQ(m.dissimilarity[k - 1], ReferenceDissimilarity(blocks, t, k));
                        EXPECT_EQ(m.moran[k - 1], ReferenceMoran(g, static_cast<std::uint8_t>(k)));
                        EXPECT_EQ(m.isolation[k - 1], DefinedIsolation(blocks, t, k));
                        const auto isolation = ReferenceIsolation(blocks, t, k);
                        ASSERT_EQ(m.isolation[k - 1].has_value(), isolation.has_value());
                        if (isolation) {
                            EXPECT_NEAR(*m.isolation[k - 1], static_cast<double>(*isolation),
                                1e-15 * static_cast<double>(*isolation));
                            // At least the kind's share of all agents, at most 1.
                            EXPECT_GE(*m.isolation[k - 1] * (1 + 1e-15),
                                static_cast<double>(t.agents[k]) / static_cast<double>(t.all));
                            EXPECT_LE(*m.isolation[k - 1], 1.0);
                        }
                    }
                    const auto entropy = ReferenceEntropy(blocks, t);
                    ASSERT_EQ(m.entropy.has_value(), entropy.has_value());
                    if (entropy) {
                        EXPECT_NEAR(*m.entropy, static_cast<double>(*entropy), 1e-13);
                        EXPECT_GE(*m.entropy, 0.0);
                        EXPECT_LE(*m.entropy, 1.0);
                    }
                }
    }

    /// The grid with rows and columns exchanged.
    Grid Transposed(const Grid &g)
    {
        return MakeGrid(
            g.height, g.width, [&](std::int32_t x, std::int32_t y) { return g.At(y, x); });
    }

    /// The grid moved by (dx, dy) on the torus.
    Grid Moved(const Grid &g, std::int32_t dx, std::int32_t dy)
    {
        return MakeGrid(g.width, g.height, [&](std::int32_t x, std::int32_t y) {
            return g.At((x + g.width - dx) % g.width, (y + g.height - dy) % g.height);
        });
    }

    TEST(Segregation, SameBitsForTheSameCountsInAnotherOrder)
    {
        std::uint32_t seed = 100;
        for (const GridShape &c : GridShapes)
            for (const Population &p : Populations) {
                const Grid g = RandomGrid(c.width, c.height, ++seed, p.empty, p.shares, p.patch);
                SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", blocks of "
                                                  << c.side << ", seed " << seed);
                const SegregationIndices m = Measure(g, c.side);
                // Transposed, the blocks are the same blocks.
                EXPECT_EQ(Measure(Transposed(g), c.side), m);
                // The kinds named otherwise: each kind's indices move with it, H stays.
                const std::array<std::uint8_t, Kinds> rename { 0, 3, 1, 4, 2 };
                Grid renamed = g;
                for (auto &kind : renamed.kinds)
                    kind = rename[kind];
                const SegregationIndices r = Measure(renamed, c.side);
                for (std::size_t k = 1; k < Kinds; ++k) {
                    EXPECT_EQ(r.dissimilarity[rename[k] - 1u], m.dissimilarity[k - 1]);
                    EXPECT_EQ(r.isolation[rename[k] - 1u], m.isolation[k - 1]);
                    EXPECT_EQ(r.moran[rename[k] - 1u], m.moran[k - 1]);
                }
                EXPECT_EQ(r.entropy, m.entropy);
                // Moran's I does not depend on where the torus begins; nor do the blocks' indices
                // when the grid moves by whole blocks of a side that holds whole blocks.
                const SegregationIndices moved = Measure(Moved(g, 7, 3), c.side);
                EXPECT_EQ(moved.moran, m.moran);
                if (c.width % c.side == 0 && c.height % c.side == 0 && c.side < c.width) {
                    const SegregationIndices byBlocks = Measure(Moved(g, c.side, c.side), c.side);
                    EXPECT_EQ(byBlocks, m);
                }
            }
    }

    TEST(Segregation, OfTheWorldIsOfItsGrid)
    {
        World world;
        RandomSource random;
        random.fixedSeed = 3;
        DefaultValues(world, random, 0.5);
        const auto kinds = KindsByRow(world);
        EXPECT_EQ(MeasureSegregation(world), MeasureSegregation(kinds, GridSize, GridSize, 5));
        EXPECT_EQ(MeasureSegregation(world, 7), MeasureSegregation(kinds, GridSize, GridSize, 7));
    }

    constexpr std::uint64_t SegregationHash = 0x79ba1d9e41d52de7ull;

    TEST(Segregation, SameBitsOnEveryPlatform)
    {
        // Changes only with the definitions or their arithmetic: the x87 and the software type,
        // on every platform, must give this.
        const std::string bits = testing::SegregationBits();
        EXPECT_EQ(testing::Fnv1a(bits), SegregationHash) << std::hex << testing::Fnv1a(bits) << "\n"
                                                         << bits;
    }

#if KORVANE_CAN_SET_DOUBLE_PRECISION
    TEST(Segregation, SameBitsWhenTheThreadStartsAtDoublePrecision)
    {
        const testing::DoublePrecision precision;
        EXPECT_EQ(testing::Fnv1a(testing::SegregationBits()), SegregationHash);
    }
#endif

} // namespace
} // namespace korvane
