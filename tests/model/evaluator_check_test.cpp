#include "model/impact_cache.hpp"
#include "model/run_controller.hpp"
#include "tests/support/worlds.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace korvane {
namespace {

    TEST(ImpactCache, DisagreesWithTheWorldOnACellWhoseChangeWasNotReported)
    {
        auto world = testing::EmptyWorld();
        testing::PlaceAgent(*world, 1, { 5, 5 }, 1);
        ImpactCache cache;
        cache.BeginMovePhase(*world, RunOptions {});
        EXPECT_TRUE(cache.Agrees(*world, { 5, 5 }));

        testing::SetKind(*world, { 7, 7 }, 2); // a change nobody reports
        EXPECT_FALSE(cache.Agrees(*world, { 7, 7 }));
        EXPECT_TRUE(cache.Agrees(*world, { 5, 5 }));

        cache.CellChanged({ 7, 7 }, 0, 2);
        EXPECT_TRUE(cache.Agrees(*world, { 7, 7 }));
    }

    /// A display that changes an agent's kind behind the run's back (the world stays
    /// consistent, the evaluator is not told) as the last step of the first round begins, so that
    /// no later step of the round can report a change of that cell by chance.
    class Meddler : public NullDisplay
    {
    public:
        explicit Meddler(World &world)
            : world_(world)
        {
        }
        void ShowStep(std::int32_t n) override
        {
            if (n != AgentCount || done_)
                return;
            done_ = true;
            Agent &agent = AgentAt(world_, 1);
            agent.kind = agent.kind % KindCount + 1;
            CellAt(world_, { agent.x, agent.y }).kind = agent.kind;
        }

    private:
        World &world_;
        bool done_ = false;
    };

    TEST(StartRun, ABuildForCheckingStopsARunWhoseEvaluatorWasNotTold)
    {
        if (!CheckingEvaluator)
            GTEST_SKIP() << "only builds for checking (debug, sanitizers) check every step";
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = 3;
        Meddler display(*world);
        RunOptions options;
        options.PlayMode = PlayMode::Move;
        options.SearchRadius = 3;
        try {
            StartRun(*world, random, options, display);
            ADD_FAILURE() << "the run went on";
        } catch (const std::logic_error &e) {
            EXPECT_NE(std::string(e.what()).find("the evaluator was not told of a change of cell"),
                std::string::npos)
                << e.what();
        }
    }

} // namespace
} // namespace korvane
