#include "model/impact.hpp"
#include "model/impact_cache.hpp"
#include "model/init.hpp"
#include "model/round_state.hpp"
#include "model/run_options.hpp"
#include "tests/support/worlds.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>

namespace korvane {
namespace {

    using testing::Bits;

    constexpr std::array AllShapes { ImpactShape::Square, ImpactShape::Linear,
        ImpactShape::SquareRoot, ImpactShape::FourthRoot, ImpactShape::RU };

    TEST(ImpactCache, WalksGiveTheStraightforwardValuesBitForBit)
    {
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = 17;
        DefaultValues(*world, random, 0.7);
        RandomSource pick;
        for (const ImpactShape shape : AllShapes) {
            for (std::int32_t p = 0; p <= 4; ++p) {
                const RunOptions options = testing::ImpactOptions(shape, p);
                ImpactCache move;
                move.BeginMovePhase(*world, options);
                ImpactCache change;
                change.BeginChangePhase(*world, options);
                for (int i = 0; i < 40; ++i) {
                    const Agent &a = AgentAt(*world, UniformRandom(pick, AgentCount) + 1);
                    const CellPos actor { a.x, a.y };
                    const CellPos cell { UniformRandom(pick, GridSize) + 1,
                        UniformRandom(pick, GridSize) + 1 };
                    for (std::int32_t k = 1; k <= KindCount; ++k) {
                        const double impact = MoveImpact(*world, options, actor, cell.x, cell.y, k);
                        const double support = ChangeSupport(*world, options, actor.x, actor.y, k);
                        ASSERT_EQ(Bits(move.WalkMoveImpact(*world, actor, cell, k)), Bits(impact));
                        ASSERT_EQ(Bits(move.MoveValue(*world, actor, cell, k)), Bits(impact));
                        ASSERT_EQ(Bits(change.WalkChangeSupport(*world, actor, k)), Bits(support));
                        ASSERT_EQ(Bits(change.ChangeValue(*world, actor, k)), Bits(support));
                    }
                }
            }
        }
    }

    /// The candidates that the straightforward evaluation finds at the best value, in order.
    template <class Candidate, class Value>
    std::vector<Candidate> Best(const std::vector<Candidate> &all, Value &&value)
    {
        std::vector<Candidate> best;
        double top = 0.0;
        for (const Candidate &c : all) {
            const double v = value(c);
            if (best.empty() || v > top) {
                top = v;
                best = { c };
            } else if (v == top) {
                best.push_back(c);
            }
        }
        return best;
    }

    /// Whether every element of `part` occurs in `whole`, in the same order.
    template <class T> bool InOrderWithin(const std::vector<T> &part, const std::vector<T> &whole)
    {
        auto at = whole.begin();
        for (const T &p : part) {
            at = std::find(at, whole.end(), p);
            if (at == whole.end())
                return false;
            ++at;
        }
        return true;
    }

    TEST(ImpactCache, ShortlistsHoldEveryCandidateAtTheBestValue)
    {
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = 29;
        DefaultValues(*world, random, 0.3);
        RandomSource pick;
        for (const ImpactShape shape : AllShapes) {
            for (const std::int32_t p : { 0, 3 }) {
                const RunOptions options = testing::ImpactOptions(shape, p);
                ReferenceEvaluator reference;
                reference.BeginMovePhase(*world, options);
                ImpactCache move;
                move.BeginMovePhase(*world, options);
                ImpactCache change;
                change.BeginChangePhase(*world, options);
                for (int i = 0; i < 12; ++i) {
                    const Agent &a = AgentAt(*world, UniformRandom(pick, AgentCount) + 1);
                    const CellPos origin { a.x, a.y };
                    const SearchArea area { 3 + 3 * (i % 3), i == 11 };
                    const auto all = reference.MoveShortlist(*world, origin, a.kind, area);
                    const auto best = Best(all.candidates, [&](CellPos cell) {
                        return reference.MoveValue(*world, origin, cell, a.kind);
                    });
                    const auto &fast = move.MoveShortlist(*world, origin, a.kind, area);
                    EXPECT_TRUE(InOrderWithin(best, fast.candidates)) << i;
                    EXPECT_TRUE(InOrderWithin(fast.candidates, all.candidates)) << i;
                    if (fast.clear) {
                        EXPECT_EQ(best, fast.candidates) << i;
                    }

                    const auto bestKinds =
                        Best(std::vector<std::int32_t> { 1, 2, 3, 4 }, [&](std::int32_t k) {
                            return ChangeSupport(*world, options, a.x, a.y, k);
                        });
                    const auto &kinds = change.ChangeShortlist(*world, origin);
                    EXPECT_TRUE(InOrderWithin(bestKinds, kinds.candidates)) << i;
                    if (kinds.clear) {
                        EXPECT_EQ(bestKinds, kinds.candidates) << i;
                    }
                }
            }
        }
    }

