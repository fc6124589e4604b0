#include "play/run_tables.hpp"
#include "tests/support/worlds.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace korvane::play {
namespace {

    TEST(CsvField, QuotesWhatCsvQuotesAndReadsItBack)
    {
        const struct
        {
            std::string text;
            std::string field;
        } cases[] = {
            { "plain", "plain" },
            { "", "" },
            { "a, b", "\"a, b\"" },
            { "say \"hi\"", "\"say \"\"hi\"\"\"" },
            { "two\nlines", "\"two\nlines\"" },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(CsvField(c.text), c.field);
            const auto back = CsvFields(CsvField(c.text) + ",x");
            ASSERT_TRUE(back) << c.field;
            EXPECT_EQ(*back, (std::vector<std::string> { c.text, "x" }));
        }
        for (const char *bad : { "\"open", "\"a\"b,c", "a\"b" })
            EXPECT_FALSE(CsvFields(bad)) << bad;
    }

    RunResult OkResult()
    {
        RunResult ok;
        ok.run.number = 3;
        ok.run.seed = 5;
        ok.ok = true;
        ok.record.phases = { { Phase::MovePhase, 27, { false, true, false } },
            { Phase::ChangePhase, 100, { true, false, true } } };
        ok.totals = { 0, 1, 2, 3, 2494 };
        ok.gridHash = 0xabc;
        ok.measures = { { 2, 0, 4, 1 }, { 4, 0, 4, 3 }, { 3, 0, 1, 7 }, { 2, 0, 3, 9 }, 11 };
        return ok;
    }

    TEST(SummaryTable, OkAndFailedRowsAndTheirWayBack)
    {
        const RunResult ok = OkResult();
        EXPECT_EQ(SummaryHeader(),
            "run,seed,rounds,mode,search,impact,distance,threshold,move_rounds,move_stop,"
            "change_rounds,change_stop,kind1,kind2,kind3,kind4,like_1,like_2,like_3,like_4,"
            "clusters_1,clusters_2,clusters_3,clusters_4,largest_1,largest_2,largest_3,largest_4,"
            "unlike_pairs,grid_hash,status");
        EXPECT_EQ(SummaryRow(ok),
            "3,5,100,move change,9,d,4,0.5,27,no change,100,round "
            "limit,1,2,3,2494,0.500000,,1.000000,0.333333,3,0,1,7,2,0,3,9,11,0000000000000abc,ok");
        RunResult failed;
        failed.run = ok.run;
        testing::Choose(failed.run.selection, "impact", 4);
        failed.error = "cannot write x, y";
        EXPECT_EQ(SummaryRow(failed),
            "3,5,100,move change,9,R U,4,0.5,,,,,,,,,,,,,,,,,,,,,,,\"failed: cannot write x, y\"");

        // A run whose output failed once the model had played it to its end keeps what the model
        // made, its status naming the output.
        RunResult late = ok;
        late.ok = false;
        late.finished = true;
        late.error = "cannot make v-5.gif: ffmpeg failed with exit code 3";
        const std::string okRow = SummaryRow(ok);
        EXPECT_EQ(SummaryRow(late),
            okRow.substr(0, okRow.size() - 2)
                + "failed: cannot make v-5.gif: ffmpeg failed with "
                  "exit code 3");

        for (const RunResult &result : { ok, failed, late }) {
            const auto back = SummaryTable().Read(SummaryRow(result));
            ASSERT_TRUE(back) << SummaryRow(result);
            EXPECT_EQ(back->run, result.run);
            EXPECT_EQ(back->ok(), result.ok);
            EXPECT_EQ(SummaryTable().Line(*back), SummaryRow(result));
        }
        const auto back = SummaryTable().Read(SummaryRow(ok));
        EXPECT_EQ(back->RoundsOf(Phase::MovePhase), 27);
        EXPECT_EQ(back->RoundsOf(Phase::ChangePhase), 100);
        EXPECT_TRUE(back->ok());
    }

