#include "batch/run_tables.hpp"

#include <cstdio>

namespace korvane::batch {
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

    /// A count of a round: 0 or more.
    /// `field(r)` is the count's place in the record, const or not.
    template <class Field> CsvColumn<RoundRecord> CountColumn(std::string name, Field field)
    {
        return { std::move(name), [field](const RoundRecord &r) { return Text(field(r)); },
            [field](std::string_view text, RoundRecord &r) {
                const auto n = ParseNumber<std::int32_t>(text);
                if (n && *n >= 0)
                    field(r) = *n;
                return n && *n >= 0;
            } };
    }

    template <std::size_t K> constexpr auto Total = [](auto &r) -> auto &
    {
        return r.round.totals[K];
    };

    /// The phase, round, changes and totals of a round.
    void AddRoundColumns(std::vector<CsvColumn<RoundRecord>> &columns)
    {
        columns.push_back(
            { "phase", [](const RoundRecord &r) { return std::string(PhaseName(r.round.phase)); },
                [](std::string_view text, RoundRecord &r) {
                    const auto phase = PhaseNamed(text);
                    if (phase)
                        r.round.phase = *phase;
                    return phase.has_value();
                } });
        columns.push_back(CountColumn(
            "round", [](auto &r) -> auto & { return r.round.round; }));
        columns.push_back(CountColumn(
            "changes", [](auto &r) -> auto & { return r.round.changes; }));
        static_assert(KindCount == 4);
        columns.push_back(CountColumn("kind1", Total<1>));
        columns.push_back(CountColumn("kind2", Total<2>));
        columns.push_back(CountColumn("kind3", Total<3>));
        columns.push_back(CountColumn("kind4", Total<4>));
    }

    CsvTable<RoundRecord> MakeRoundsTable(bool withRun)
    {
        std::vector<CsvColumn<RoundRecord>> columns;
        if (withRun) {
            columns.push_back({ "run", [](const RoundRecord &r) { return Text(r.run); },
                [](std::string_view text, RoundRecord &r) {
                    const auto n = ParseNumber<std::int64_t>(text);
                    if (n && *n > 0)
                        r.run = *n;
                    return n && *n > 0;
                } });
            columns.push_back({ "seed", [](const RoundRecord &r) { return Text(r.seed); },
                [](std::string_view text, RoundRecord &r) {
                    const auto n = ParseSeed(text);
                    if (n)
                        r.seed = *n;
                    return n.has_value();
                } });
        }
        AddRoundColumns(columns);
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
        columns.push_back({ name + "_rounds",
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
            } });
        columns.push_back({ name + "_stop",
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
            } });
    }

    CsvTable<SummaryRecord> MakeSummaryTable()
    {
        std::vector<CsvColumn<SummaryRecord>> columns;
        columns.push_back({ "run", [](const SummaryRecord &r) { return Text(r.run.number); },
            [](std::string_view text, SummaryRecord &r) {
                const auto n = ParseNumber<std::int64_t>(text);
                if (n && *n > 0)
                    r.run.number = *n;
                return n && *n > 0;
            } });
        columns.push_back({ "seed", [](const SummaryRecord &r) { return Text(r.run.seed); },
            [](std::string_view text, SummaryRecord &r) {
                const auto n = ParseSeed(text);
                if (n)
                    r.run.seed = *n;
                return n.has_value();
            } });
        for (const OptionGroupInfo &info : OptionGroups()) {
            const OptionGroup group = info.group;
            columns.push_back({ std::string(info.keyword),
                [group](const SummaryRecord &r) {
                    return std::string(SelectedCaption(r.run.selection, group));
                },
                [group](std::string_view text, SummaryRecord &r) {
                    const auto item = FindItem(group, text);
                    if (item)
                        r.run.selection[group] = *item;
                    return item.has_value();
                } });
        }
        AddPhaseColumns(columns, Phase::MovePhase);
        AddPhaseColumns(columns, Phase::ChangePhase);
        for (std::size_t k = 0; k < KindCount; ++k)
            columns.push_back({ "kind" + Text(k + 1),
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
                } });
        columns.push_back({ "grid_hash",
            [](const SummaryRecord &r) {
                return r.gridHash ? HexHash(*r.gridHash) : std::string();
            },
            [](std::string_view text, SummaryRecord &r) {
                if (text.empty())
                    return true;
                r.gridHash = ParseHash(text);
                return r.gridHash.has_value();
            } });
        columns.push_back({ "status", [](const SummaryRecord &r) { return r.status; },
            [](std::string_view text, SummaryRecord &r) {
                r.status = std::string(text);
                const bool complete = r.totals && r.gridHash;
                // A run is ok with all its results, or failed without them.
                return r.ok() ? complete : text.starts_with("failed: ") && !r.totals && !r.gridHash;
            } });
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
    if (!result.ok) {
        record.status = "failed: " + result.error;
        return record;
    }
    for (const PhaseRecord &p : result.record.phases)
        (p.phase == Phase::MovePhase ? record.move : record.change) =
            PhaseSummary { p.rounds, std::string(StopReasonText(p.reasons)) };
    record.totals.emplace();
    for (std::size_t k = 0; k < KindCount; ++k)
        (*record.totals)[k] = result.totals[k + 1];
    record.gridHash = result.gridHash;
    return record;
}

const CsvTable<SummaryRecord> &SummaryTable()
{
    static const CsvTable<SummaryRecord> table = MakeSummaryTable();
    return table;
}

const CsvTable<RoundRecord> &RoundsTable()
{
    static const CsvTable<RoundRecord> table = MakeRoundsTable(true);
    return table;
}

const CsvTable<RoundRecord> &RunRoundsTable()
{
    static const CsvTable<RoundRecord> table = MakeRoundsTable(false);
    return table;
}

std::string SummaryHeader() { return SummaryTable().Header(); }

std::string SummaryRow(const RunResult &result) { return SummaryTable().Line(SummaryOf(result)); }

std::string RoundsTableHeader() { return RoundsTable().Header(); }

std::string RoundsTableRows(const RunResult &result)
{
    std::string rows;
    for (const RoundRow &round : result.record.rounds) {
        rows += RoundsTable().Line({ result.run.number, result.run.seed, round });
        rows += '\n';
    }
    return rows;
}

void WriteRoundTable(std::ostream &out, const RunRecord &record)
{
    out << RunRoundsTable().Header() << '\n';
    for (const RoundRow &round : record.rounds)
        out << RunRoundsTable().Line({ 0, 0, round }) << '\n';
}

} // namespace korvane::batch