    void Begin(ImpactCache &cache, const World &world, const RunOptions &options, Phase phase)
    {
        if (phase == Phase::MovePhase)
            cache.BeginMovePhase(world, options);
        else
            cache.BeginChangePhase(world, options);
    }

    TEST(ImpactCache, SumsKeptUpToDateEqualSumsRebuilt)
    {
        for (const Phase phase : { Phase::MovePhase, Phase::ChangePhase }) {
            auto world = std::make_unique<World>();
            RandomSource random;
            random.fixedSeed = 3;
            DefaultValues(*world, random, 0.5);
            const RunOptions options = testing::ImpactOptions(ImpactShape::FourthRoot, 3);
            ImpactCache kept;
            Begin(kept, *world, options, phase);
            for (int i = 0; i < 300; ++i) {
                const CellPos cell { UniformRandom(random, GridSize) + 1,
                    UniformRandom(random, GridSize) + 1 };
                const std::int32_t before = KindAt(*world, cell.x, cell.y);
                const std::int32_t after = UniformRandom(random, KindCount + 1);
                CellAt(*world, cell).kind = after;
                kept.CellChanged(cell, before, after);
            }
            ImpactCache rebuilt;
            Begin(rebuilt, *world, options, phase);
            for (std::int32_t x = 1; x <= GridSize; ++x)
                for (std::int32_t y = 1; y <= GridSize; ++y)
                    for (std::int32_t k = 1; k <= KindCount; ++k)
                        ASSERT_EQ(kept.Sum({ x, y }, k), rebuilt.Sum({ x, y }, k));
        }
    }

    /// Moves the agent to the empty cell in the world (and tells no evaluator).
    void MoveInWorld(World &world, std::int32_t agent, CellPos target)
    {
        Agent &a = AgentAt(world, agent);
        const CellPos origin { a.x, a.y };
        CellAt(world, target) = Cell { agent, a.kind };
        CellAt(world, origin) = Cell {};
        a.x = target.x;
        a.y = target.y;
    }

    TEST(ImpactCache, AMoveKeepsTheSumsOfItsTwoChanges)
    {
        // Moves near (the two neighbourhoods overlapping, wrapping round the torus in the
        // smallest world) and far, in tiles and with the tree kept as well; the sums and the
        // shortlists must be those of a cache built on the world the moves leave.
        const WorldShape shapes[] = { { MinWorldSize, 600, { 49, 22, 20, 9 } },
            { GridSize, AgentCount, { 49, 22, 20, 9 } }, { 64, 2000, { 25, 25, 25, 25 } } };
        for (const WorldShape &shape : shapes) {
            auto world = std::make_unique<World>();
            RandomSource random;
            random.fixedSeed = static_cast<std::uint32_t>(shape.Size);
            DefaultValues(*world, random, 0.5, shape);
            RunOptions options = testing::ImpactOptions(ImpactShape::SquareRoot, 2);
            options.SearchGlobal = true;
            ImpactCache kept(0, 0);
            kept.BeginMovePhase(*world, options);
            for (int i = 0; i < 400; ++i) {
                const std::int32_t agent = UniformRandom(random, shape.Population) + 1;
                const Agent &a = AgentAt(*world, agent);
                const CellPos origin { a.x, a.y };
                const bool near = i % 4 != 0;
                CellPos target;
                do {
                    const std::int32_t dx = UniformRandom(random, 31) - 15;
                    const std::int32_t reach = 15 - std::abs(dx);
                    const std::int32_t dy = UniformRandom(random, 2 * reach + 1) - reach;
                    target = near
                        ? CellPos { Wrap(a.x + dx, shape.Size), Wrap(a.y + dy, shape.Size) }
                        : CellPos { UniformRandom(random, shape.Size) + 1,
                              UniformRandom(random, shape.Size) + 1 };
                } while (CellAt(*world, target).kind != 0);
                MoveInWorld(*world, agent, target);
                kept.AgentMoved(origin, target, a.kind);
            }
            ImpactCache rebuilt(0, 0);
            rebuilt.BeginMovePhase(*world, options);
            for (std::int32_t x = 1; x <= shape.Size; ++x)
                for (std::int32_t y = 1; y <= shape.Size; ++y)
                    for (std::int32_t k = 1; k <= KindCount; ++k)
                        ASSERT_EQ(kept.Sum({ x, y }, k), rebuilt.Sum({ x, y }, k))
                            << shape.Size << " " << x << " " << y;
            const SearchArea global { 9, true };
            for (std::int32_t agent = 1; agent <= shape.Population; agent += 7) {
                const Agent &a = AgentAt(*world, agent);
                const auto expected =
                    rebuilt.MoveShortlist(*world, { a.x, a.y }, a.kind, global).candidates;
                EXPECT_EQ(
                    kept.MoveShortlist(*world, { a.x, a.y }, a.kind, global).candidates, expected)
                    << shape.Size << " agent " << agent;
            }
        }
    }