    TEST(SummaryTable, ALineThatNoRunWritesIsNoRow)
    {
        const std::string row = SummaryRow(OkResult());
        const auto replacedIn = [](std::string line, const std::string &from,
                                    const std::string &to) {
            line.replace(line.find(from), from.size(), to);
            return line;
        };
        const auto replaced = [&](const std::string &from, const std::string &to) {
            return replacedIn(row, from, to);
        };
        for (const std::string &line : {
                 replaced("3,5,", "x,5,"), // a run number that is none
                 replaced("3,5,", "0,5,"),
                 replaced("3,5,", "3,4294967296,"),
                 replaced("move change", "stay"), // a caption that the option does not have
                 replaced("27,no change", "27,"), // rounds without a stop rule
                 replaced("27,no change", ",no change"),
                 replaced("27,no change", "27,tired"),
                 replaced("0000000000000abc", "abc"),
                 replaced(",ok", ",done"),
                 replaced("1,2,3,2494,", ",,,,"), // ok without results
                 replacedIn(replaced(",ok", ",failed: x"), ",0000000000000abc,", ",,"), // some
                 replaced(",3,0,1,7,", ",3,,1,7,"), // a cluster count missing
                 replaced("0.333333", "0.3333333"), // a share with seven digits
                 replaced("0.333333", "1.000001"),
                 row + ",extra",
                 row.substr(0, row.size() - 3),
             })
            EXPECT_FALSE(SummaryTable().Read(line)) << line;
    }

