#include "model/impact.hpp"
#include "model/move_step.hpp"
#include "tests/support/step_fixture.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    constexpr CellPos Actor { 28, 28 };

    /// A kind-1 agent at (28, 28), searching 3 rings under "d" with exponent 0, where every
    /// impact is a whole number: 480 plus one for each kind-1 agent within 15 steps, less one
    /// for each kind-2 agent. Extra agents are given as (cell, kind).
    struct MoveFixture : testing::StepFixture
    {
        MoveFixture(std::vector<std::pair<CellPos, std::int32_t>> others, EvaluationPath path)
            : StepFixture(testing::ImpactOptions(ImpactShape::Linear, 0), Actor, 1, others, path,
                Phase::MovePhase)
        {
            state.SearchRadius = 3;
        }

        CellPos Search(std::uint32_t seed)
        {
            SeedNextDraw(seed);
            return MoveSearch(ctx, 1);
        }
    };

    class MoveSearchTest : public ::testing::TestWithParam<EvaluationPath>
    {
    };

    TEST_P(MoveSearchTest, NothingBetterThanStaying)
    {
        // Kind-1 neighbours of the actor make its own cell the best: no empty cell of the area has
        // all of them within 15 steps.
        MoveFixture f(
            { { { 13, 28 }, 1 }, { { 43, 28 }, 1 }, { { 28, 13 }, 1 }, { { 28, 43 }, 1 } },
            GetParam());
        EXPECT_EQ(f.Search(0), Actor);
        EXPECT_EQ(f.random.draws, 0u);
    }

    TEST_P(MoveSearchTest, ASingleBestCellIsTakenWithoutADraw)
    {
        // A kind-1 agent 18 steps to the right is within 15 steps of (31, 28) only.
        MoveFixture f({ { { 46, 28 }, 1 } }, GetParam());
        EXPECT_EQ(f.Search(0), (CellPos { 31, 28 }));
        EXPECT_EQ(f.random.draws, 0u);
    }

    TEST_P(MoveSearchTest, ThreeTiedCellsAreDrawnInScanOrder)
    {
        // A kind-1 agent at (44, 30) is within 15 steps of (29, 30), (30, 29) and (31, 28) only,
        // met in that order on ring 3.
        const CellPos expected[] = { { 29, 30 }, { 30, 29 }, { 31, 28 } };
        for (std::int32_t r = 0; r < 3; ++r) {
            MoveFixture f({ { { 44, 30 }, 1 } }, GetParam());
            EXPECT_EQ(f.Search(testing::SeedDrawing(3, r)), expected[r]) << r;
            EXPECT_EQ(f.random.draws, 1u);
        }
    }

    TEST_P(MoveSearchTest, ACellAsGoodAsStayingIsAFairChoice)
    {
        // Kind-2 agents fill the area but for (28, 31): that cell and the actor's tie.
        std::vector<std::pair<CellPos, std::int32_t>> blockers;
        RingWalk(GridSize, Actor.x, Actor.y, 3, [&](CellPos cell, std::int32_t) {
            if (cell != CellPos { 28, 31 })
                blockers.push_back({ cell, 2 });
        });
        const CellPos expected[] = { Actor, { 28, 31 } };
        for (std::int32_t r = 0; r < 2; ++r) {
            MoveFixture f(blockers, GetParam());
            EXPECT_EQ(f.Search(testing::SeedDrawing(2, r)), expected[r]);
            EXPECT_EQ(f.random.draws, 1u);
        }
    }

    TEST_P(MoveSearchTest, MoreThanAHundredTiedCellsAreAllKept)
    {
        // On an empty grid every cell is worth 480: with "Global" all 3024 empty cells and the
        // actor's tie, and the draw picks among all 3025 in scan order.
        MoveFixture f({}, GetParam());
        f.state.SearchGlobal = true;
        const CellPos target = f.Search(testing::SeedDrawing(3025, 3024));
        EXPECT_EQ(target, (CellPos { 55, 55 }));
        EXPECT_EQ(f.state.CandidateList.size(), 3025u);
        EXPECT_EQ(f.state.CandidateList.front().x, Actor.x);
        f.Search(testing::SeedDrawing(3025, 0));
        EXPECT_EQ(f.random.draws, 1u);
    }

    INSTANTIATE_TEST_SUITE_P(BothPaths, MoveSearchTest,
        ::testing::Values(EvaluationPath::Reference, EvaluationPath::Fast),
        [](const auto &p) { return p.param == EvaluationPath::Reference ? "Reference" : "Fast"; });

    TEST(RelocateAgent, MovesTheAgentDrawsTargetThenOriginAndCounts)
    {
        MoveFixture f({}, EvaluationPath::Reference);
        f.state.ChangeCount = 4;
        RelocateAgent(f.ctx, 1, { 10, 20 }, Actor);
        EXPECT_EQ(CellAt(*f.world, { 10, 20 }).agent, 1);
        EXPECT_EQ(CellAt(*f.world, { 10, 20 }).kind, 1);
        EXPECT_EQ(CellAt(*f.world, Actor).agent, 0);
        EXPECT_EQ(CellAt(*f.world, Actor).kind, 0);
        EXPECT_EQ(AgentAt(*f.world, 1).x, 10);
        EXPECT_EQ(AgentAt(*f.world, 1).y, 20);
        EXPECT_EQ(AgentAt(*f.world, 1).kind, 1);
        EXPECT_EQ(
            f.display.calls, (std::vector<std::string> { "DrawCell 10 20", "DrawCell 28 28" }));
        EXPECT_EQ(f.state.ChangeCount, 5);
    }

} // namespace
} // namespace korvane