    TEST(ImpactCache, TheTreeOfTheEmptyCellsGivesTheShortlistsOfTheScan)
    {
        const WorldShape shapes[] = { { MinWorldSize, 1000, { 49, 22, 20, 9 } },
            { 100, 2500, { 40, 30, 20, 10 } }, { 64, 4000, { 25, 25, 25, 25 } } };
        for (const WorldShape &shape : shapes) {
            for (const std::int32_t exponent : { 0, 4 }) {
                auto world = std::make_unique<World>();
                RandomSource random;
                random.fixedSeed = static_cast<std::uint32_t>(shape.Size + exponent);
                DefaultValues(*world, random, 0.5, shape);
                RunOptions options = testing::ImpactOptions(ImpactShape::Linear, exponent);
                options.SearchGlobal = true;
                ImpactCache tree(0);
                tree.BeginMovePhase(*world, options);
                ImpactCache scan(std::numeric_limits<std::int32_t>::max());
                scan.BeginMovePhase(*world, options);
                // The scan again, in a world kept in tiles.
                ImpactCache tiledScan(std::numeric_limits<std::int32_t>::max(), 0);
                tiledScan.BeginMovePhase(*world, options);
                ASSERT_TRUE(tree.UsesTree());
                ASSERT_FALSE(scan.UsesTree());
                ASSERT_FALSE(tiledScan.UsesTree());
                const SearchArea global { 9, true };
                // Agents move to random empty cells between the searches, as in a move phase.
                for (int i = 0; i < 300; ++i) {
                    const std::int32_t agent = UniformRandom(random, shape.Population) + 1;
                    const Agent &a = AgentAt(*world, agent);
                    const CellPos origin { a.x, a.y };
                    const auto expected = scan.MoveShortlist(*world, origin, a.kind, global);
                    const auto &got = tree.MoveShortlist(*world, origin, a.kind, global);
                    ASSERT_EQ(got.candidates, expected.candidates) << shape.Size << " step " << i;
                    ASSERT_EQ(got.clear, expected.clear);
                    const auto &tiled = tiledScan.MoveShortlist(*world, origin, a.kind, global);
                    ASSERT_EQ(tiled.candidates, expected.candidates) << shape.Size << " step " << i;
                    CellPos target;
                    do {
                        target = { UniformRandom(random, shape.Size) + 1,
                            UniformRandom(random, shape.Size) + 1 };
                    } while (CellAt(*world, target).kind != 0);
                    MoveInWorld(*world, agent, target);
                    for (ImpactCache *cache : { &tree, &scan, &tiledScan }) {
                        cache->CellChanged(target, 0, a.kind);
                        cache->CellChanged(origin, a.kind, 0);
                    }
                }
            }
        }
    }

