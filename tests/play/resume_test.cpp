#include "play/resume.hpp"
#include "play/run_tables.hpp"
#include "tests/support/worlds.hpp"

#include <gtest/gtest.h>
#include <set>

namespace korvane::play {
namespace {

    /// Run n of a change sweep with seed 6 + n: `rounds` change rounds, ended by "no change".
    RunResult Result(std::int64_t number, std::int32_t rounds = 2)
    {
        RunResult result;
        result.run.number = number;
        result.run.seed = static_cast<std::uint32_t>(6 + number);
        testing::Choose(result.run.selection, "mode", 2);
        result.ok = true;
        for (std::int32_t r = 1; r <= rounds; ++r)
            result.record.rounds.push_back(
                { Phase::ChangePhase, r, 3, { 0, 1, 2, 3, 2494 }, {}, r });
        result.record.phases = { { Phase::ChangePhase, rounds, { false, true, false } } };
        result.totals = { 0, 1, 2, 3, 2494 };
        return result;
    }

    std::vector<NumberedRun> Runs(std::int64_t n)
    {
        std::vector<NumberedRun> runs;
        for (std::int64_t i = 1; i <= n; ++i)
            runs.push_back(Result(i).run);
        return runs;
    }

    std::string SummaryOf(std::initializer_list<RunResult> results)
    {
        std::string text = SummaryHeader() + "\n";
        for (const RunResult &r : results)
            text += SummaryRow(r) + "\n";
        return text;
    }

    std::string TableOf(std::initializer_list<RunResult> results)
    {
        std::string text = RoundsTableHeader() + "\n";
        for (const RunResult &r : results)
            text += RoundsTableRows(r);
        return text;
    }

    /// The plan of a sweep of runs 1..`runs`, of which it plays those that `plays` keeps (a
    /// shard's share).
    ResumePlan Plan(const std::string &summary, const std::optional<std::string> &table,
        std::int64_t runs = 3, bool (*plays)(std::int64_t) = nullptr)
    {
        auto planned = Runs(runs);
        if (plays)
            std::erase_if(planned, [plays](const NumberedRun &run) { return !plays(run.number); });
        return PlanResume({ "s.csv", summary },
            table ? std::optional<FileText>(FileText { "r.csv", *table }) : std::nullopt, planned,
            runs);
    }

    RunResult Failed(std::int64_t number)
    {
        RunResult failed = Result(number);
        failed.ok = false;
        failed.error = "cannot make v.gif: ffmpeg failed with exit code 3";
        failed.record.rounds.clear();
        return failed;
    }

