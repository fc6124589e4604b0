#include "model/impact.hpp"
#include "model/impact_cache.hpp"
#include "model/init.hpp"
#include "tests/support/worlds.hpp"

#include <cmath>
#include <gtest/gtest.h>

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
                move.Rebuild(*world, options, Phase::MovePhase);
                ImpactCache change;
                change.Rebuild(*world, options, Phase::ChangePhase);
                for (int i = 0; i < 40; ++i) {
                    const Agent &a = AgentAt(*world, UniformRandom(pick, AgentCount) + 1);
                    const CellPos actor { a.x, a.y };
                    const CellPos cell { UniformRandom(pick, GridSize) + 1,
                        UniformRandom(pick, GridSize) + 1 };
                    for (std::int32_t k = 1; k <= KindCount; ++k) {
                        ASSERT_EQ(Bits(move.WalkMoveImpact(*world, actor, cell, k)),
                            Bits(MoveImpact(*world, options, actor, cell.x, cell.y, k)));
                        ASSERT_EQ(Bits(change.WalkChangeSupport(*world, actor, k)),
                            Bits(ChangeSupport(*world, options, actor.x, actor.y, k)));
                    }
                }
            }
        }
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
            kept.Rebuild(*world, options, phase);
            for (int i = 0; i < 300; ++i) {
                const CellPos cell { UniformRandom(random, GridSize) + 1,
                    UniformRandom(random, GridSize) + 1 };
                const std::int32_t before = KindAt(*world, cell.x, cell.y);
                const std::int32_t after = UniformRandom(random, KindCount + 1);
                CellAt(*world, cell).kind = after;
                kept.CellChanged(cell, before, after);
            }
            ImpactCache rebuilt;
            rebuilt.Rebuild(*world, options, phase);
            for (std::int32_t x = 1; x <= GridSize; ++x)
                for (std::int32_t y = 1; y <= GridSize; ++y)
                    for (std::int32_t k = 1; k <= KindCount; ++k)
                        ASSERT_EQ(kept.Sum({ x, y }, k), rebuilt.Sum({ x, y }, k));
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
                cache.Rebuild(world, testing::ImpactOptions(shape, p), Phase::MovePhase);
                const bool dyadic =
                    p == 0 && (shape == ImpactShape::Square || shape == ImpactShape::Linear);
                EXPECT_EQ(cache.Bound() == 0, dyadic) << static_cast<int>(shape) << " " << p;
                // The bound stays far below the gaps that matter: under a nanounit.
                EXPECT_LT(static_cast<double>(cache.Bound()),
                    std::ldexp(1e-9, ImpactCache::FractionBits));
            }
        }
    }

    struct Sample
    {
        OptionSelection selection;
        std::uint32_t seed;
        std::int32_t rounds;
    };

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
        const RunOptions options = ToRunOptions(sample.selection);
        const auto reference =
            testing::PlayRun(options, sample.seed, EvaluationPath::Reference, sample.rounds);
        const auto fast =
            testing::PlayRun(options, sample.seed, EvaluationPath::Fast, sample.rounds);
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

} // namespace
} // namespace korvane