    TEST(ImpactCache, TheWalkIsExactOnlyUnderDyadicTerms)
    {
        const World world = [] {
            World w;
            FillKindDistance(w);
            return w;
        }();
        for (const ImpactShape shape : AllShapes) {
            for (std::int32_t p = 0; p <= 4; ++p) {
                ImpactCache cache;
                cache.BeginMovePhase(world, testing::ImpactOptions(shape, p));
                const bool dyadic =
                    p == 0 && (shape == ImpactShape::Square || shape == ImpactShape::Linear);
                EXPECT_EQ(cache.Bound() == 0, dyadic) << static_cast<int>(shape) << " " << p;

                // The window stays below the gaps that matter: two cells whose neighbourhoods
                // differ by one cell's kind on rings 1..10 stand apart without a walk.
                for (const Phase phase : { Phase::MovePhase, Phase::ChangePhase }) {
                    Begin(cache, world, testing::ImpactOptions(shape, p), phase);
                    Extended gap = 1e9;
                    for (std::int32_t d = 1; d <= 10; ++d)
                        for (const double s : { 0.0, 1.0, 2.0, 4.0 })
                            for (const double t : { 0.0, 1.0, 2.0, 4.0 })
                                if (const Extended g =
                                        Abs(RingTerm(shape, p, s, d) - RingTerm(shape, p, t, d));
                                    g > 0)
                                    gap = std::min(gap, g);
                    EXPECT_LT(Ldexp(Extended(2 * cache.Bound()), -cache.FractionBits()), gap)
                        << static_cast<int>(shape) << " " << p;
                }
            }
        }
    }

    TEST(ImpactCache, TheLargestSumsTheRingsCanMakeAreHeldWhole)
    {
        // Every cell of the kind whose terms weigh most for kind K, and no empty cell: the
        // largest sums there can be, which the sums must hold without wrapping round, whether
        // built whole or kept up to date cell by cell.
        for (const ImpactShape shape : AllShapes) {
            for (const std::int32_t p : { 0, 4 }) {
                for (const Phase phase : { Phase::MovePhase, Phase::ChangePhase }) {
                    auto world = std::make_unique<World>();
                    FillKindDistance(*world);
                    const RunOptions options = testing::ImpactOptions(shape, p);
                    std::int32_t heaviest = 1;
                    std::int32_t kind = 1;
                    Extended weight = 0;
                    for (std::int32_t k = 1; k <= KindCount; ++k)
                        for (std::int32_t c = 0; c <= KindCount; ++c) {
                            const Extended t = Abs(RingTerm(shape, p,
                                world->KindDistance[static_cast<std::size_t>(k)]
                                                   [static_cast<std::size_t>(c)],
                                1));
                            if (t > weight) {
                                weight = t;
                                kind = k;
                                heaviest = c;
                            }
                        }
                    ImpactCache kept;
                    Begin(kept, *world, options, phase);
                    for (std::int32_t x = 1; x <= GridSize; ++x)
                        for (std::int32_t y = 1; y <= GridSize; ++y) {
                            CellAt(*world, { x, y }).kind = heaviest;
                            kept.CellChanged({ x, y }, 0, heaviest);
                        }
                    ImpactCache rebuilt;
                    Begin(rebuilt, *world, options, phase);

                    const std::int32_t radius =
                        phase == Phase::MovePhase ? ImpactRadius : SupportRadius;
                    const double s = world->KindDistance[static_cast<std::size_t>(kind)]
                                                        [static_cast<std::size_t>(heaviest)];
                    std::int64_t largest = 0;
                    for (std::int32_t d = 1; d <= radius; ++d)
                        largest += 4 * d
                            * RoundToInt64(Ldexp(RingTerm(shape, p, s, d), kept.FractionBits()));
                    // ... and at a scale one bit finer they would not fit 32 bits.
                    EXPECT_GE(2 * std::abs(largest) + RingCellCount(radius),
                        (std::int64_t { 1 } << 31) - 1);
                    for (const CellPos cell : { CellPos { 1, 1 }, CellPos { 28, 40 } }) {
                        ASSERT_EQ(kept.Sum(cell, kind), largest)
                            << static_cast<int>(shape) << " " << p;
                        ASSERT_EQ(rebuilt.Sum(cell, kind), largest)
                            << static_cast<int>(shape) << " " << p;
                    }
                }
            }
        }
    }

    /// A social distance as a researcher might set one: the window's values, fractions and
    /// awkward ones (0.3, 2.5: impacts that are no short dyadic numbers; 7: negative terms under
    /// "R U"), and now and then the largest.
    double RandomDistance(RandomSource &random)
    {
        static constexpr double menu[] = { 0, 0.3, 0.25, 1, 2, 2.5, 4, 5, 7, 0.1, 12, 1e6 };
        switch (UniformRandom(random, 4)) {
        case 0:
            return static_cast<double>(UniformRandom(random, 81)) / 8; // dyadic, 0..10
        case 1: {
            // Any double in 0..10, with a full significand.
            const auto high = static_cast<std::uint64_t>(UniformRandom(random, 1 << 26));
            const auto low = static_cast<std::uint64_t>(UniformRandom(random, 1 << 27));
            return std::ldexp(static_cast<double>((high << 27) | low), -53) * 10;
        }
        default:
            return menu[UniformRandom(random, std::size(menu))];
        }
    }