    TEST(PlanResume, KeepsTheRunsBothFilesHoldWholeAndCutTheRest)
    {
        const RunResult r1 = Result(1), r2 = Result(2), r3 = Result(3);
        // Run 2 failed before its first round: a row without rounds.
        RunResult failed = Result(2);
        failed.ok = false;
        failed.error = "cannot write g2.txt";
        failed.record.rounds.clear();
        const std::string withFailed = SummaryOf({ r1, failed, r3 });
        const std::string rows3 = RoundsTableRows(r3);
        const std::string firstRowOf3 = rows3.substr(0, rows3.find('\n') + 1);
        // A table edited by hand: run 2's second round lost, or its rounds out of order.
        const std::string round1 =
            RoundsTableRows(r2).substr(0, RoundsTableRows(r2).find('\n') + 1);
        const std::string round2 = RoundsTableRows(r2).substr(round1.size());
        const std::string lost = TableOf({ r1 }) + round1 + rows3;
        const std::string swapped = TableOf({ r1 }) + round2 + round1 + rows3;
        struct Case
        {
            const char *name;
            std::string summary;
            std::optional<std::string> table;
            std::string summaryAfter; ///< what the summary keeps
            std::string tableAfter;
            std::vector<std::int64_t> done;
            std::vector<std::int64_t> replayed;
            /// Runs whose summary rows are kept and whose rounds are played again.
            std::vector<std::int64_t> roundsOnly {};
        };
        const std::vector<Case> cases {
            { "a new summary", "", std::nullopt, "", "", {}, {} },
            { "a summary cut within a row", SummaryOf({ r1 }) + "2,8,1", std::nullopt,
                SummaryOf({ r1 }), "", { 1 }, {} },
            { "both new", "", "", "", "", {}, {} },
            { "stopped after a summary row", SummaryOf({ r1, r2 }), TableOf({ r1, r2 }),
                SummaryOf({ r1, r2 }), TableOf({ r1, r2 }), { 1, 2 }, {} },
            { "stopped within a round's row", SummaryOf({ r1, r2 }),
                TableOf({ r1, r2 }) + "3,9,change,1,3,1,2", SummaryOf({ r1, r2 }),
                TableOf({ r1, r2 }), { 1, 2 }, {} },
            { "stopped after whole rounds of a run", SummaryOf({ r1, r2 }),
                TableOf({ r1, r2 }) + firstRowOf3, SummaryOf({ r1, r2 }), TableOf({ r1, r2 }),
                { 1, 2 }, {} },
            { "stopped before the summary row", SummaryOf({ r1, r2 }) + "3,9,1",
                TableOf({ r1, r2, r3 }), SummaryOf({ r1, r2 }), TableOf({ r1, r2 }), { 1, 2 }, {} },
            // A table that lacks a run's rounds: the summary keeps its rows, so that a kill while
            // they are played again loses none, and the runs are played for their rounds.
            { "a summary ahead of its table", SummaryOf({ r1, r2, r3 }), TableOf({ r1 }),
                SummaryOf({ r1, r2, r3 }), TableOf({ r1 }), { 1, 2, 3 }, {}, { 2, 3 } },
            { "a run's rounds cut short under its summary row", SummaryOf({ r1, r2, r3 }),
                TableOf({ r1, r2 }) + firstRowOf3, SummaryOf({ r1, r2, r3 }), TableOf({ r1, r2 }),
                { 1, 2, 3 }, {}, { 3 } },
            { "a round lost from the middle", SummaryOf({ r1, r2, r3 }), lost,
                SummaryOf({ r1, r2, r3 }), TableOf({ r1 }), { 1, 2, 3 }, {}, { 2, 3 } },
            { "rounds out of order", SummaryOf({ r1, r2, r3 }), swapped, SummaryOf({ r1, r2, r3 }),
                TableOf({ r1 }), { 1, 2, 3 }, {}, { 2, 3 } },
            { "a failed run without rounds, played again with the run after it", withFailed,
                TableOf({ r1, r3 }), SummaryOf({ r1 }), TableOf({ r1 }), { 1 }, { 2, 3 } },
            { "a failed run, no table", withFailed, std::nullopt, SummaryOf({ r1 }), "", { 1 },
                { 2, 3 } },
            { "a table asked for only now", SummaryOf({ r1, r2 }), "", SummaryOf({ r1, r2 }), "",
                { 1, 2 }, {}, { 1, 2 } },
            { "a table that lacks rounds before a failed run", SummaryOf({ r1, r2, Failed(3) }),
                TableOf({ r1 }), SummaryOf({ r1, r2 }), TableOf({ r1 }), { 1, 2 }, { 3 }, { 2 } },
        };
        for (const Case &c : cases) {
            const ResumePlan plan = Plan(c.summary, c.table);
            EXPECT_EQ(c.summary.substr(0, plan.summaryLength), c.summaryAfter) << c.name;
            if (c.table) {
                EXPECT_EQ(c.table->substr(0, plan.tableLength), c.tableAfter) << c.name;
            }
            EXPECT_EQ(plan.done.Numbers(), c.done) << c.name;
            EXPECT_EQ(plan.replayed, c.replayed) << c.name;
            EXPECT_EQ(plan.roundsOnly, c.roundsOnly) << c.name;
        }
    }

