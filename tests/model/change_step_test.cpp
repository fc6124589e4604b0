#include "model/change_step.hpp"
#include "model/impact.hpp"
#include "tests/support/step_fixture.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    constexpr CellPos Actor { 28, 28 };

    /// The acting agent (number 1, of kind `own`) at (28, 28) with a few other agents around it
    /// on an otherwise empty grid. Under exponent 0 and the "d" or "d^2" shape every support is
    /// exact, so hand-counted ties are real ties.
    struct ChangeFixture : testing::StepFixture
    {
        ChangeFixture(std::int32_t own, ImpactShape shape, double threshold,
            std::vector<std::pair<CellPos, std::int32_t>> others, EvaluationPath path)
            : StepFixture(
                testing::ImpactOptions(shape, 0), Actor, own, others, path, Phase::ChangePhase)
        {
            world->Threshold = threshold;
            state.StepNo = 7;
        }

        std::int32_t Step(std::uint32_t seed)
        {
            SeedNextDraw(seed);
            BeginChangeStep(ctx, 1);
            ChangeStep(ctx, 1);
            return AgentAt(*world, 1).kind;
        }
    };

    class ChangeStepTest : public ::testing::TestWithParam<EvaluationPath>
    {
    };

    TEST_P(ChangeStepTest, OwnKindBestChangesNothing)
    {
        ChangeFixture f(1, ImpactShape::Linear, 0.5, {}, GetParam());
        EXPECT_EQ(f.Step(0), 1);
        EXPECT_EQ(f.random.draws, 0u);
        EXPECT_EQ(f.state.ChangeCount, 0);
        EXPECT_EQ(f.display.calls, std::vector<std::string> { "ShowStep 7" });
        EXPECT_EQ(f.state.ActorCell, Actor);
    }

    TEST_P(ChangeStepTest, AStrictlyBetterKindIsTakenWithoutADraw)
    {
        std::vector<std::pair<CellPos, std::int32_t>> opposite;
        RingWalk(GridSize, Actor.x, Actor.y, 2, [&](CellPos cell, std::int32_t) {
            opposite.push_back({ cell, 4 });
        });
        ChangeFixture f(1, ImpactShape::Linear, 0.5, opposite, GetParam());
        EXPECT_EQ(f.Step(0), 4);
        EXPECT_EQ(f.random.draws, 0u);
        EXPECT_EQ(f.state.ChangeCount, 1);
        EXPECT_EQ(CellAt(*f.world, Actor).kind, 4);
        EXPECT_EQ(CellAt(*f.world, Actor).agent, 1);
        EXPECT_EQ(f.world->KindTotals, (std::array<std::int32_t, 5> {}));
    }

    TEST_P(ChangeStepTest, TiesAreDrawnInAscendingKindOrder)
    {
        const struct
        {
            const char *name;
            std::int32_t own;
            ImpactShape shape;
            double threshold;
            std::vector<std::pair<CellPos, std::int32_t>> others;
            std::vector<std::int32_t> tied;
        } cases[] = {
            // 1.5 n0 - 6 for kinds 2 and 3; kinds 1 and 4 two less.
            { "kinds 2 and 3", 2, ImpactShape::Square, 2.0,
                { { { 27, 28 }, 3 }, { { 29, 28 }, 1 }, { { 28, 29 }, 4 } }, { 2, 3 } },
            // n0 - 2 for every kind.
            { "all four", 2, ImpactShape::Linear, 1.0, { { { 27, 28 }, 3 } }, { 1, 2, 3, 4 } },
            // n0 for kinds 1 and 2, n0 - 4 for kinds 3 and 4.
            { "own and another", 2, ImpactShape::Linear, 1.0, { { { 27, 28 }, 1 } }, { 1, 2 } },
        };
        for (const auto &c : cases) {
            const auto t = static_cast<std::int32_t>(c.tied.size());
            for (std::int32_t r = 0; r < t; ++r) {
                ChangeFixture f(c.own, c.shape, c.threshold, c.others, GetParam());
                const std::int32_t chosen = f.Step(testing::SeedDrawing(t, r));
                EXPECT_EQ(chosen, c.tied[static_cast<std::size_t>(r)]) << c.name << " r=" << r;
                EXPECT_EQ(f.random.draws, 1u) << c.name;
                EXPECT_EQ(f.state.ChangeCount, chosen == c.own ? 0 : 1) << c.name;
            }
        }
    }

    INSTANTIATE_TEST_SUITE_P(BothPaths, ChangeStepTest,
        ::testing::Values(EvaluationPath::Reference, EvaluationPath::Fast),
        [](const auto &p) { return p.param == EvaluationPath::Reference ? "Reference" : "Fast"; });

} // namespace
} // namespace korvane