    /// Options with a random table, random rings and the rest drawn too, in a world just large
    /// enough for the rings or somewhat larger, small enough for the straightforward evaluation.
    RunOptions RandomReach(RandomSource &random)
    {
        RunOptions options;
        if (UniformRandom(random, 5) != 0)
            for (double &s : options.SocialDistances)
                s = RandomDistance(random);
        options.ImpactRings = UniformRandom(random, 8) == 0 ? 1 : UniformRandom(random, 20) + 1;
        options.SupportRings = UniformRandom(random, 8) == 0 ? 1 : UniformRandom(random, 22) + 1;
        options.ImpactShape = AllShapes[static_cast<std::size_t>(UniformRandom(random, 5))];
        options.DistanceExponent = UniformRandom(random, 5);
        static constexpr double thresholds[] = { 0, 0.1, 0.37, 0.5, 1, 2, 3.5 };
        options.Threshold = thresholds[UniformRandom(random, std::size(thresholds))];
        options.PlayMode = static_cast<PlayMode>(UniformRandom(random, 3));
        options.SearchRadius = 3 * (UniformRandom(random, 3) + 1);
        options.SearchGlobal = UniformRandom(random, 4) == 0;
        const std::int32_t size = std::max(SmallestSideFor(LargestRing(options)),
            options.SearchGlobal ? UniformRandom(random, 15) + 11 : UniformRandom(random, 30) + 11);
        const std::int32_t cells = size * size;
        options.Shape = { size, cells * (UniformRandom(random, 55) + 40) / 100,
            { 40, 25, 20, 15 } };
        return options;
    }

    std::string Describe(const RunOptions &o)
    {
        std::string text = "size " + std::to_string(o.Shape.Size) + " agents "
            + std::to_string(o.Shape.Population) + " rings " + std::to_string(o.ImpactRings) + "/"
            + std::to_string(o.SupportRings) + " search "
            + (o.SearchGlobal ? std::string("global") : std::to_string(o.SearchRadius)) + " shape "
            + std::to_string(static_cast<int>(o.ImpactShape)) + " exponent "
            + std::to_string(o.DistanceExponent) + " threshold " + std::to_string(o.Threshold)
            + " distances";
        for (const double s : o.SocialDistances)
            text += " " + std::to_string(s);
        return text;
    }

    TEST(ImpactCache, RandomTablesAndRingsGiveTheStraightforwardValuesAndShortlists)
    {
        RandomSource random;
        random.seed = 4040;
        for (int run = 0; run < 60; ++run) {
            const RunOptions options = RandomReach(random);
            SCOPED_TRACE(Describe(options));
            auto world = std::make_unique<World>();
            RandomSource placing;
            placing.fixedSeed = static_cast<std::uint32_t>(run);
            DefaultValues(
                *world, placing, options.Threshold, options.Shape, options.SocialDistances);
            ReferenceEvaluator reference;
            reference.BeginMovePhase(*world, options);
            ImpactCache move;
            move.BeginMovePhase(*world, options);
            ImpactCache change;
            change.BeginChangePhase(*world, options);
            ASSERT_TRUE(move.UsesSums());
            ASSERT_TRUE(change.UsesSums());
            // The same in tiles, with the tree (and fetching ahead), and with the scan.
            ImpactCache tree(0, 0);
            tree.BeginMovePhase(*world, options);
            ImpactCache scan(std::numeric_limits<std::int32_t>::max(), 0);
            scan.BeginMovePhase(*world, options);
            for (int i = 0; i < 12; ++i) {
                const Agent &a =
                    AgentAt(*world, UniformRandom(random, options.Shape.Population) + 1);
                const CellPos origin { a.x, a.y };
                const std::int32_t size = options.Shape.Size;
                const CellPos cell { UniformRandom(random, size) + 1,
                    UniformRandom(random, size) + 1 };
                for (std::int32_t k = 1; k <= KindCount; ++k) {
                    ASSERT_EQ(Bits(move.MoveValue(*world, origin, cell, k)),
                        Bits(MoveImpact(*world, options, origin, cell.x, cell.y, k)));
                    ASSERT_EQ(Bits(change.ChangeValue(*world, origin, k)),
                        Bits(ChangeSupport(*world, options, a.x, a.y, k)));
                }
                // A whole-grid search now and then: the straightforward one walks every cell.
                const SearchArea area { options.SearchRadius, i == 0 || options.SearchGlobal };
                const auto all = reference.MoveShortlist(*world, origin, a.kind, area);
                const auto best = Best(all.candidates,
                    [&](CellPos c) { return reference.MoveValue(*world, origin, c, a.kind); });
                const auto fast = move.MoveShortlist(*world, origin, a.kind, area);
                ASSERT_TRUE(InOrderWithin(best, fast.candidates)) << i;
                ASSERT_TRUE(InOrderWithin(fast.candidates, all.candidates)) << i;
                if (fast.clear) {
                    ASSERT_EQ(best, fast.candidates) << i;
                }
                ASSERT_EQ(
                    tree.MoveShortlist(*world, origin, a.kind, area).candidates, fast.candidates)
                    << i;
                ASSERT_EQ(
                    scan.MoveShortlist(*world, origin, a.kind, area).candidates, fast.candidates)
                    << i;
                const auto bestKinds = Best(std::vector<std::int32_t> { 1, 2, 3, 4 },
                    [&](std::int32_t k) { return ChangeSupport(*world, options, a.x, a.y, k); });
                const auto &kinds = change.ChangeShortlist(*world, origin);
                ASSERT_TRUE(InOrderWithin(bestKinds, kinds.candidates)) << i;
                if (kinds.clear) {
                    ASSERT_EQ(bestKinds, kinds.candidates) << i;
                }
            }
        }
    }

