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

    /// A display that changes a cell behind the run's back in the middle of its first round.
    class Meddler : public NullDisplay
    {
    public:
        explicit Meddler(World &world)
            : world_(world)
        {
        }
        void ShowStep(std::int32_t n) override
        {
            if (n == 100 && !done_) {
                done_ = true;
                for (std::int32_t x = 1; x <= GridSize; ++x)
                    for (std::int32_t y = 1; y <= GridSize; ++y)
                        if (KindAt(world_, x, y) == 0) {
                            world_.Grid[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]
                                .kind = 3;
                            return;
                        }
            }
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