    TEST(PlanResume, RefusesAnotherSweepsFilesInOneLine)
    {
        RunResult otherOptions = Result(2);
        testing::Choose(otherOptions.run.selection, "threshold", 0);
        RunResult otherSeed = Result(2);
        otherSeed.run.seed = 99;
        const struct
        {
            std::string summary;
            std::optional<std::string> table;
            std::string message;
        } cases[] = {
            { SummaryOf({ Result(1), otherSeed }), std::nullopt,
                "--summary: s.csv is another sweep's summary: its run 2 has seed 99, rounds 100, "
                "mode change, search 9, impact d, distance 4, threshold 0.5, this sweep's run 2 "
                "has seed 8," },
            { SummaryOf({ Result(1), otherOptions }), std::nullopt, "threshold 0.1, this sweep" },
            { SummaryOf({ Result(1) }), TableOf({ Result(1), Result(2), Result(3) }),
                "--rounds-table: r.csv holds the rounds of run 3 and more that s.csv does not "
                "record" },
            { SummaryOf({ Result(1) }), TableOf({ Result(1), otherSeed }),
                "--rounds-table: r.csv is another sweep's rounds table: its run 2 has seed 99" },
            // A sweep of fewer runs never cuts the rest, with or without a table.
            { SummaryOf({ Result(1), Result(2), Result(5), Result(4) }), std::nullopt,
                "--summary: s.csv is another sweep's summary: it records run 5, and this sweep "
                "has runs 1..3 only" },
            { SummaryOf({ Result(1), Result(2), Result(5) }),
                TableOf({ Result(1), Result(2), Result(5) }),
                "is another sweep's summary: it records run 5," },
            { SummaryOf({ Result(1), Result(5) }), TableOf({ Result(1) }),
                "is another sweep's summary: it records run 5," },
            // What an editor may leave: never read as rows that are not there.
            { "\xEF\xBB\xBF" + SummaryOf({ Result(1) }), std::nullopt,
                "--summary: s.csv starts with a byte order mark" },
            { SummaryHeader() + "\r\n" + SummaryRow(Result(1)) + "\r\n", std::nullopt,
                "--summary: s.csv: line 1 ends with CR LF" },
            { SummaryOf({ Result(1) }) + "\n", std::nullopt, "--summary: s.csv: line 3 is blank" },
            { SummaryOf({ Result(1) }), TableOf({ Result(1) }) + "\n",
                "--rounds-table: r.csv: line 4 is blank" },
            { SummaryOf({ Result(1) }), "\xEF\xBB\xBF" + TableOf({ Result(1) }),
                "--rounds-table: r.csv starts with a byte order mark" },
        };
        for (const auto &c : cases) {
            try {
                Plan(c.summary, c.table);
                ADD_FAILURE() << "accepted " << c.message;
            } catch (const BadInput &e) {
                const std::string message = e.what();
                EXPECT_NE(message.find(c.message), std::string::npos) << message;
                EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            }
        }
    }

    bool Even(std::int64_t number) { return number % 2 == 0; }

    // Rows are found by their run number, in whatever order the files hold them: those of a
    // shard followed by the rest, or a run deleted by hand and recorded again at the end.
    TEST(PlanResume, RowsInAnyOrderAndTheRunsOfOtherShards)
    {
        const RunResult r1 = Result(1), r2 = Result(2), r3 = Result(3), r4 = Result(4);
        const struct
        {
            const char *name;
            std::string summary;
            std::optional<std::string> table;
            bool (*plays)(std::int64_t);
            std::size_t summaryKept; ///< rows kept after the header
            std::size_t tableKept; ///< runs kept
            std::vector<std::int64_t> done;
            std::vector<std::int64_t> replayed;
            std::size_t failed;
        } cases[] = {
            { "shard 0/2, then the whole sweep", SummaryOf({ r2, r4 }), TableOf({ r2, r4 }),
                nullptr, 2, 2, { 2, 4 }, {}, 0 },
            { "both shards, then the whole sweep", SummaryOf({ r2, r4, r1, r3 }),
                TableOf({ r2, r4, r1, r3 }), nullptr, 4, 4, { 1, 2, 3, 4 }, {}, 0 },
            { "a shard on a file the other shard wrote to", SummaryOf({ r2, r1, r3 }),
                TableOf({ r2, r1, r3 }), Even, 3, 3, { 2 }, {}, 0 },
            { "run 2 deleted by hand and played again at the end", SummaryOf({ r1, r3, r4, r2 }),
                TableOf({ r1, r3, r4, r2 }), nullptr, 4, 4, { 1, 2, 3, 4 }, {}, 0 },
            { "a table that lost run 3, out of order", SummaryOf({ r2, r4, r1, r3 }),
                TableOf({ r2, r4, r1 }), nullptr, 4, 3, { 1, 2, 3, 4 }, {}, 0 },
            { "failed runs out of order", SummaryOf({ r2, Failed(4), r1, Failed(3) }),
                TableOf({ r2, r1 }), nullptr, 1, 1, { 2 }, { 4, 1, 3 }, 2 },
            { "another shard's failed run is that shard's", SummaryOf({ r2, Failed(1), r4 }),
                TableOf({ r2, r4 }), Even, 3, 2, { 2, 4 }, {}, 0 },
        };
        for (const auto &c : cases) {
            const ResumePlan plan = Plan(c.summary, c.table, 4, c.plays);
            EXPECT_EQ(WholeLines(c.summary.substr(0, plan.summaryLength)).size(), c.summaryKept + 1)
                << c.name;
            std::set<std::int64_t> tableRuns;
            const std::string keptTable = c.table->substr(0, plan.tableLength);
            for (const auto &line : WholeLines(keptTable))
                if (line.offset > 0)
                    tableRuns.insert(std::stoll(std::string(line.text)));
            EXPECT_EQ(tableRuns.size(), c.tableKept) << c.name;
            EXPECT_EQ(plan.done.Numbers(), c.done) << c.name;
            EXPECT_EQ(plan.replayed, c.replayed) << c.name;
            EXPECT_EQ(plan.failed, c.failed) << c.name;
        }
    }

