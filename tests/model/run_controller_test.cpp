#include "model/init.hpp"
#include "model/run_controller.hpp"
#include "tests/support/recording_display.hpp"
#include "tests/support/worlds.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace korvane {
namespace {

    using testing::RecordingDisplay;

    TEST(ShuffleOrder, SeedZeroOrder)
    {
        RoundState state;
        RandomSource random;
        random.seed = 0;
        ShuffleOrder(state, random);
        EXPECT_EQ(std::vector<std::int32_t>(state.Order.begin() + 1, state.Order.begin() + 6),
            (std::vector<std::int32_t> { 1294, 1696, 1621, 1882, 2424 }));
        EXPECT_EQ(random.draws, 50000u);
        auto sorted = state.Order;
        std::sort(sorted.begin() + 1, sorted.end());
        for (std::int32_t i = 1; i <= AgentCount; ++i)
            ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i);
    }

    TEST(RoundLine, Format)
    {
        EXPECT_EQ(RoundLine(3, 17), "#3 : 17  ");
        EXPECT_EQ(RoundLine(12, 0), "#12 : 0  ");
        EXPECT_EQ(RoundLine(500, 2500), "#500 : 2500  ");
    }

    TEST(ReportEndOfJob, ClosingBlockWithTheRegionalSeparator)
    {
        auto world = testing::EmptyWorld();
        RecordingDisplay point;
        ReportEndOfJob(*world, point, ".");
        EXPECT_EQ(point.log,
            (std::vector<std::string> { "Normal End of Job", " 0.0 1.0 1.0 1.0 1.0",
                " 1.0 0.0 2.0 2.0 4.0", " 1.0 2.0 0.0 4.0 2.0", " 1.0 2.0 4.0 0.0 2.0",
                " 1.0 4.0 2.0 2.0 0.0" }));
        RecordingDisplay comma;
        ReportEndOfJob(*world, comma, ",");
        EXPECT_EQ(comma.log[1], " 0,0 1,0 1,0 1,0 1,0");
        EXPECT_EQ(comma.log[5], " 1,0 4,0 2,0 2,0 0,0");
    }

    TEST(ReportEndOfJob, ATableOfTheOptionsIsPrintedAsSetWithOneDecimal)
    {
        // One digit after the separator, rounded to nearest from the double's exact value: 0.25
        // is a tie and goes to the even digit, 0.2; 0.35 lies just below its decimal text.
        auto world = testing::EmptyWorld();
        FillKindDistance(*world, { 0.3, 2.5, 0.25, 7, 0.35, 12.34, 0 });
        RecordingDisplay display;
        ReportEndOfJob(*world, display, ",");
        EXPECT_EQ(display.log,
            (std::vector<std::string> { "Normal End of Job", " 0,0 0,3 0,3 0,3 0,3",
                " 0,3 0,0 2,5 0,2 7,0", " 0,3 2,5 0,0 0,3 12,3", " 0,3 0,2 0,3 0,0 0,0",
                " 0,3 7,0 12,3 0,0 0,0" }));
    }

    TEST(ReachProblem, NamesTheWorldAndTheRingsItIsTooSmallFor)
    {
        RunOptions options;
        EXPECT_EQ(ReachProblem(options), std::nullopt);
        EXPECT_EQ(LargestRing(options), 17);
        options.Shape.Size = MinWorldSize;
        EXPECT_EQ(ReachProblem(options), std::nullopt); // 2 x 17 + 1
        options.ImpactRings = 18;
        EXPECT_EQ(ReachProblem(options),
            "a world of 35 cells a side is too small for 18 rings: they need a side of at least "
            "37");
        options.ImpactRings = 5;
        options.SupportRings = 5;
        options.Shape.Size = 11;
        EXPECT_EQ(LargestRing(options), 9); // the search
        EXPECT_EQ(ReachProblem(options),
            "a world of 11 cells a side is too small for 9 rings: they need a side of at least 19");
        options.SearchGlobal = true;
        EXPECT_EQ(ReachProblem(options), std::nullopt);
        auto start = std::make_shared<Start>();
        start->size = 9;
        options.start = start;
        EXPECT_NE(ReachProblem(options), std::nullopt); // the start's size is the world's

        RunOptions rings;
        rings.SupportRings = 0;
        EXPECT_EQ(ReachProblem(rings), "the support needs at least one ring, not 0");
        rings.SupportRings = 17;
        rings.ImpactRings = -3;
        EXPECT_EQ(ReachProblem(rings), "the impact needs at least one ring, not -3");

        for (const double bad : { -0.5, 1e6 * 2, std::numeric_limits<double>::quiet_NaN(),
                 std::numeric_limits<double>::infinity() }) {
            RunOptions distances;
            distances.SocialDistances[3] = bad;
            EXPECT_EQ(ReachProblem(distances),
                "the social distance of the kinds 1 and 4 is not a number 0..1000000");
        }
        RunOptions largest;
        largest.SocialDistances = { 0, 1e6, 0, 0, 0, 0, 0 };
        EXPECT_EQ(ReachProblem(largest), std::nullopt);
    }

    TEST(StartRun, OptionsOfAnUnplayableReachAreRefused)
    {
        auto world = std::make_unique<World>();
        RandomSource random;
        NullDisplay display;
        RunOptions options;
        options.SupportRings = 30;
        try {
            StartRun(*world, random, options, display);
            ADD_FAILURE() << "the run was played";
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(),
                "a world of 55 cells a side is too small for 30 rings: they need a side of at "
                "least 61");
        }
    }

    struct StopCase
    {
        const char *name;
        std::int32_t roundNo;
        std::int32_t roundLimit;
        std::array<std::int32_t, 6> historyBefore;
        std::int32_t changes;
        std::array<std::int32_t, 5> totals;
        bool stops;
    };

    TEST(FinishRound, StopRules)
    {
        const std::array<std::int32_t, 5> mixed { 0, 1200, 600, 500, 200 };
        const StopCase cases[] = {
            { "first quiet round goes on", 1, 100, { 0, 0, 0, 0, 0, 0 }, 0, mixed, false },
            { "two quiet rounds stop", 2, 100, { 0, 0, 0, 0, 0, 0 }, 0, mixed, true },
            { "quiet after busy goes on", 5, 100, { 0, 7, 0, 0, 0, 0 }, 0, mixed, false },
            { "old quiet history is not tested in round 1", 1, 100, { 0, 0, 0, 0, 0, 0 }, 0, mixed,
                false },
            { "busy round goes on", 2, 100, { 0, 0, 0, 0, 0, 0 }, 3, mixed, false },
            { "round limit", 50, 50, { 0, 9, 9, 0, 0, 0 }, 4, mixed, true },
            { "one kind", 3, 100, { 0, 9, 9, 0, 0, 0 }, 4, { 0, 0, 2500, 0, 0 }, true },
        };
        for (const StopCase &c : cases) {
            auto world = testing::EmptyWorld();
            world->ChangeHistory = c.historyBefore;
            world->KindTotals = c.totals;
            RoundState state;
            state.RoundNo = c.roundNo;
            state.RoundLimit = c.roundLimit;
            state.ChangeCount = c.changes;
            RecordingDisplay display;
            FinishRound(*world, state, display);
            EXPECT_EQ(state.StopRequested, c.stops) << c.name;
            EXPECT_EQ(display.log, std::vector<std::string> { RoundLine(c.roundNo, c.changes) })
                << c.name;
            EXPECT_EQ(world->ChangeHistory[1], c.changes) << c.name;
        }
    }

    /// Runs with a fixed seed on the recording display.
    RecordingDisplay Record(
        PlayMode mode, std::int32_t rounds, std::uint32_t seed, double threshold = 0.5)
    {
        RunOptions options;
        options.PlayMode = mode;
        options.RoundLimit = rounds;
        options.SearchRadius = 3;
        options.Threshold = threshold;
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = seed;
        RecordingDisplay display;
        StartRun(*world, random, options, display);
        return display;
    }

    std::vector<std::string> RoundLines(const RecordingDisplay &d)
    {
        std::vector<std::string> lines;
        for (const auto &line : d.log)
            if (line.starts_with("#"))
                lines.push_back(line.substr(0, line.find(' ')));
        return lines;
    }

    TEST(StartRun, DisplayCallsAroundTheFirstRoundOfAMovePhase)
    {
        const RecordingDisplay d = Record(PlayMode::Move, 50, 5);
        ASSERT_GE(d.calls.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(d.calls.begin(), d.calls.begin() + 5),
            (std::vector<std::string> {
                "ClearMap", "DrawAllCells", "DrawChartFrame", "ShowRound 1", "ShowStep 1" }));
        // Every step shows its number; moves draw the target, then the vacated cell.
        const auto firstRoundEnd = std::find(d.calls.begin(), d.calls.end(), "DrawRound 1");
        ASSERT_NE(firstRoundEnd, d.calls.end());
        EXPECT_EQ(std::count_if(d.calls.begin(), firstRoundEnd,
                      [](const std::string &c) { return c.starts_with("ShowStep "); }),
            AgentCount);
        EXPECT_EQ(*(firstRoundEnd + 1), "AppendLog " + d.log[0]);
        EXPECT_EQ(*(firstRoundEnd + 2), "ShowRound 2");
    }

    TEST(StartRun, ChangePhaseRedrawsTheActorCellAfterEveryStep)
    {
        const RecordingDisplay d = Record(PlayMode::Change, 50, 11);
        // ClearMap, DrawAllCells, DrawChartFrame, ShowRound 1, then per step: ShowStep, DrawCell.
        ASSERT_GE(d.calls.size(), 4u + 2 * AgentCount);
        EXPECT_EQ(d.calls[3], "ShowRound 1");
        for (std::size_t step = 0; step < AgentCount; ++step) {
            ASSERT_EQ(d.calls[4 + 2 * step], "ShowStep " + std::to_string(step + 1));
            ASSERT_TRUE(d.calls[5 + 2 * step].starts_with("DrawCell ")) << step;
        }
        EXPECT_EQ(d.calls[4 + 2 * AgentCount], "DrawRound 1");
    }

    TEST(StartRun, MoveChangeWritesTwoClosingBlocksAndNumbersRoundsAfresh)
    {
        const RecordingDisplay d = Record(PlayMode::MoveChange, 50, 3);
        const auto ends = std::count(d.log.begin(), d.log.end(), "Normal End of Job");
        EXPECT_EQ(ends, 2);
        const auto firstEnd = std::find(d.log.begin(), d.log.end(), "Normal End of Job");
        ASSERT_NE(firstEnd + 6, d.log.end());
        EXPECT_TRUE((firstEnd + 6)->starts_with("#1 : ")) << *(firstEnd + 6);
        EXPECT_EQ(d.log.back(), " 1.0 4.0 2.0 2.0 0.0");
        // The map is not rebuilt between the phases, but the chart frame is drawn again.
        EXPECT_EQ(std::count(d.calls.begin(), d.calls.end(), "ClearMap"), 1);
        EXPECT_EQ(std::count(d.calls.begin(), d.calls.end(), "DrawChartFrame"), 2);
    }

    TEST(StartRun, RoundLimitEndsAPhaseAfterItsLastRoundLine)
    {
        // A "move" run searching 6 rings under "R U" with exponent "nb" keeps moving agents
        // round after round: with seed 27 it is still moving when it reaches its 50 rounds.
        OptionSelection selection;
        selection[OptionGroup::Rounds] = 0; // 50
        selection[OptionGroup::PlayMode] = 1; // move
        selection[OptionGroup::SearchDist] = 1; // 6
        selection[OptionGroup::ImpactDist] = 4; // R U
        selection[OptionGroup::DistancePar] = 0; // nb
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = 27;
        RecordingDisplay d;
        RunSetup setup;
        std::vector<StopReasons> stops;
        setup.roundFinished = [&](const RoundState &state, const World &) {
            if (state.StopRequested)
                stops.push_back(state.StopReasons);
        };
        StartRun(*world, random, ToRunOptions(selection), d, setup);

        const auto lines = RoundLines(d);
        ASSERT_EQ(lines.size(), 50u);
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], "#" + std::to_string(i + 1));
        ASSERT_EQ(d.log.size(), 50u + 6u);
        EXPECT_TRUE(d.log[49].starts_with("#50 : ")) << d.log[49];
        EXPECT_NE(d.log[49], "#50 : 0  ") << "the run was still moving";
        EXPECT_EQ(d.log[50], "Normal End of Job");
        EXPECT_EQ(d.calls.back(), "AppendLog " + d.log.back());
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_TRUE(stops[0].roundLimit);
        EXPECT_FALSE(stops[0].noChange);
        EXPECT_FALSE(stops[0].oneKind);
    }

    TEST(StartRun, GoOnEndsTheRunWhereItStands)
    {
        const struct
        {
            const char *name;
            std::int32_t round, step; ///< goOn says no when asked here (step 0: after the round)
            bool ended;
            std::size_t roundLines;
            std::string lastStep;
        } cases[] = {
            { "within a round", 2, 100, false, 1, "ShowStep 99" },
            { "after a round", 1, 0, false, 1, "ShowStep 2500" },
            { "never", 0, 0, true, 50, "ShowStep 2500" },
        };
        for (const auto &c : cases) {
            RunOptions options;
            options.PlayMode = PlayMode::Move;
            options.RoundLimit = 50;
            options.SearchRadius = 3;
            auto world = std::make_unique<World>();
            RandomSource random;
            random.fixedSeed = 4;
            RecordingDisplay d;
            RunSetup setup;
            bool roundOver = false;
            setup.roundFinished = [&](const RoundState &, const World &) { roundOver = true; };
            setup.goOn = [&](const RoundState &state) {
                const bool here = state.RoundNo == c.round
                    && (c.step == 0 ? roundOver : !roundOver && state.StepNo == c.step);
                roundOver = false;
                return !here;
            };
            EXPECT_EQ(StartRun(*world, random, options, d, setup), c.ended) << c.name;
            EXPECT_LE(RoundLines(d).size(), c.roundLines) << c.name;
            if (c.ended) {
                EXPECT_EQ(d.log[d.log.size() - 6], "Normal End of Job") << c.name;
            } else {
                EXPECT_EQ(RoundLines(d).size(), c.roundLines) << c.name;
                EXPECT_EQ(std::count(d.log.begin(), d.log.end(), "Normal End of Job"), 0) << c.name;
            }
            const auto lastStep = std::find_if(d.calls.rbegin(), d.calls.rend(),
                [](const std::string &call) { return call.starts_with("ShowStep "); });
            ASSERT_NE(lastStep, d.calls.rend()) << c.name;
            EXPECT_EQ(*lastStep, c.lastStep) << c.name;
            // Stopped or not, every agent stands on the cell that names it.
            for (std::int32_t i = 1; i <= AgentCount; ++i) {
                const Agent &a = AgentAt(*world, i);
                ASSERT_EQ(CellAt(*world, { a.x, a.y }).agent, i) << c.name;
            }
        }
    }

    /// A run on a world of 40 cells a side with 700 agents, short phases, every mode.
    struct SteppedCase
    {
        const char *name;
        PlayMode mode;
        /// How the run is played: 'b' begun without a step, 's' one step, 'r' the rest of a
        /// round, 'p' to the end, 'c' a copy made here goes on in place of the original.
        std::string_view pieces;
    };

    struct SteppedRun
    {
        std::unique_ptr<World> world = std::make_unique<World>();
        RandomSource random;
        RecordingDisplay display;
        std::unique_ptr<RunStepper> stepper;
        bool ended = false;
    };

    RunOptions SteppedOptions(PlayMode mode)
    {
        RunOptions options;
        options.PlayMode = mode;
        options.RoundLimit = 4;
        options.SearchRadius = 3;
        options.Shape.Size = 40;
        options.Shape.Population = 700;
        return options;
    }

    // Each phase is told to `phaseBegun` once, after its chart frame and before its first round,
    // with round 0 and its totals recounted from the world the phase starts from.
    TEST(StartRun, EachPhaseIsBegunOnceBeforeItsFirstRound)
    {
        const struct
        {
            PlayMode mode;
            std::vector<Phase> phases;
        } cases[] = {
            { PlayMode::Move, { Phase::MovePhase } },
            { PlayMode::Change, { Phase::ChangePhase } },
            { PlayMode::MoveChange, { Phase::MovePhase, Phase::ChangePhase } },
        };
        for (const auto &c : cases) {
            RunOptions options = SteppedOptions(c.mode);
            auto world = std::make_unique<World>();
            RandomSource random;
            random.fixedSeed = 9;
            RecordingDisplay d;
            RunSetup setup;
            std::vector<Phase> begun;
            setup.phaseBegun = [&](const RoundState &state, const World &w) {
                begun.push_back(state.Phase);
                EXPECT_EQ(state.RoundNo, 0);
                std::array<std::int32_t, KindCount + 1> counted {};
                for (std::int32_t i = 1; i <= w.Shape.Population; ++i)
                    ++counted[static_cast<std::size_t>(AgentAt(w, i).kind)];
                for (std::size_t k = 1; k <= KindCount; ++k)
                    EXPECT_EQ(w.KindTotals[k], counted[k]) << k;
                d.calls.push_back("phaseBegun");
            };
            ASSERT_TRUE(StartRun(*world, random, options, d, setup));
            EXPECT_EQ(begun, c.phases);
            for (auto at = std::find(d.calls.begin(), d.calls.end(), "phaseBegun");
                 at != d.calls.end(); at = std::find(at + 1, d.calls.end(), "phaseBegun")) {
                EXPECT_EQ(*(at - 1), "DrawChartFrame");
                EXPECT_EQ(*(at + 1), "ShowRound 1");
            }
        }
    }

    TEST(RunStepper, AnyPiecesAndCopiesGiveTheRunPlayedWhole)
    {
        const SteppedCase cases[] = {
            { "move, step by step", PlayMode::Move, "" },
            { "change, step by step", PlayMode::Change, "" },
            { "move change, round by round", PlayMode::MoveChange, "rrrrrrrrrrrr" },
            { "move change, steps into a round, then its rest, then the end", PlayMode::MoveChange,
                "sssrsp" },
            { "copied before it begins", PlayMode::Move, "cp" },
            { "copied within a round", PlayMode::MoveChange, "rsssscrp" },
            { "copied between rounds, twice", PlayMode::Change, "rcrcp" },
            { "begun twice, copied, then stepped", PlayMode::MoveChange, "bbcsp" },
        };
        for (const SteppedCase &c : cases) {
            const RunOptions options = SteppedOptions(c.mode);
            SteppedRun whole;
            whole.random.fixedSeed = 11;
            ASSERT_TRUE(StartRun(*whole.world, whole.random, options, whole.display)) << c.name;

            auto run = std::make_unique<SteppedRun>();
            run->random.fixedSeed = 11;
            run->stepper =
                std::make_unique<RunStepper>(*run->world, run->random, options, run->display);
            std::vector<std::string> calls; // of the runs that a copy took over from
            for (const char piece : c.pieces) {
                if (piece == 'b')
                    ASSERT_TRUE(run->stepper->Begin()) << c.name;
                else if (piece == 's')
                    ASSERT_TRUE(run->stepper->Step()) << c.name;
                else if (piece == 'r')
                    run->stepper->PlayRound();
                else if (piece == 'p')
                    run->ended = run->stepper->Play();
                if (piece != 'c')
                    continue;
                auto copy = std::make_unique<SteppedRun>();
                *copy->world = *run->world;
                copy->random = run->random;
                copy->stepper =
                    run->stepper->CopyOnto(*copy->world, copy->random, copy->display, {});
                calls.insert(calls.end(), run->display.calls.begin(), run->display.calls.end());
                run = std::move(copy);
            }
            while (!run->ended && run->stepper->Step()) { }
            ASSERT_TRUE(run->stepper->Done()) << c.name;
            EXPECT_FALSE(run->stepper->Step()) << c.name;
            calls.insert(calls.end(), run->display.calls.begin(), run->display.calls.end());
            EXPECT_EQ(calls, whole.display.calls) << c.name;
            EXPECT_EQ(run->world->Grid, whole.world->Grid) << c.name;
            EXPECT_EQ(run->world->Agents, whole.world->Agents) << c.name;
            EXPECT_EQ(run->random.draws, whole.random.draws) << c.name;
            EXPECT_EQ(run->random.seed, whole.random.seed) << c.name;
        }
    }

    TEST(RunStepper, AStoppedRunGoesOnWhereItStood)
    {
        const RunOptions options = SteppedOptions(PlayMode::MoveChange);
        SteppedRun whole;
        whole.random.fixedSeed = 5;
        StartRun(*whole.world, whole.random, options, whole.display);

        SteppedRun paused;
        paused.random.fixedSeed = 5;
        // Says no at every tenth question between or before steps, and at the first question
        // while each phase is prepared (no step is in progress then); yes when asked again.
        std::int64_t asked = 0;
        std::int32_t preparations = 0;
        bool preparing = false;
        RunSetup setup;
        setup.goOn = [&](const RoundState &state) {
            if (state.StepNo == 0) {
                const bool first = !preparing;
                preparing = true;
                preparations += first ? 1 : 0;
                return !first;
            }
            preparing = false;
            return ++asked % 10 != 0;
        };
        RunStepper stepper(*paused.world, paused.random, options, paused.display, setup);
        std::int32_t stops = 0;
        while (!stepper.Play())
            ++stops;
        EXPECT_GT(stops, 100);
        EXPECT_EQ(preparations, 2) << "each phase's preparation stopped once";
        EXPECT_EQ(paused.display.calls, whole.display.calls);
        EXPECT_EQ(paused.world->Grid, whole.world->Grid);
    }

    TEST(StartRun, EveryInitialisationRestoresTheStartAndDrawsOnlyTheOrders)
    {
        // A drawn population's grid as the start, so that the rounds have agents to move.
        const WorldShape shape { .Size = 40, .Population = 1200, .Shares = { 49, 22, 20, 9 } };
        auto drawn = std::make_unique<World>();
        RandomSource drawing;
        drawing.fixedSeed = 8;
        DefaultValues(*drawn, drawing, 0.5, shape);
        const auto start = std::make_shared<const Start>(Start { shape.Size, KindsByRow(*drawn) });
        for (const PlayMode mode : { PlayMode::Move, PlayMode::Change, PlayMode::MoveChange }) {
            RunOptions options;
            options.PlayMode = mode;
            options.RoundLimit = 50;
            options.SearchRadius = 3;
            options.Shape = shape;
            options.start = start;
            auto world = std::make_unique<World>();
            RandomSource random;
            random.fixedSeed = 3;
            NullDisplay display;
            RunSetup setup;
            std::vector<std::string> seen;
            setup.goOn = [&](const RoundState &state) {
                // Before the first step of each phase the world is the initialised one, and the
                // random source has drawn the order of the round and nothing else.
                if (state.RoundNo == 1 && state.StepNo == 1) {
                    const bool restored = KindsByRow(*world) == start->kinds;
                    seen.push_back(std::string(restored ? "start" : "other") + " "
                        + std::to_string(random.draws));
                }
                return true;
            };
            EXPECT_TRUE(StartRun(*world, random, options, display, setup));
            const std::string first = "start " + std::to_string(20 * shape.Population);
            if (mode == PlayMode::MoveChange) {
                ASSERT_EQ(seen.size(), 2u);
                EXPECT_EQ(seen[0], first);
                EXPECT_TRUE(seen[1].starts_with("other ")) << "the change phase continues";
            } else {
                EXPECT_EQ(seen, std::vector<std::string> { first }) << static_cast<int>(mode);
            }
        }
    }

    TEST(StartRun, MovePhaseKeepsTheTotals)
    {
        RunOptions options;
        options.PlayMode = PlayMode::Move;
        options.RoundLimit = 50;
        options.SearchRadius = 3;
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = 8;
        NullDisplay display;
        RunSetup setup;
        std::optional<std::array<std::int32_t, 5>> first;
        setup.roundFinished = [&](const RoundState &, const World &w) {
            if (!first)
                first = w.KindTotals;
            EXPECT_EQ(w.KindTotals, *first);
            EXPECT_EQ(w.PrevKindTotals, *first);
        };
        StartRun(*world, random, options, display, setup);
        ASSERT_TRUE(first.has_value());
    }

} // namespace
} // namespace korvane
