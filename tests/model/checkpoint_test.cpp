#include "model/checkpoint.hpp"
#include "model/init.hpp"
#include "model/run_controller.hpp"
#include "tests/support/recording_display.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace korvane {
namespace {

    using testing::RecordingDisplay;

    std::uint64_t BitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }

    TEST(HexDouble, WritesTheShortestNormalisedForm)
    {
        const struct
        {
            double value;
            const char *text;
        } cases[] = {
            { 0.0, "0x0p+0" },
            { -0.0, "-0x0p+0" },
            { 1.0, "0x1p+0" },
            { 3.0, "0x1.8p+1" },
            { 0.5, "0x1p-1" },
            { 0.1, "0x1.999999999999ap-4" },
            { -2.5, "-0x1.4p+1" },
            { 1e6, "0x1.e848p+19" },
            { std::numeric_limits<double>::max(), "0x1.fffffffffffffp+1023" },
            { std::numeric_limits<double>::min(), "0x1p-1022" },
            { std::numeric_limits<double>::denorm_min(), "0x1p-1074" },
            { 3 * std::numeric_limits<double>::denorm_min(), "0x1.8p-1073" },
            { std::numeric_limits<double>::min() - std::numeric_limits<double>::denorm_min(),
                "0x1.ffffffffffffep-1023" },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(HexDouble(c.value), c.text);
            const auto back = ReadHexDouble(c.text);
            ASSERT_TRUE(back) << c.text;
            EXPECT_EQ(BitsOf(*back), BitsOf(c.value)) << c.text;
        }
    }

    TEST(HexDouble, RefusesEveryOtherText)
    {
        for (const char *text : { "", "0", "1", "0x1", "0x1p", "0x1p+", "0x1.8P+1", "0X1.8p+1",
                 "0x1.80p+1", "0x1.p+1", "0x1.8p1", "0x1.8p+01", "0x1p-0", "0x2p+0", "0x0.8p+0",
                 "0x0p-0", "-0x0p-0", "+0x1p+0", "0x1p+1024", "0x1p-1075", "0x1.8p-1074",
                 "0x1.00000000000001p+0", "0x1.Ap+0", "0x1.gp+0", " 0x1p+0", "0x1p+0 ", "inf",
                 "nan", "-inf", "--0x1p+0", "0x1p+00001", "0x1.8p+1x" })
            EXPECT_FALSE(ReadHexDouble(text)) << '"' << text << '"';
    }

    // Every finite double reads back as its own bits, and on the C library that has it, the
    // text of a normal number is printf's "%a".
    TEST(HexDouble, EveryFiniteDoubleReadsBackExactly)
    {
        std::mt19937_64 draw(41);
        for (std::int32_t i = 0; i < 200'000; ++i) {
            std::uint64_t bits = draw();
            if (i % 4 == 1)
                bits &= 0x800f'ffff'ffff'ffffu; // subnormals and zeros
            if (i % 4 == 2)
                bits &= ~std::uint64_t { 0 } << (draw() % 53); // short fractions
            const double v = std::bit_cast<double>(bits);
            if (!std::isfinite(v))
                continue;
            const std::string text = HexDouble(v);
            const auto back = ReadHexDouble(text);
            ASSERT_TRUE(back) << text;
            ASSERT_EQ(BitsOf(*back), bits) << text;
#ifdef __GLIBC__
            if (std::isnormal(v)) {
                char printed[64];
                std::snprintf(printed, sizeof printed, "%a", v);
                ASSERT_EQ(text, printed);
            }
#endif
        }
    }

    /// A run of its own, played piece by piece.
    struct SavedRun
    {
        std::unique_ptr<World> world = std::make_unique<World>();
        RandomSource random;
        RecordingDisplay display;
        std::unique_ptr<RunStepper> stepper;
    };

    /// The world's every part, as text, for comparisons that show what differs.
    std::string Describe(const World &w)
    {
        std::ostringstream out;
        out << w.Shape.Size << ' ' << w.Shape.Population << ' ' << HexDouble(w.Threshold) << '\n';
        for (const std::int32_t t : w.KindTotals)
            out << t << ' ';
        for (const std::int32_t t : w.PrevKindTotals)
            out << t << ' ';
        for (const std::int32_t c : w.ChangeHistory)
            out << c << ' ';
        for (const auto &row : w.KindDistance)
            for (const double d : row)
                out << HexDouble(d) << ' ';
        out << '\n';
        for (const Cell &c : w.Grid)
            out << c.agent << ':' << c.kind << ' ';
        out << '\n';
        for (const Agent &a : w.Agents)
            out << a.x << ',' << a.y << ',' << a.kind << ' ';
        return out.str();
    }

    /// Saves the run, reads the text back, and gives a run resumed from it in place of the
    /// original, whose display calls are kept in `calls`. The text read must write back byte
    /// for byte.
    std::unique_ptr<SavedRun> SaveAndLoad(const SavedRun &run, std::vector<std::string> &calls,
        EvaluationPath path = EvaluationPath::Fast)
    {
        const std::string text =
            WriteCheckpoint(TakeCheckpoint(*run.stepper, *run.world, run.random));
        Checkpoint loaded = ReadCheckpoint(text);
        EXPECT_EQ(WriteCheckpoint(loaded), text);
        auto resumed = std::make_unique<SavedRun>();
        *resumed->world = std::move(loaded.world);
        resumed->random = loaded.random;
        RunSetup setup;
        setup.evaluation = path;
        resumed->stepper = RunStepper::Resume(*resumed->world, resumed->random, loaded.options,
            resumed->display, setup, loaded.progress);
        calls.insert(calls.end(), run.display.calls.begin(), run.display.calls.end());
        return resumed;
    }

    /// Random options in a small world, each part of what a checkpoint holds varied: the play
    /// modes, the searches, the shapes and exponents, thresholds and social distances of any
    /// bits, the rings, the shares, and now and then a start.
    RunOptions RandomOptions(std::mt19937 &draw)
    {
        const auto pick = [&](std::int32_t lo, std::int32_t hi) {
            return std::uniform_int_distribution<std::int32_t>(lo, hi)(draw);
        };
        RunOptions o;
        o.PlayMode = static_cast<PlayMode>(pick(0, 2));
        o.RoundLimit = pick(1, 5);
        o.SearchRadius = std::array { 3, 6, 9 }[static_cast<std::size_t>(pick(0, 2))];
        o.SearchGlobal = pick(0, 5) == 0;
        o.ImpactShape = static_cast<ImpactShape>(pick(0, 4));
        o.DistanceExponent = pick(0, 4);
        o.Threshold = pick(0, 1) == 0
            ? std::array { 0.1, 0.5, 2.0 }[static_cast<std::size_t>(pick(0, 2))]
            : std::uniform_real_distribution<double>(0, 3)(draw);
        for (double &d : o.SocialDistances)
            d = pick(0, 3) == 0 ? std::uniform_real_distribution<double>(0, 8)(draw) : pick(0, 4);
        o.ImpactRings = pick(1, 8);
        o.SupportRings = pick(1, 8);
        o.Shape.Size = pick(MinWorldSize, 42);
        o.Shape.Population = pick(1, o.Shape.Cells() / 2);
        std::int32_t left = 100;
        for (std::size_t k = 0; k + 1 < KindCount; ++k) {
            o.Shape.Shares[k] = pick(0, left);
            left -= o.Shape.Shares[k];
        }
        o.Shape.Shares[KindCount - 1] = left;
        if (pick(0, 4) == 0) {
            auto start = std::make_shared<Start>();
            start->size = pick(MinWorldSize, 40);
            start->kinds.resize(static_cast<std::size_t>(start->size * start->size));
            for (auto &k : start->kinds)
                k = static_cast<std::uint8_t>(pick(0, 2) == 0 ? pick(1, KindCount) : 0);
            start->kinds[0] = 1;
            start->kinds[1] = 0;
            o.Shape.Size = start->size;
            o.Shape.Population = start->Population();
            o.start = std::move(start);
        }
        return o;
    }

    // Saved at random moments, any number of times (before the run begins, within a round
    // between two steps, between rounds, after the end), read back and resumed, and played on in
    // random pieces, a run gives the display calls (the log among them), the world and the
    // draws of the run played whole, on either evaluation. KORVANE_CHECKPOINT_CASES=N plays more.
    TEST(Checkpoint, ALoadedRunGoesOnAsTheUninterruptedOne)
    {
        const char *more = std::getenv("KORVANE_CHECKPOINT_CASES");
        const std::int32_t cases = more ? std::atoi(more) : 60;
        std::mt19937 draw(20261218);
        for (std::int32_t c = 0; c < cases; ++c) {
            const RunOptions options = RandomOptions(draw);
            const auto seed = static_cast<std::uint32_t>(draw());
            SCOPED_TRACE("case " + std::to_string(c) + ", seed " + std::to_string(seed));

            SavedRun whole;
            whole.random.fixedSeed = seed;
            ASSERT_TRUE(StartRun(*whole.world, whole.random, options, whole.display));

            auto run = std::make_unique<SavedRun>();
            run->random.fixedSeed = seed;
            run->stepper =
                std::make_unique<RunStepper>(*run->world, run->random, options, run->display);
            std::vector<std::string> calls;
            std::int32_t saves = 0;
            while (true) {
                const std::int32_t piece = std::uniform_int_distribution<std::int32_t>(0, 9)(draw);
                if (piece < 3) {
                    const auto path = piece == 0 ? EvaluationPath::Reference : EvaluationPath::Fast;
                    run = SaveAndLoad(*run, calls, path);
                    ++saves;
                    if (run->stepper->Done())
                        break;
                } else if (piece < 6) {
                    const std::int32_t steps =
                        std::uniform_int_distribution<std::int32_t>(1, 400)(draw);
                    for (std::int32_t s = 0; s < steps && run->stepper->Step(); ++s) { }
                } else if (piece < 9) {
                    run->stepper->PlayRound();
                } else {
                    ASSERT_TRUE(run->stepper->Begin() || run->stepper->Done());
                }
            }
            calls.insert(calls.end(), run->display.calls.begin(), run->display.calls.end());
            EXPECT_GE(saves, 1);
            ASSERT_EQ(calls, whole.display.calls);
            ASSERT_EQ(Describe(*run->world), Describe(*whole.world));
            ASSERT_EQ(run->random.seed, whole.random.seed);
            ASSERT_EQ(run->random.draws, whole.random.draws);
        }
    }

    // A checkpoint made before a run begins holds no world, and the run it resumes builds its
    // population from the seed as the original would.
    TEST(Checkpoint, BeforeTheFirstPhaseOnlyTheOptionsAndTheSeed)
    {
        RunOptions options;
        options.Shape = { 35, 300, { 40, 30, 20, 10 } };
        options.RoundLimit = 2;
        SavedRun run;
        run.random.fixedSeed = 3;
        run.stepper = std::make_unique<RunStepper>(*run.world, run.random, options, run.display);
        const std::string text =
            WriteCheckpoint(TakeCheckpoint(*run.stepper, *run.world, run.random));
        EXPECT_NE(text.find("\nstage phase-due\n"), std::string::npos);
        EXPECT_NE(text.find("\nworld none\nend\n"), std::string::npos);
        EXPECT_EQ(text.find("\ngrid\n"), std::string::npos);
        // The fuzzer's second finding: a state that no new run has, which the run kept.
        for (const auto &[from, to] : { std::pair { "move-target 0 0", "move-target 1 0" },
                 std::pair { "\nround 0\n", "\nround 1\n" },
                 std::pair { "\nphase move\n", "\nphase change\n" } }) {
            std::string edited = text;
            edited.replace(edited.find(from), std::string_view(from).size(), to);
            try {
                ReadCheckpoint(edited);
                ADD_FAILURE() << to << ": accepted";
            } catch (const CheckpointError &e) {
                EXPECT_EQ(e.line, 19) << to;
                EXPECT_EQ(std::string(e.what()),
                    "line 19: a run not yet begun has the round state of a new run");
            }
        }
    }

    /// The golden run: a small move-change run saved within its move phase's second round.
    Checkpoint GoldenCheckpoint()
    {
        RunOptions options;
        options.Shape = { 35, 300, { 40, 30, 20, 10 } };
        options.RoundLimit = 3;
        options.SearchRadius = 3;
        options.Threshold = 0.3;
        options.ImpactRings = 5;
        options.SupportRings = 6;
        options.SocialDistances = { 1, 2, 2.5, 4, 4, 2, 0.75 };
        SavedRun run;
        run.random.fixedSeed = 7;
        run.stepper = std::make_unique<RunStepper>(*run.world, run.random, options, run.display);
        run.stepper->PlayRound();
        for (std::int32_t s = 0; s < 123; ++s)
            run.stepper->Step();
        return TakeCheckpoint(*run.stepper, *run.world, run.random);
    }

    std::string ReadFile(const char *path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The format cannot drift unseen: a run saved at a fixed moment writes the committed file
    // byte for byte, on every platform, and the file resumed plays on as the run does.
    // KORVANE_CHECKPOINT_WRITE=FILE writes the text there, to renew the file by hand after a
    // deliberate change of the format (and of its version).
    TEST(Checkpoint, TheGoldenFileIsWhatASmallRunWrites)
    {
        const std::string text = WriteCheckpoint(GoldenCheckpoint());
        if (const char *out = std::getenv("KORVANE_CHECKPOINT_WRITE"))
            std::ofstream(out, std::ios::binary) << text;
        const std::string golden = ReadFile(KORVANE_CHECKPOINT_GOLDEN);
        ASSERT_FALSE(golden.empty()) << KORVANE_CHECKPOINT_GOLDEN;
        EXPECT_EQ(text, golden);

        Checkpoint loaded = ReadCheckpoint(golden);
        RecordingDisplay display;
        auto stepper = RunStepper::Resume(
            loaded.world, loaded.random, loaded.options, display, {}, loaded.progress);
        ASSERT_TRUE(stepper->Play());
        World world;
        RandomSource random;
        random.fixedSeed = 7;
        RecordingDisplay whole;
        ASSERT_TRUE(StartRun(world, random, loaded.options, whole));
        EXPECT_EQ(Describe(loaded.world), Describe(world));
        EXPECT_EQ(loaded.random.draws, random.draws);
        ASSERT_GE(whole.log.size(), display.log.size());
        EXPECT_TRUE(std::equal(display.log.begin(), display.log.end(),
            whole.log.end() - static_cast<std::ptrdiff_t>(display.log.size())));
    }

    /// The golden text with the first occurrence of `from` replaced by `to`.
    std::string Edited(const std::string &text, const std::string &from, const std::string &to)
    {
        std::string edited = text;
        const auto at = edited.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            edited.replace(at, from.size(), to);
        return edited;
    }

    /// The line (from 1) at which `what` begins in the text.
    std::int32_t LineOf(const std::string &text, const std::string &what)
    {
        const auto at = text.find(what);
        return 1
            + static_cast<std::int32_t>(
                std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    }

    // Each fault is refused with the line it is on and what is wrong there.
    TEST(ReadCheckpoint, RefusesABadCheckpointNamingTheLineAndTheFault)
    {
        const std::string good = WriteCheckpoint(GoldenCheckpoint());
        const auto gridAt = good.find("\ngrid\n") + 6;
        const auto agentsAt = good.find("\nagents\n") + 8;
        const auto firstAgent = good.substr(agentsAt, good.find('\n', agentsAt) - agentsAt);
        const auto secondAgentAt = good.find('\n', agentsAt) + 1;
        const auto secondAgent =
            good.substr(secondAgentAt, good.find('\n', secondAgentAt) - secondAgentAt);
        // An empty cell of the grid's first row, for an agent to stand on.
        const auto emptyX = good.find('0', gridAt) - gridAt + 1;
        const struct
        {
            const char *name;
            std::string text;
            std::int32_t line;
            const char *says;
        } cases[] = {
            { "empty", "", 1, "ends here, unfinished" },
            { "another format", Edited(good, "korvane-checkpoint 1", "korvane-grid 1"), 1,
                "expected \"korvane-checkpoint ...\"" },
            { "a newer version", Edited(good, "korvane-checkpoint 1", "korvane-checkpoint 2"), 1,
                "not a checkpoint of version 1" },
            { "cut in a line", good.substr(0, good.size() - 2), LineOf(good, "\nend\n") + 1,
                "no line break" },
            { "cut at a line", good.substr(0, good.size() - 4), LineOf(good, "\nend\n") + 1,
                "ends here" },
            { "text after the end", good + "x\n", LineOf(good, "\nend\n") + 1, "after the end" },
            { "a round limit out of range", Edited(good, "round-limit 3\n", "round-limit 0\n"), 2,
                "round-limit: not a whole number 1..1000000" },
            { "a leading zero", Edited(good, "round-limit 3\n", "round-limit 03\n"), 2,
                "round-limit: not a whole number" },
            { "an unknown play mode", Edited(good, "play-mode move-change", "play-mode jump"), 3,
                "play-mode: not one of move-change, move, change" },
            { "a decimal threshold",
                Edited(good, "threshold 0x1.3333333333333p-2", "threshold 0.3"), 8,
                "threshold: not a number" },
            { "a negative threshold",
                Edited(good, "threshold 0x1.3333333333333p-2", "threshold -0x1p+0"), 8,
                "threshold: not a number" },
            // A larger one would make a switching cost too large to be exact.
            { "a threshold above the largest a run takes",
                Edited(good, "threshold 0x1.3333333333333p-2", "threshold 0x1p+30"), 8,
                "threshold: not a number" },
            { "a social distance too far",
                Edited(good, "social-distances 0x1p+0", "social-distances 0x1p+20"), 9,
                "social-distances: not a number 0..0x1.e848p+19" },
            { "six social distances", Edited(good, " 0x1.8p-1\n", "\n"), 9,
                "social-distances: expected 7 values" },
            { "two spaces", Edited(good, "shares 40 30", "shares 40  30"), 14,
                "shares: expected 4 values" },
            { "shares of 101", Edited(good, "shares 40 30", "shares 41 30"), 14,
                "shares add up to 101" },
            { "a crowded world", Edited(good, "population 300\n", "population 1225\n"), 13,
                "population: not a whole number 1..1224" },
            { "rings too wide for the world", Edited(good, "impact-rings 5", "impact-rings 30"), 10,
                "too small for 30 rings" },
            { "a seed past 32 bits", Edited(good, "\nseed ", "\nseed 4294967296"), 16,
                "seed: not a whole number 0..4294967295" },
            { "a stage of no run", Edited(good, "stage in-round", "stage sleeping"), 19,
                "stage: not one of phase-due" },
            { "the change phase within the move phase",
                Edited(good, "\nphase move\n", "\nphase change\n"), 19,
                "the round state's phase is not the stage's" },
            { "a stop within a round", Edited(good, "stop none", "stop round-limit"), 19,
                "the stop does not agree with the stage" },
            { "stop reasons out of order", Edited(good, "stop none", "stop one-kind no-change"),
                LineOf(good, "\nstop ") + 1, "stop: not \"none\" or some of" },
            { "a step past the population", Edited(good, "step 124\n", "step 301\n"), 19,
                "step 301 is not 0..300" },
            { "no world in a run begun", Edited(good, "world built", "world none"),
                LineOf(good, "\nworld built") + 1, "no world in a run that has begun" },
            // The fuzzer's first finding: the key of a message outlived its text.
            { "a kind distance that is no number",
                Edited(good, "kind-distance-2 0x1p+0", "kind-distance-2 one"),
                LineOf(good, "\nkind-distance-2") + 1, "kind-distance-2: not a number" },
            { "an agent's coordinate that is no number",
                Edited(good, "\nagents\n" + firstAgent + "\n", "\nagents\n1 y\n"),
                LineOf(good, "\nagents\n") + 2, "agents: not a whole number 1..35" },
            { "totals of another population", Edited(good, "\nkind-totals ", "\nkind-totals 1"),
                LineOf(good, "\nkind-totals") + 1, "kind-totals: they do not add up" },
            { "a short grid row", Edited(good, "\ngrid\n" + good.substr(gridAt, 1), "\ngrid\n"),
                LineOf(good, "\ngrid\n") + 2, "grid: row 1 is not 35 cells" },
            { "a kind 5", Edited(good, "\ngrid\n" + good.substr(gridAt, 1), "\ngrid\n5"),
                LineOf(good, "\ngrid\n") + 2, "grid: a cell is not a kind 0..4" },
            { "an agent more on the grid",
                Edited(good, "\ngrid\n" + good.substr(gridAt, emptyX),
                    "\ngrid\n" + good.substr(gridAt, emptyX - 1) + "1"),
                LineOf(good, "\ngrid\n") + 2, "grid: its agents are not the world's population" },
            { "two agents on one cell",
                Edited(good, "\nagents\n" + firstAgent + "\n" + secondAgent + "\n",
                    "\nagents\n" + firstAgent + "\n" + firstAgent + "\n"),
                LineOf(good, "\nagents\n") + 3, "agent 2 stands on the cell of agent 1" },
            { "an agent on an empty cell",
                Edited(good, "\nagents\n" + firstAgent + "\n",
                    "\nagents\n" + std::to_string(emptyX) + " 1\n"),
                LineOf(good, "\nagents\n") + 2, "agent 1 stands on an empty cell" },
            { "an agent off the grid",
                Edited(good, "\nagents\n" + firstAgent + "\n", "\nagents\n36 1\n"),
                LineOf(good, "\nagents\n") + 2, "not a whole number 1..35" },
            { "eleven numbers on a line of the order", Edited(good, "\norder\n", "\norder\n1 "),
                LineOf(good, "\norder\n") + 2, "expected 10 values" },
            { "a line ended by CR LF", Edited(good, "round-limit 3\n", "round-limit 3\r\n"), 2,
                "round-limit: not a whole number" },
        };
        for (const auto &c : cases) {
            try {
                ReadCheckpoint(c.text);
                ADD_FAILURE() << c.name << ": accepted";
            } catch (const CheckpointError &e) {
                const std::string message = e.what();
                EXPECT_EQ(e.line, c.line) << c.name << ": " << message;
                EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
                EXPECT_EQ(message.find('\n'), std::string::npos) << c.name;
                EXPECT_TRUE(message.starts_with("line " + std::to_string(e.line) + ": "))
                    << c.name << ": " << message;
            }
        }
    }

    // Every cut of a checkpoint is refused, and so is every change of one byte that makes it
    // something the writer would not write; what is accepted writes back byte for byte and
    // resumes.
    TEST(ReadCheckpoint, EveryCutIsRefusedAndEveryAcceptedChangeWritesBack)
    {
        const std::string good = WriteCheckpoint(GoldenCheckpoint());
        for (std::size_t n = 0; n < good.size(); ++n)
            EXPECT_THROW(ReadCheckpoint(std::string_view(good).substr(0, n)), CheckpointError) << n;
        std::mt19937 draw(5);
        const std::string bytes = "0123456789 \nabcdefpx+-.";
        std::int32_t accepted = 0;
        for (std::int32_t i = 0; i < 3000; ++i) {
            std::string text = good;
            text[draw() % text.size()] = bytes[draw() % bytes.size()];
            try {
                Checkpoint c = ReadCheckpoint(text);
                ++accepted;
                ASSERT_EQ(WriteCheckpoint(c), text);
                NullDisplay display;
                EXPECT_NO_THROW(
                    RunStepper::Resume(c.world, c.random, c.options, display, {}, c.progress));
            } catch (const CheckpointError &e) {
                EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
            }
        }
        EXPECT_GT(accepted, 0) << "some changes (of a digit of a seed, a count) are checkpoints";
    }

} // namespace
} // namespace korvane