    // A run of another shard recorded after a run to play again would be cut and not played:
    // that is refused, the whole sweep plays both.
    TEST(PlanResume, NeverCutsARunItDoesNotPlay)
    {
        const std::string summary = SummaryOf({ Result(1), Failed(2), Result(3), Result(4) });
        try {
            Plan(summary, std::nullopt, 4, Even);
            ADD_FAILURE() << "cut run 3 of another shard";
        } catch (const BadInput &e) {
            EXPECT_EQ(std::string(e.what()),
                "--summary: s.csv: run 2 is to be played again with every run recorded after it, "
                "and run 3 among them is another shard's: resume the whole sweep (without "
                "--shard)");
        }
        const ResumePlan whole = Plan(summary, std::nullopt, 4);
        EXPECT_EQ(whole.replayed, (std::vector<std::int64_t> { 2, 3, 4 }));
        EXPECT_EQ(whole.failed, 1u);
    }

    /// Run n as a table records it since the start is recorded: round 0 first, in `startPhase`
    /// (the run's first phase unless a test says otherwise).
    RunResult Started(std::int64_t number, Phase startPhase = Phase::ChangePhase)
    {
        RunResult result = Result(number);
        result.record.rounds.insert(
            result.record.rounds.begin(), { startPhase, 0, 0, { 0, 1, 2, 3, 2494 }, {} });
        return result;
    }

    /// Run n with its start, and a tick that skips one of its rounds.
    RunResult Miscounted(std::int64_t number)
    {
        RunResult result = Started(number);
        result.record.rounds.back().tick += 1;
        return result;
    }

    // A table keeps the layout of its first run, with or without the start; a run in the other
    // layout, with its start misplaced or a tick that does not count its rounds, is not whole and
    // is played again.
    TEST(PlanResume, ATableGoesOnInTheLayoutOfItsFirstRun)
    {
        const RunResult old1 = Result(1), old2 = Result(2), old3 = Result(3);
        const RunResult new1 = Started(1), new2 = Started(2), new3 = Started(3);
        const std::string summary = SummaryOf({ old1, old2, old3 });
        // Run 2 with its start after its first round.
        const std::string rows2 = RoundsTableRows(new2);
        const auto firstEnd = rows2.find('\n') + 1;
        const auto secondEnd = rows2.find('\n', firstEnd) + 1;
        const std::string late = TableOf({ new1 }) + rows2.substr(firstEnd, secondEnd - firstEnd)
            + rows2.substr(0, firstEnd) + rows2.substr(secondEnd) + RoundsTableRows(new3);
        struct Case
        {
            const char *name;
            std::string table;
            bool starts; ///< the layout the table goes on in
            std::vector<std::int64_t> roundsOnly; ///< played again for their rounds
            std::string tableAfter;
        };
        const std::vector<Case> cases {
            { "with starts", TableOf({ new1, new2, new3 }), true, {},
                TableOf({ new1, new2, new3 }) },
            { "without", TableOf({ old1, old2, old3 }), false, {}, TableOf({ old1, old2, old3 }) },
            { "a header only", TableOf({}), true, { 1, 2, 3 }, TableOf({}) },
            { "a run with its start after one without", TableOf({ old1, new2, old3 }), false,
                { 2, 3 }, TableOf({ old1 }) },
            { "a run without its start after one with", TableOf({ new1, old2, new3 }), true,
                { 2, 3 }, TableOf({ new1 }) },
            { "a start in another phase than the run's first",
                TableOf({ new1, Started(2, Phase::MovePhase), new3 }), true, { 2, 3 },
                TableOf({ new1 }) },
            { "a start after a round", late, true, { 2, 3 }, TableOf({ new1 }) },
            { "a round whose tick does not count on", TableOf({ new1, Miscounted(2), new3 }), true,
                { 2, 3 }, TableOf({ new1 }) },
            { "every run dropped, with starts", TableOf({ new2, new3 }), true, { 1, 2, 3 },
                TableOf({}) },
            { "every run dropped, without", TableOf({ old2, old3 }), false, { 1, 2, 3 },
                TableOf({}) },
            { "a new table", "", true, { 1, 2, 3 }, "" },
        };
        for (const Case &c : cases) {
            const ResumePlan plan = Plan(summary, c.table);
            EXPECT_EQ(plan.tableStarts, c.starts) << c.name;
            EXPECT_EQ(plan.summaryLength, summary.size()) << c.name << ": every row kept";
            EXPECT_EQ(plan.roundsOnly, c.roundsOnly) << c.name;
            EXPECT_EQ(c.table.substr(0, plan.tableLength), c.tableAfter) << c.name;
        }
    }