    TEST(ImpactCache, RandomTablesAndRingsPlayTheStraightforwardRuns)
    {
        // Seeded runs, cut after a few hundred steps, through both evaluations: the same log
        // (the closing block prints the table), totals, grid and draws.
        RandomSource random;
        random.seed = 5151;
        for (int run = 0; run < 14; ++run) {
            const RunOptions options = RandomReach(random);
            SCOPED_TRACE(Describe(options));
            const auto seed = static_cast<std::uint32_t>(900 + run);
            const std::int32_t steps = options.Shape.Population < 400 ? 0 : 400;
            const auto reference =
                testing::PlayRun(options, seed, EvaluationPath::Reference, 2, steps);
            const auto fast = testing::PlayRun(options, seed, EvaluationPath::Fast, 2, steps);
            EXPECT_EQ(reference.log, fast.log);
            EXPECT_EQ(reference.rounds, fast.rounds);
            EXPECT_EQ(reference.grid, fast.grid);
            EXPECT_EQ(reference.draws, fast.draws);
        }
    }

    TEST(ImpactCache, TheSumsGiveTheValuesOnTheirOwnExactlyWhenEveryTermIsWholeUnits)
    {
        const struct
        {
            ImpactShape shape;
            std::int32_t exponent;
            SocialDistances distances;
            bool exact;
        } cases[] = {
            { ImpactShape::Linear, 0, DefaultSocialDistances, true },
            { ImpactShape::Linear, 0, { 0.3, 2, 2, 4, 4, 2, 2 }, false }, // 1.7 for an empty cell
            { ImpactShape::Square, 0, { 1, 2, 2, 2.5, 4, 2, 2 }, true }, // 2 - 3.125
            { ImpactShape::Square, 0, { 1, 2, 2, 4, 0.3, 2, 2 }, false }, // 2 - 0.045
            { ImpactShape::RU, 0, { 2, 5, 2, 2, 2, 2, 7 }, false }, // 2 + 14/3 between 3 and 4
            { ImpactShape::RU, 0, { 2, 5, 2, 2, 2, 2, 2 }, true }, // terms 0 and 2
            { ImpactShape::Linear, 1, DefaultSocialDistances, false }, // 2/3 on ring 3
            { ImpactShape::Linear, 0, { 1e6, 1e6, 0, 2, 7, 2, 1e6 }, true },
        };
        for (const auto &c : cases) {
            RunOptions options = testing::ImpactOptions(c.shape, c.exponent);
            options.SocialDistances = c.distances;
            auto world = std::make_unique<World>();
            RandomSource random;
            random.fixedSeed = 12;
            DefaultValues(*world, random, 0.5, {}, c.distances);
            for (const Phase phase : { Phase::MovePhase, Phase::ChangePhase }) {
                ImpactCache cache;
                Begin(cache, *world, options, phase);
                const bool exact = cache.Bound() == 0;
                SCOPED_TRACE(static_cast<int>(c.shape));
                for (int i = 0; i < 30; ++i) {
                    const Agent &a = AgentAt(*world, UniformRandom(random, AgentCount) + 1);
                    const CellPos cell { UniformRandom(random, GridSize) + 1,
                        UniformRandom(random, GridSize) + 1 };
                    for (std::int32_t k = 1; k <= KindCount; ++k)
                        ASSERT_EQ(Bits(phase == Phase::MovePhase
                                          ? cache.MoveValue(*world, { a.x, a.y }, cell, k)
                                          : cache.ChangeValue(*world, { a.x, a.y }, k)),
                            Bits(phase == Phase::MovePhase
                                    ? MoveImpact(*world, options, { a.x, a.y }, cell.x, cell.y, k)
                                    : ChangeSupport(*world, options, a.x, a.y, k)));
                }
                EXPECT_EQ(exact, c.exact);
            }
        }
    }

