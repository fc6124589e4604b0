#include "play/run_tables.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>

namespace korvane::play {
namespace {

    template <class Number> std::string Text(Number n) { return std::to_string(n); }

    std::optional<Phase> PhaseNamed(std::string_view name)
    {
        for (const Phase phase : { Phase::MovePhase, Phase::ChangePhase })
            if (PhaseName(phase) == name)
                return phase;
        return std::nullopt;
    }

    bool IsStopText(std::string_view text)
    {
        for (const StopReasons reasons : { StopReasons { .roundLimit = true },
                 StopReasons { .noChange = true }, StopReasons { .oneKind = true } })
            if (StopReasonText(reasons) == text)
                return true;
        return false;
    }

    std::optional<std::uint64_t> ParseHash(std::string_view text)
    {
        if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != text.npos)
            return std::nullopt;
        std::uint64_t hash = 0;
        for (const char c : text)
            hash = hash * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        return hash;
    }

    /// A share as written, "d.dddddd" from 0 to 1, as millionths.
    std::optional<std::int64_t> ParseShare(std::string_view text)
    {
        if (text.size() != 8 || text[1] != '.' || (text[0] != '0' && text[0] != '1'))
            return std::nullopt;
        const auto millionths = ParseNumber<std::int32_t>(text.substr(2));
        if (!millionths || text.substr(2).find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const std::int64_t share = (text[0] - '0') * 1'000'000 + *millionths;
        if (share > 1'000'000)
            return std::nullopt;
        return share;
    }

    /// A count, 0 or more, at the place `field(row)` gives (const or not); `minimum` is the
    /// least value a field may hold.
    template <class Row, class Number, class Field>
    CsvColumn<Row> CountColumn(
        std::string name, std::string description, Field field, Number minimum = 0)
    {
        return { std::move(name), std::move(description),
            [field](const Row &r) { return Text(field(r)); },
            [field, minimum](std::string_view text, Row &r) {
                const auto n = ParseNumber<Number>(text);
                if (!n || *n < minimum)
                    return false;
                field(r) = *n;
                return true;
            },
            CsvValue::Count };
    }

    /// The 13 measure columns: like_1..like_4, clusters_1..clusters_4, largest_1..largest_4,
    /// unlike_pairs. `get(row)` points to the row's measures, or is null for a row without them
    /// (a failed run's summary row: empty fields, where `countsCanBeEmpty`); `present(row)`,
    /// asked while a row is read, whether it has them; `measures(row)` is where they are read
    /// into. A share read back is kept as millionths (of a million occupied neighbours), which
    /// writes the same text again.
    template <class Row, class Get, class Present, class Measures>
    void AddMeasureColumns(std::vector<CsvColumn<Row>> &columns, Get get, Present present,
        Measures measures, bool countsCanBeEmpty)
    {
        for (std::size_t k = 0; k < KindCount; ++k)
            columns.emplace_back(
                "like_" + Text(k + 1),
                "share of the occupied neighbours of kind " + Text(k + 1)
                    + "'s agents that are of their kind, 0 to 1 in six decimals; empty for none",
                [=](const Row &r) {
                    const PatternMeasures *m = get(r);
                    return !m || m->occupiedNeighbours[k] == 0
                        ? std::string()
                        : SixDigitShare(m->likeNeighbours[k], m->occupiedNeighbours[k]);
                },
                [=](std::string_view text, Row &r) {
                    if (text.empty())
                        return true;
                    const auto share = ParseShare(text);
                    if (!share || !present(r))
                        return false;
                    measures(r).likeNeighbours[k] = *share;
                    measures(r).occupiedNeighbours[k] = 1'000'000;
                    return true;
                },
                CsvValue::Share, CsvPresence { .canBeEmpty = true, .optional = true },
                [=](const Row &r) {
                    const PatternMeasures *m = get(r);
                    const auto like = m ? m->Like(static_cast<std::int32_t>(k + 1)) : std::nullopt;
                    return like ? *like : std::numeric_limits<double>::quiet_NaN();
                });
        // A count of the measures: `place(m)` is where it stands in them, const or not.
        const auto count = [&](std::string name, std::string description, auto place) {
            columns.emplace_back(
                std::move(name), std::move(description),
                [=](const Row &r) {
                    const PatternMeasures *m = get(r);
                    return m ? Text(place(*m)) : std::string();
                },
                [=](std::string_view text, Row &r) {
                    if (text.empty())
                        return !present(r);
                    const auto n = ParseNumber<std::int64_t>(text);
                    if (!n || *n < 0 || !present(r))
                        return false;
                    place(measures(r)) = *n;
                    return true;
                },
                CsvValue::Count, CsvPresence { .canBeEmpty = countsCanBeEmpty, .optional = true });
        };
        for (std::size_t k = 0; k < KindCount; ++k)
            count(
                "clusters_" + Text(k + 1),
                "clusters of kind " + Text(k + 1)
                    + " (its cells joined through the four neighbours, across the edges)",
                [k](auto &m) -> auto & { return m.clusters[k]; });
        for (std::size_t k = 0; k < KindCount; ++k)
            count(
                "largest_" + Text(k + 1),
                "agents in the largest cluster of kind " + Text(k + 1), [k](auto &m) -> auto & {
                    return m.largest[k];
                });
        count(
            "unlike_pairs", "neighbouring pairs of agents of different kinds",
            [](auto &m) -> auto & { return m.unlikePairs; });
    }

    /// An option's field as the tables write it: a value the option takes, written exactly as
    /// `OptionText` writes it ("100", not "100.0").
    bool ReadColumn(OptionSelection &selection, const OptionInfo &info, std::string_view text)
    {
        return !TrySetOption(selection, info, text) && OptionText(selection, info) == text;
    }

    /// What an option's column holds: whole numbers for a whole number (the round limit, with
    /// its captions among them, the size, the agents), numbers for a number (the threshold),
    /// else text (captions that are not all numbers, several numbers such as the shares).
    CsvValue ColumnValue(const OptionInfo &info)
    {
        switch (info.kind) {
        case ValueKind::WholeNumber:
            return CsvValue::Count;
        case ValueKind::Number:
            return CsvValue::Number;
        case ValueKind::Captions:
        case ValueKind::WholeNumbers:
        case ValueKind::Numbers:
            break;
        }
        return CsvValue::Text;
    }

    /// The world's columns, size, agents and shares, each as its option writes it; `selection(row)`
    /// is where the world stands in the row, const or not. They are optional: a table of a
    /// sweep in the window's world goes without them, and a row without them is of that world.
    template <class Row, class Selection>
    void AddWorldColumns(std::vector<CsvColumn<Row>> &columns, Selection selection)
    {
        for (const OptionInfo &info : Options())
            if (!InWindow(info))
                columns.emplace_back(
                    std::string(info.keyword), Description(info),
                    [=, &info](const Row &r) { return OptionText(selection(r), info); },
                    [=, &info](std::string_view text, Row &r) {
                        return ReadColumn(selection(r), info, text);
                    },
                    ColumnValue(info), CsvPresence { .optional = true });
    }

    /// With only those of the optional world columns that `world` records: the table of a sweep
    /// in the window's world has none of them.
    template <class Row>
    CsvTable<Row> WithWorld(const CsvTable<Row> &table, const WorldColumns &world)
    {
        std::vector<CsvColumn<Row>> columns;
        for (const auto &column : table.columns())
            if (const OptionInfo *info = FindOption(column.name);
                !info || InWindow(*info) || world.Has(*info))
                columns.push_back(column);
        return CsvTable<Row>(std::move(columns));
    }

    /// The table `make()` gives for the key, made once and kept for the program's life (its
    /// callers keep references to it), whichever thread asks first.
    template <class Row, class Key, class Make> const CsvTable<Row> &Kept(const Key &key, Make make)
    {
        static std::mutex mutex;
        static std::map<Key, CsvTable<Row>> tables;
        const std::lock_guard lock(mutex);
        auto found = tables.find(key);
        if (found == tables.end())
            found = tables.emplace(key, make()).first;
        return found->second;
    }

    constexpr std::string_view StartColumn = "start";
    constexpr std::string_view StartHashColumn = "start_hash";

    /// The start's columns, its file's name and its grid's hash, both empty for a run without
    /// one. They are optional: only a sweep from a start has them.
    void AddStartColumns(std::vector<CsvColumn<SummaryRecord>> &columns)
    {
        columns.emplace_back(
            std::string(StartColumn), "the start file (--start) as the command line names it",
            [](const SummaryRecord &r) { return r.run.start.name; },
            [](std::string_view text, SummaryRecord &r) {
                r.run.start.name = std::string(text);
                return true;
            },
            CsvValue::Text, CsvPresence { .canBeEmpty = true, .optional = true });
        columns.emplace_back(
            std::string(StartHashColumn),
            "the start grid's 64-bit FNV-1a hash over its cells' kinds, in 16 hex digits",
            [](const SummaryRecord &r) {
                return r.run.start.given() ? HexHash(r.run.start.hash) : std::string();
            },
            [](std::string_view text, SummaryRecord &r) {
                if (text.empty())
                    return !r.run.start.given();
                const auto hash = ParseHash(text);
                if (!hash || !r.run.start.given())
                    return false;
                r.run.start.hash = *hash;
                return true;
            },
            CsvValue::Text, CsvPresence { .canBeEmpty = true, .optional = true });
    }

    CsvTable<SummaryRecord> WithoutStart(const CsvTable<SummaryRecord> &table)
    {
        std::vector<CsvColumn<SummaryRecord>> columns;
        for (const auto &column : table.columns())
            if (column.name != StartColumn && column.name != StartHashColumn)
                columns.push_back(column);
        return CsvTable<SummaryRecord>(std::move(columns));
    }

    CsvTable<RoundRecord> MakeRoundsTable(bool withRun)
    {
        std::vector<CsvColumn<RoundRecord>> columns;
        if (withRun) {
            columns.push_back(CountColumn<RoundRecord, std::int64_t>(
                "run", "the run's number in the sweep, from 1",
                [](auto &r) -> auto & { return r.run; }, 1));
            columns.push_back(CountColumn<RoundRecord, std::uint32_t>(
                "seed", "the run's random seed", [](auto &r) -> auto & { return r.seed; }));
            AddWorldColumns(
                columns, [](auto &r) -> auto & { return r.options; });
        }
        // Added after tables were written without it, which a resume grows in their own layout.
        columns.emplace_back(
            "tick",
            "rounds of the run up to and with this one, counted on across its phases: 0 for the "
            "start, then 1, 2, ...",
            [](const RoundRecord &r) { return Text(r.round.tick); },
            [](std::string_view text, RoundRecord &r) {
                const auto n = ParseNumber<std::int32_t>(text);
                if (!n || *n < 0)
                    return false;
                r.round.tick = *n;
                return true;
            },
            CsvValue::Count, CsvPresence { .optional = true });
        columns.emplace_back(
            "phase", "the phase the round is of: move or change",
            [](const RoundRecord &r) { return std::string(PhaseName(r.round.phase)); },
            [](std::string_view text, RoundRecord &r) {
                const auto phase = PhaseNamed(text);
                if (phase)
                    r.round.phase = *phase;
                return phase.has_value();
            });
        columns.push_back(CountColumn<RoundRecord, std::int32_t>(
            "round", "the round's number in its phase, from 1; 0 for the start",
            [](auto &r) -> auto & { return r.round.round; }));
        columns.push_back(CountColumn<RoundRecord, std::int32_t>(
            "changes", "agents that moved or changed kind in the round",
            [](auto &r) -> auto & { return r.round.changes; }));
        static_assert(KindCount == 4);
        columns.push_back(CountColumn<RoundRecord, std::int32_t>(
            "kind1", "agents of kind 1 after the round",
            [](auto &r) -> auto & { return r.round.totals[1]; }));
        columns.push_back(CountColumn<RoundRecord, std::int32_t>(
            "kind2", "agents of kind 2 after the round",
            [](auto &r) -> auto & { return r.round.totals[2]; }));
        columns.push_back(CountColumn<RoundRecord, std::int32_t>(
            "kind3", "agents of kind 3 after the round",
            [](auto &r) -> auto & { return r.round.totals[3]; }));
        columns.push_back(CountColumn<RoundRecord, std::int32_t>(
            "kind4", "agents of kind 4 after the round",
            [](auto &r) -> auto & { return r.round.totals[4]; }));
        AddMeasureColumns(
            columns, [](const RoundRecord &r) { return &r.round.measures; },
            [](const RoundRecord &) { return true; },
            [](RoundRecord &r) -> PatternMeasures & { return r.round.measures; }, false);
        return CsvTable<RoundRecord>(std::move(columns));
    }

    /// A phase's two summary columns: its rounds and its stop rule, both empty for none.
    void AddPhaseColumns(std::vector<CsvColumn<SummaryRecord>> &columns, Phase phase)
    {
        const auto of = [phase](auto &r) -> auto &
        {
            return phase == Phase::MovePhase ? r.move : r.change;
        };
        const std::string name(PhaseName(phase));
        columns.emplace_back(
            name + "_rounds", "rounds played in the " + name + " phase; empty without one",
            [of](const SummaryRecord &r) {
                const auto &p = of(r);
                return p ? Text(p->rounds) : std::string();
            },
            [of](std::string_view text, SummaryRecord &r) {
                if (text.empty())
                    return true;
                const auto n = ParseNumber<std::int32_t>(text);
                if (!n || *n < 0)
                    return false;
                of(r).emplace().rounds = *n;
                return true;
            },
            CsvValue::Count, CsvPresence { .canBeEmpty = true });
        columns.emplace_back(
            name + "_stop",
            "the rule that ended the " + name
                + " phase: round limit, no change or one kind; empty without one",
            [of](const SummaryRecord &r) {
                const auto &p = of(r);
                return p ? p->stop : std::string();
            },
            [of](std::string_view text, SummaryRecord &r) {
                auto &p = of(r);
                // Rounds and stop rule come together or not at all.
                if (text.empty())
                    return !p.has_value();
                if (!p || !IsStopText(text))
                    return false;
                p->stop = std::string(text);
                return true;
            },
            CsvValue::Text, CsvPresence { .canBeEmpty = true });
    }

    CsvTable<SummaryRecord> MakeSummaryTable()
    {
        std::vector<CsvColumn<SummaryRecord>> columns;
        columns.push_back(CountColumn<SummaryRecord, std::int64_t>(
            "run", "the run's number in the sweep, from 1",
            [](auto &r) -> auto & { return r.run.number; }, 1));
        columns.push_back(CountColumn<SummaryRecord, std::uint32_t>(
            "seed", "the run's random seed", [](auto &r) -> auto & { return r.run.seed; }));
        for (const OptionInfo &info : Options())
            if (InWindow(info))
                columns.emplace_back(
                    std::string(info.keyword), Description(info),
                    [&info](const SummaryRecord &r) { return OptionText(r.run.selection, info); },
                    [&info](std::string_view text, SummaryRecord &r) {
                        return ReadColumn(r.run.selection, info, text);
                    },
                    ColumnValue(info));
        AddWorldColumns(
            columns, [](auto &r) -> auto & { return r.run.selection; });
        AddStartColumns(columns);
        AddPhaseColumns(columns, Phase::MovePhase);
        AddPhaseColumns(columns, Phase::ChangePhase);
        for (std::size_t k = 0; k < KindCount; ++k)
            columns.emplace_back(
                "kind" + Text(k + 1),
                "agents of kind " + Text(k + 1)
                    + " at the end; empty for a run that failed before its end",
                [k](const SummaryRecord &r) {
                    return r.totals ? Text((*r.totals)[k]) : std::string();
                },
                [k](std::string_view text, SummaryRecord &r) {
                    if (text.empty())
                        return k == 0 || !r.totals;
                    const auto n = ParseNumber<std::int32_t>(text);
                    if (!n || *n < 0 || (k > 0 && !r.totals))
                        return false;
                    if (k == 0)
                        r.totals.emplace();
                    (*r.totals)[k] = *n;
                    return true;
                },
                CsvValue::Count, CsvPresence { .canBeEmpty = true });
        // The measures of the final grid, present with the totals (an ok run).
        AddMeasureColumns(
            columns, [](const SummaryRecord &r) { return r.measures ? &*r.measures : nullptr; },
            [](const SummaryRecord &r) { return r.totals.has_value(); },
            [](SummaryRecord &r) -> PatternMeasures & {
                if (!r.measures)
                    r.measures.emplace();
                return *r.measures;
            },
            true);
        columns.emplace_back(
            "grid_hash",
            "the final grid's 64-bit FNV-1a hash over its cells' kinds, in 16 hex digits; empty "
            "for a run that failed before its end",
            [](const SummaryRecord &r) {
                return r.gridHash ? HexHash(*r.gridHash) : std::string();
            },
            [](std::string_view text, SummaryRecord &r) {
                if (text.empty())
                    return true;
                r.gridHash = ParseHash(text);
                return r.gridHash.has_value();
            },
            CsvValue::Text, CsvPresence { .canBeEmpty = true });
        columns.emplace_back(
            "status",
            "ok, or failed: and the reason (such as the output that failed, after the run had "
            "ended)",
            [](const SummaryRecord &r) { return r.status; },
            [](std::string_view text, SummaryRecord &r) {
                r.status = std::string(text);
                const bool complete = r.totals && r.gridHash;
                // A run is ok with all its results; a failed one has all of them (the model
                // played it to its end, and an output failed) or none.
                return r.ok()
                    ? complete
                    : text.starts_with("failed: ") && (complete || (!r.totals && !r.gridHash));
            });
        return CsvTable<SummaryRecord>(std::move(columns));
    }

} // namespace

std::int32_t SummaryRecord::RoundsOf(Phase phase) const
{
    const auto &p = phase == Phase::MovePhase ? move : change;
    return p ? p->rounds : 0;
}

SummaryRecord SummaryOf(const RunResult &result)
{
    SummaryRecord record;
    record.run = result.run;
    if (!result.ok)
        record.status = "failed: " + result.error;
    // A run whose output failed after the model had played it keeps what the model made.
    if (!result.ok && !result.finished)
        return record;
    for (const PhaseRecord &p : result.record.phases)
        (p.phase == Phase::MovePhase ? record.move : record.change) =
            PhaseSummary { p.rounds, std::string(StopReasonText(p.reasons)) };
    record.totals.emplace();
    for (std::size_t k = 0; k < KindCount; ++k)
        (*record.totals)[k] = result.totals[k + 1];
    record.measures = result.measures;
    record.gridHash = result.gridHash;
    return record;
}

const CsvTable<SummaryRecord> &SummaryTable(const WorldColumns &recordsWorld, bool recordsStart)
{
    static const CsvTable<SummaryRecord> all = MakeSummaryTable();
    return Kept<SummaryRecord>(std::pair { recordsWorld, recordsStart }, [&] {
        const CsvTable<SummaryRecord> world = WithWorld(all, recordsWorld);
        return recordsStart ? world : WithoutStart(world);
    });
}

const CsvTable<RoundRecord> &RoundsTable(const WorldColumns &recordsWorld)
{
    static const CsvTable<RoundRecord> all = MakeRoundsTable(true);
    return Kept<RoundRecord>(recordsWorld, [&] { return WithWorld(all, recordsWorld); });
}

const CsvTable<RoundRecord> &RunRoundsTable()
{
    static const CsvTable<RoundRecord> table = MakeRoundsTable(false);
    return table;
}

std::vector<std::string> RoundsKey(const CsvTable<RoundRecord> &table)
{
    const auto has = [&](std::string_view name) {
        const auto &columns = table.columns();
        return std::any_of(columns.begin(), columns.end(),
            [&](const CsvColumn<RoundRecord> &column) { return column.name == name; });
    };
    std::vector<std::string> key;
    if (has("run"))
        key.emplace_back("run");
    if (has("tick")) {
        key.emplace_back("tick");
    } else {
        key.emplace_back("phase");
        key.emplace_back("round");
    }
    return key;
}

const CsvTable<PatternMeasures> &MeasureTable()
{
    static const CsvTable<PatternMeasures> table = [] {
        std::vector<CsvColumn<PatternMeasures>> columns;
        AddMeasureColumns(
            columns, [](const PatternMeasures &m) { return &m; },
            [](const PatternMeasures &) { return true; },
            [](PatternMeasures &m) -> PatternMeasures & { return m; }, false);
        return CsvTable<PatternMeasures>(std::move(columns));
    }();
    return table;
}

std::string SummaryHeader(const WorldColumns &recordsWorld)
{
    return SummaryTable(recordsWorld).Header();
}

std::string SummaryRow(const RunResult &result, const WorldColumns &recordsWorld)
{
    return SummaryTable(recordsWorld).Line(SummaryOf(result));
}

std::string RoundsTableHeader(const WorldColumns &recordsWorld)
{
    return RoundsTable(recordsWorld).Header();
}

std::string RoundsTableRows(
    const RunResult &result, const CsvTable<RoundRecord> &table, bool withStart)
{
    std::string rows;
    for (const RoundRow &round : result.record.rounds) {
        if (round.round == 0 && !withStart)
            continue;
        rows += table.Line({ result.run.number, result.run.seed, round, result.run.selection });
        rows += '\n';
    }
    return rows;
}

void WriteRoundTable(std::ostream &out, const RunRecord &record)
{
    out << RunRoundsTable().Header() << '\n';
    for (const RoundRow &round : record.rounds)
        out << RunRoundsTable().Line({ 0, 0, round, {} }) << '\n';
}

} // namespace korvane::play