    TEST(PlanResume, RefusesFilesThatAreNotSummariesOrTables)
    {
        const struct
        {
            std::string summary;
            std::optional<std::string> table;
            std::string message;
        } cases[] = {
            { "a,b,c\n1,2,3\n", std::nullopt,
                "--summary: s.csv is not a summary of korvane-batch (its first line differs)" },
            { "no line break", std::nullopt, "(no complete first line)" },
            { SummaryOf({}) + "1,2,3\n", std::nullopt,
                "--summary: s.csv: line 2 is not a row of a summary: 1,2,3" },
            { SummaryOf({}), SummaryOf({}), "--rounds-table: r.csv is not a rounds table" },
            // Found by fuzzing: the same run twice, which the runs done listed twice.
            { SummaryOf({ Result(1), Result(2), Result(1) }), std::nullopt,
                "--summary: s.csv records run 1 twice" },
            { SummaryOf({}), TableOf({}) + "1,7,change,1\n", "line 2 is not a row" },
        };
        for (const auto &c : cases) {
            try {
                Plan(c.summary, c.table);
                ADD_FAILURE() << "accepted " << c.message;
            } catch (const NotResumable &e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
    }

    // A resume reads a summary as it comes, against the plan looked up run by run: another
    // sweep's summary is refused at its first row that differs, however long the rest (here
    // endless), and a summary of this sweep read whole keeps no more than a bit a run.
    TEST(PlanResume, ReadsAsItComesAndRefusesAtTheFirstRowThatDiffers)
    {
        const auto endless = [](std::string first) {
            return [first = std::move(first), sent = std::size_t { 0 }, n = std::int64_t { 2 }](
                       char *into, std::size_t most) mutable -> std::size_t {
                std::string text;
                if (sent < first.size())
                    text = first.substr(sent);
                else
                    text = SummaryRow(Result(n++)) + "\n";
                const std::size_t count = std::min(most, text.size());
                std::copy_n(text.data(), count, into);
                sent += count;
                return count;
            };
        };
        RunResult other = Result(1);
        other.run.seed = 99;
        LineReader summary(endless(SummaryHeader() + "\n" + SummaryRow(other) + "\n"));
        const SweepRuns runs { static_cast<std::int64_t>(MaxRuns),
            [](std::int64_t number) -> std::optional<NumberedRun> { return Result(number).run; } };
        try {
            PlanResume(summary, "s.csv", nullptr, "", runs);
            ADD_FAILURE() << "took another sweep's run 1";
        } catch (const AnotherSweep &e) {
            EXPECT_NE(std::string(e.what()).find("its run 1 has seed 99"), std::string::npos);
        }
        EXPECT_EQ(summary.number(), 2u) << "read no further than the row that differs";
    }

} // namespace
} // namespace korvane::play