    TEST(RoundsTables, ARunsRoundsInBothTables)
    {
        RunResult result;
        result.run.number = 4;
        result.run.seed = 9;
        result.record.rounds = { { Phase::MovePhase, 1, 30, { 0, 600, 600, 500, 275 }, {}, 1 },
            { Phase::ChangePhase, 1, 7, { 0, 601, 600, 499, 275 }, {}, 2 } };
        result.record.rounds[1].measures.likeNeighbours = { 1, 0, 0, 0 };
        result.record.rounds[1].measures.occupiedNeighbours = { 3, 0, 0, 0 };
        const std::string measures =
            "like_1,like_2,like_3,like_4,clusters_1,clusters_2,clusters_3,clusters_4,largest_1,"
            "largest_2,largest_3,largest_4,unlike_pairs";
        EXPECT_EQ(RoundsTableHeader(),
            "run,seed,tick,phase,round,changes,kind1,kind2,kind3,kind4," + measures);
        EXPECT_EQ(RoundsTableRows(result),
            "4,9,1,move,1,30,600,600,500,275,,,,,0,0,0,0,0,0,0,0,0\n"
            "4,9,2,change,1,7,601,600,499,275,0.333333,,,,0,0,0,0,0,0,0,0,0\n");
        std::ostringstream csv;
        WriteRoundTable(csv, result.record);
        EXPECT_EQ(csv.str(),
            "tick,phase,round,changes,kind1,kind2,kind3,kind4," + measures
                + "\n1,move,1,30,600,600,500,275,,,,,0,0,0,0,0,0,0,0,0\n"
                  "2,change,1,7,601,600,499,275,0.333333,,,,0,0,0,0,0,0,0,0,0\n");
        const auto back =
            RoundsTable().Read("4,9,2,change,1,7,601,600,499,275,,,,,0,0,0,0,0,0,0,0,0");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->run, 4);
        EXPECT_EQ(back->round.tick, 2);
        EXPECT_EQ(back->round.phase, Phase::ChangePhase);
        EXPECT_EQ(back->round.totals[1], 601);
        for (const char *bad :
            { "4,9,1,move,1", "4,9,1,stay,1,30,600,600,500,275,,,,,0,0,0,0,0,0,0,0,0",
                "4,9,1,move,-1,30,600,600,500,275,,,,,0,0,0,0,0,0,0,0,0",
                "4,9,-1,move,1,30,600,600,500,275,,,,,0,0,0,0,0,0,0,0,0",
                "4,9,,move,1,30,600,600,500,275,,,,,0,0,0,0,0,0,0,0,0",
                "4,9,1,move,1,30,600,600,500,275,,,,,0,0,0,0,0,0,0,0,0,1",
                "4,9,1,move,1,30,600,600,500,275" })
            EXPECT_FALSE(RoundsTable().Read(bad)) << bad;
        // Tables written before the measures and the tick were added are read with their own
        // columns.
        const auto old =
            RoundsTable().ForHeader("run,seed,phase,round,changes,kind1,kind2,kind3,kind4");
        ASSERT_TRUE(old);
        EXPECT_TRUE(old->Read("4,9,move,1,30,600,600,500,275"));
        EXPECT_TRUE(RoundsTable().ForHeader("run,seed,phase,round,changes,kind1,kind2,kind3,"
                                            "kind4,"
            + measures));
        EXPECT_FALSE(RoundsTable().ForHeader("run,seed,phase,round,changes"));
        EXPECT_FALSE(
            RoundsTable().ForHeader("run,seed,round,phase,changes,kind1,kind2,kind3,kind4"));
    }

    // The rows of each table are told apart by their run and tick (a run's --csv by its tick); a
    // table written before the tick by run, phase and round, which still tell them apart.
    TEST(RoundsTables, TheKeyIsTheRunAndTheTick)
    {
        EXPECT_EQ(RoundsKey(RoundsTable()), (std::vector<std::string> { "run", "tick" }));
        EXPECT_EQ(RoundsKey(RoundsTable(WorldColumns(true))),
            (std::vector<std::string> { "run", "tick" }));
        EXPECT_EQ(RoundsKey(RunRoundsTable()), (std::vector<std::string> { "tick" }));
        EXPECT_EQ(RoundsKey(*RoundsTable().ForHeader(
                      "run,seed,phase,round,changes,kind1,kind2,kind3,kind4")),
            (std::vector<std::string> { "run", "phase", "round" }));
    }

    /// Every field the tables write for the rows, by column name.
    template <class Row>
    std::map<std::string, std::vector<std::string>> Fields(
        const CsvTable<Row> &table, const std::vector<Row> &rows)
    {
        std::map<std::string, std::vector<std::string>> fields;
        for (const Row &row : rows)
            for (const auto &column : table.columns())
                fields[column.name].push_back(column.write(row));
        return fields;
    }

    bool IsWhole(const std::string &text)
    {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    }

    bool IsNumber(const std::string &text)
    {
        char *end = nullptr;
        std::strtod(text.c_str(), &end);
        return !text.empty() && end == text.c_str() + text.size();
    }

    // A column's type is the narrowest that all its values have: every field written of the
    // type, empty only where the column says it may be; the options' columns as their values
    // are (the round limit whole, the threshold a number, captions that are not all numbers
    // text).
    TEST(Columns, EachHoldsItsTypesValuesAndIsEmptyOnlyWhereItSaysSo)
    {
        const RunResult ok = OkResult();
        RunResult failed;
        failed.run = ok.run;
        failed.error = "x";
        RunResult other = ok;
        testing::Set(other.run.selection, "threshold", "1e-05");
        testing::Set(other.run.selection, "rounds", "37");
        testing::Set(other.run.selection, "search", "Global");
        testing::Set(other.run.selection, "distance", "nb");
        testing::SetShape(
            other.run.selection, { .Size = 80, .Population = 4000, .Shares = { 40, 30, 20, 10 } });
        std::vector<SummaryRecord> summaries;
        for (const RunResult &result : { ok, failed, other })
            summaries.push_back(SummaryOf(result));
        RunResult rounds = ok;
        rounds.record.rounds = { { Phase::MovePhase, 0, 0, { 0, 600, 600, 500, 275 }, {}, 0 },
            { Phase::MovePhase, 1, 30, { 0, 600, 600, 500, 275 }, {}, 1 } };
        std::vector<RoundRecord> roundRows;
        for (const RoundRow &row : rounds.record.rounds)
            roundRows.push_back({ 4, 9, row, other.run.selection });
        const auto check = [](const auto &table, const auto &rows) {
            const auto fields = Fields(table, rows);
            for (const auto &column : table.columns())
                for (const std::string &text : fields.at(column.name)) {
                    if (text.empty()) {
                        EXPECT_TRUE(column.canBeEmpty) << column.name;
                    } else if (column.value == CsvValue::Count) {
                        EXPECT_TRUE(IsWhole(text)) << column.name << ": " << text;
                    } else if (column.value != CsvValue::Text) {
                        EXPECT_TRUE(IsNumber(text)) << column.name << ": " << text;
                    }
                }
        };
        check(SummaryTable(WorldColumns(true), true), summaries);
        check(RoundsTable(WorldColumns(true)), roundRows);
        check(RunRoundsTable(), roundRows);
        std::map<std::string, std::string_view> types;
        for (const auto &column : SummaryTable(WorldColumns(true), true).columns())
            types[column.name] = FieldType(column.value);
        EXPECT_EQ(types["rounds"], "integer");
        EXPECT_EQ(types["threshold"], "number");
        EXPECT_EQ(types["search"], "string");
        EXPECT_EQ(types["distance"], "string");
        EXPECT_EQ(types["size"], "integer");
        EXPECT_EQ(types["shares"], "string");
        EXPECT_EQ(types["seed"], "integer");
    }

} // namespace
} // namespace korvane::play