    TEST(ImpactCache, LargeDistancesTakeAUnitAboveOneAndStayExact)
    {
        // Distances of a million under "d^2" and exponent 0 over 30 rings: sums near 10^15, far
        // beyond 32 bits at any unit below 1.
        RunOptions options = testing::ImpactOptions(ImpactShape::Square, 0);
        options.SocialDistances = { 1e6, 2, 0.3, 1e6, 2.5, 7, 1e6 };
        options.ImpactRings = 30;
        options.SupportRings = 30;
        options.Shape = { 61, 2500, { 40, 25, 20, 15 } };
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = 8;
        DefaultValues(*world, random, 0.5, options.Shape, options.SocialDistances);
        for (const Phase phase : { Phase::MovePhase, Phase::ChangePhase }) {
            ImpactCache cache;
            Begin(cache, *world, options, phase);
            EXPECT_LT(cache.FractionBits(), 0);
            for (int i = 0; i < 40; ++i) {
                const Agent &a = AgentAt(*world, UniformRandom(random, 2500) + 1);
                const CellPos cell { UniformRandom(random, 61) + 1, UniformRandom(random, 61) + 1 };
                for (std::int32_t k = 1; k <= KindCount; ++k) {
                    if (phase == Phase::MovePhase)
                        ASSERT_EQ(Bits(cache.MoveValue(*world, { a.x, a.y }, cell, k)),
                            Bits(MoveImpact(*world, options, { a.x, a.y }, cell.x, cell.y, k)));
                    else
                        ASSERT_EQ(Bits(cache.ChangeValue(*world, { a.x, a.y }, k)),
                            Bits(ChangeSupport(*world, options, a.x, a.y, k)));
                }
            }
        }
        const auto reference = testing::PlayRun(options, 3, EvaluationPath::Reference, 1, 300);
        const auto fast = testing::PlayRun(options, 3, EvaluationPath::Fast, 1, 300);
        EXPECT_EQ(reference, fast);
    }

    TEST(ImpactCache, AnInfiniteSwitchingCostWalksEveryCandidate)
    {
        if (ExtendedIsSoftware)
            GTEST_SKIP() << "the software type holds no infinities";
        // A threshold so large that a cost overflows: no bound holds, the cache walks everything.
        RunOptions options;
        options.PlayMode = PlayMode::Change;
        options.Threshold = 1e308;
        options.Shape = { 40, 1000, { 40, 25, 20, 15 } };
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = 2;
        DefaultValues(*world, random, options.Threshold, options.Shape);
        ImpactCache change;
        change.BeginChangePhase(*world, options);
        EXPECT_FALSE(change.UsesSums());
        const auto reference = testing::PlayRun(options, 5, EvaluationPath::Reference, 1, 300);
        const auto fast = testing::PlayRun(options, 5, EvaluationPath::Fast, 1, 300);
        EXPECT_EQ(reference, fast);
    }

    struct Sample
    {
        OptionSelection selection;
        std::uint32_t seed;
        std::int32_t rounds;
        std::int32_t steps = 0; ///< of the first round, when it is not played whole
    };

    /// The selection in another world, with a threshold of any value (none: the caption's).
    OptionSelection InWorld(OptionSelection s, WorldShape shape, double threshold = -1)
    {
        s.shape = shape;
        if (threshold >= 0)
            SetThreshold(s, threshold);
        return s;
    }

