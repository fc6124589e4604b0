#include "batch/resume.hpp"
#include "batch/run_tables.hpp"

#include <gtest/gtest.h>

namespace korvane::batch {
namespace {

    /// Run n of a change sweep with seed 6 + n: `rounds` change rounds, ended by "no change".
    RunResult Result(std::int64_t number, std::int32_t rounds = 2)
    {
        RunResult result;
        result.run.number = number;
        result.run.seed = static_cast<std::uint32_t>(6 + number);
        result.run.selection[OptionGroup::PlayMode] = 2;
        result.ok = true;
        for (std::int32_t r = 1; r <= rounds; ++r)
            result.record.rounds.push_back({ Phase::ChangePhase, r, 3, { 0, 1, 2, 3, 2494 }, {} });
        result.record.phases = { { Phase::ChangePhase, rounds, { false, true, false } } };
        result.totals = { 0, 1, 2, 3, 2494 };
        return result;
    }

    std::vector<RunSpec> Runs(std::int64_t n)
    {
        std::vector<RunSpec> runs;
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

    ResumePlan Plan(
        const std::string &summary, const std::optional<std::string> &table, std::int64_t runs = 3)
    {
        const auto planned = Runs(runs);
        return PlanResume({ "s.csv", summary },
            table ? std::optional<FileText>(FileText { "r.csv", *table }) : std::nullopt, planned);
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
            { "a summary ahead of its table", SummaryOf({ r1, r2, r3 }), TableOf({ r1 }),
                SummaryOf({ r1 }), TableOf({ r1 }), { 1 }, { 2, 3 } },
            { "a run's rounds cut short under its summary row", SummaryOf({ r1, r2, r3 }),
                TableOf({ r1, r2 }) + firstRowOf3, SummaryOf({ r1, r2 }), TableOf({ r1, r2 }),
                { 1, 2 }, { 3 } },
            { "a round lost from the middle", SummaryOf({ r1, r2, r3 }), lost, SummaryOf({ r1 }),
                TableOf({ r1 }), { 1 }, { 2, 3 } },
            { "rounds out of order", SummaryOf({ r1, r2, r3 }), swapped, SummaryOf({ r1 }),
                TableOf({ r1 }), { 1 }, { 2, 3 } },
            { "a failed run without rounds", withFailed, TableOf({ r1, r3 }), withFailed,
                TableOf({ r1, r3 }), { 1, 2, 3 }, {} },
            { "a table asked for only now", SummaryOf({ r1, r2 }), "", SummaryOf({}), "", {},
                { 1, 2 } },
            { "rows of runs this sweep does not have", SummaryOf({ Result(5) }), std::nullopt,
                SummaryOf({ Result(5) }), "", {}, {} },
        };
        for (const Case &c : cases) {
            const ResumePlan plan = Plan(c.summary, c.table);
            EXPECT_EQ(c.summary.substr(0, plan.summaryLength), c.summaryAfter) << c.name;
            if (c.table) {
                EXPECT_EQ(c.table->substr(0, plan.tableLength), c.tableAfter) << c.name;
            }
            EXPECT_EQ(plan.done, c.done) << c.name;
            EXPECT_EQ(plan.replayed, c.replayed) << c.name;
        }
    }

    TEST(PlanResume, RefusesAnotherSweepsFilesInOneLine)
    {
        RunResult otherOptions = Result(2);
        otherOptions.run.selection[OptionGroup::Threshold] = 0;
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

} // namespace
} // namespace korvane::batch