    OptionSelection Select(std::int32_t mode, std::int32_t search, std::int32_t impact,
        std::int32_t distance, std::int32_t threshold)
    {
        OptionSelection s;
        s[OptionGroup::Rounds] = 0;
        s[OptionGroup::PlayMode] = mode;
        s[OptionGroup::SearchDist] = search;
        s[OptionGroup::ImpactDist] = impact;
        s[OptionGroup::DistancePar] = distance;
        s[OptionGroup::Threshold] = threshold;
        return s;
    }

    class BothPaths : public ::testing::TestWithParam<Sample>
    {
    };

    TEST_P(BothPaths, SameLogTotalsGridAndDraws)
    {
        const Sample &sample = GetParam();
        const OptionSelection &options = sample.selection;
        const auto reference = testing::PlayRun(
            options, sample.seed, EvaluationPath::Reference, sample.rounds, sample.steps);
        const auto fast = testing::PlayRun(
            options, sample.seed, EvaluationPath::Fast, sample.rounds, sample.steps);
        EXPECT_EQ(reference.log, fast.log);
        EXPECT_EQ(reference.rounds, fast.rounds);
        EXPECT_EQ(reference.grid, fast.grid);
        EXPECT_EQ(reference.draws, fast.draws);
    }

    // Every play mode, search distance, shape, exponent caption and threshold appears.
    INSTANTIATE_TEST_SUITE_P(Sample, BothPaths,
        ::testing::Values(Sample { Select(1, 0, 0, 0, 0), 101, 3 },
            Sample { Select(1, 1, 1, 1, 1), 102, 2 }, Sample { Select(1, 2, 2, 2, 2), 103, 2 },
            Sample { Select(1, 3, 3, 3, 3), 104, 1 }, Sample { Select(2, 2, 4, 4, 4), 105, 3 },
            Sample { Select(2, 2, 1, 5, 5), 106, 3 }, Sample { Select(2, 2, 0, 0, 2), 107, 3 },
            Sample { Select(0, 0, 1, 5, 0), 108, 2 }, Sample { Select(1, 0, 1, 1, 2), 109, 3 },
            Sample { Select(2, 2, 3, 2, 1), 110, 3 }));

    // Other sizes, populations and shares: the smallest world, sparse and dense ones, uneven
    // shares, thresholds between the captions; a whole-grid search that scans the empty cells
    // (size 35) and one that keeps them in the tree (size 96).
    INSTANTIATE_TEST_SUITE_P(World, BothPaths,
        ::testing::Values(
            Sample {
                InWorld(Select(1, 3, 1, 5, 2), { MinWorldSize, 1100, { 49, 22, 20, 9 } }), 201, 2 },
            Sample {
                InWorld(Select(1, 0, 3, 3, 2), { MinWorldSize, 300, { 10, 10, 10, 70 } }), 202, 3 },
            Sample {
                InWorld(Select(0, 2, 1, 5, 2), { 80, 1500, { 40, 30, 20, 10 } }, 0.25), 203, 3 },
            Sample { InWorld(Select(1, 2, 0, 1, 2), { 80, 6100, { 0, 50, 50, 0 } }), 204, 2 },
            Sample {
                InWorld(Select(2, 2, 2, 4, 0), { 128, 15000, { 25, 25, 25, 25 } }, 0.05), 205, 2 },
            Sample { InWorld(Select(1, 0, 4, 2, 2), { 128, 3000, { 70, 10, 10, 10 } }), 206, 2 },
            Sample {
                InWorld(Select(1, 3, 1, 5, 2), { 96, 9000, { 49, 22, 20, 9 } }), 207, 1, 1500 },
            Sample { InWorld(Select(1, 3, 0, 1, 2), { 96, 8800, { 40, 30, 20, 10 } }, 3.5), 208, 1,
                700 },
            // Worlds large enough for tiles and for the steps to fetch ahead.
            Sample {
                InWorld(Select(1, 0, 1, 5, 2), { 180, 26800, { 49, 22, 20, 9 } }), 209, 1, 4000 },
            Sample {
                InWorld(Select(1, 2, 3, 2, 1), { 180, 20000, { 40, 30, 20, 10 } }), 210, 1, 1500 },
            Sample { InWorld(Select(2, 2, 2, 4, 3), { 180, 26800, { 49, 22, 20, 9 } }), 211, 2 },
            // Too large a world for the table of every cell's search rings (at search 9).
            Sample {
                InWorld(Select(1, 2, 1, 5, 2), { 220, 40000, { 49, 22, 20, 9 } }), 212, 1, 1200 }));

} // namespace
} // namespace korvane
