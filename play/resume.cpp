// A resume reads the summary once, row by row in file order, and the rounds table beside it, a
// run's stretch of rows at a time, in step with the summary's rows: a run's rounds are written
// just before its summary row, so the two files agree from their start up to the run that a
// stopped sweep was writing. Each row is checked against the sweep's run of its number as it is
// read (the plan is looked up, never expanded), so another sweep's file is refused at its first
// row that differs. What is kept is known from the counts and offsets alone; only the runs to
// play again are held. Once the summary is read, the rest of the table is read for its seeds
// and for the rounds of runs that the summary does not record.

#include "play/resume.hpp"

#include "play/run_tables.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace korvane::play {

RunSet::RunSet(std::int64_t count)
    : count_(std::max<std::int64_t>(count, 0))
    , bits_(static_cast<std::size_t>(count_ / 64 + 1), 0)
{
}

bool RunSet::Add(std::int64_t number)
{
    if (number < 1 || number > count_)
        return false;
    std::uint64_t &word = bits_[static_cast<std::size_t>(number / 64)];
    const std::uint64_t bit = std::uint64_t { 1 } << (number % 64);
    if (word & bit)
        return false;
    word |= bit;
    ++size_;
    return true;
}

bool RunSet::Contains(std::int64_t number) const
{
    return number >= 1 && number <= count_
        && (bits_[static_cast<std::size_t>(number / 64)] >> (number % 64) & 1) != 0;
}

std::vector<std::int64_t> RunSet::Numbers() const
{
    std::vector<std::int64_t> numbers;
    for (std::int64_t n = 1; n <= count_; ++n)
        if (Contains(n))
            numbers.push_back(n);
    return numbers;
}

namespace {

    /// The run's seed and options; the world's too if either run plays in another world than
    /// the window's.
    std::string Options(const NumberedRun &run, const NumberedRun &other)
    {
        std::string text = "seed " + std::to_string(run.seed);
        const auto add = [&](const OptionInfo &info) {
            text += ", " + std::string(info.keyword) + " " + OptionText(run.selection, info);
        };
        for (const OptionInfo &info : korvane::Options())
            if (InWindow(info))
                add(info);
        WorldColumns beyond = WorldColumns::Of(run.selection);
        beyond |= WorldColumns::Of(other.selection);
        for (const OptionInfo &info : korvane::Options())
            if (beyond.Has(info))
                add(info);
        if (run.start.given() || other.start.given())
            text += ", start " + (run.start.given() ? run.start.name : "none");
        return text;
    }

    /// A table's rows read one at a time with the columns its header names (the table's, or
    /// those of a file written before optional columns were added).
    template <class Row> class RowReader
    {
    public:
        RowReader(LineReader &lines, const std::string &file, const char *option, const char *what,
            const CsvTable<Row> &table)
            : lines_(lines)
            , name_(std::string(option) + ": " + file)
            , what_(what)
            , table_(table)
        {
        }

        /// Reads the header line; throws `NotResumable` if it is none of the table's, and
        /// `BadInput` for what no sweep writes. False for an empty file.
        bool ReadHeader()
        {
            const auto line = Line();
            if (!line) {
                if (lines_.cutShort())
                    throw NotResumable(
                        name_ + " is not " + what_ + " of korvane-batch (no complete first line)");
                return false;
            }
            if (line->text.starts_with("\xEF\xBB\xBF"))
                throw BadInput(name_
                    + " starts with a byte order mark, which korvane-batch never writes (an "
                      "editor added it): remove it to resume");
            columns_ = table_.ForHeader(line->text);
            if (!columns_)
                throw NotResumable(
                    name_ + " is not " + what_ + " of korvane-batch (its first line differs)");
            header_ = line->text;
            return true;
        }

        /// The next row and the offset of its line; nothing at the end (a last line cut short
        /// is no row). Throws `NotResumable` for a whole line that is not a row.
        std::optional<std::pair<std::size_t, Row>> Next()
        {
            const auto line = Line();
            if (!line)
                return std::nullopt;
            auto row = columns_->Read(line->text);
            if (!row)
                throw NotResumable(name_ + ": line " + std::to_string(lines_.number())
                    + " is not a row of " + what_ + ": " + std::string(line->text));
            return std::pair<std::size_t, Row>(line->offset, std::move(*row));
        }

        const std::string &header() const { return header_; }
        const CsvTable<Row> &columns() const { return *columns_; }
        std::size_t wholeLength() const { return lines_.wholeLength(); }

    private:
        /// The next whole line; throws `BadInput` for what a spreadsheet or an editor may leave
        /// in a file it saved, with the reason, rather than reading it as another sweep's file
        /// or as rows that are not there.
        std::optional<TextLine> Line()
        {
            std::optional<TextLine> line;
            try {
                line = lines_.Next();
            } catch (const LineTooLong &e) {
                throw BadInput(name_ + ": line " + std::to_string(e.line) + " is longer than "
                    + std::to_string(LongestLine >> 20) + " MiB, which no row is: it is not "
                    + what_ + " of korvane-batch");
            }
            if (!line)
                return line;
            const std::string at = name_ + ": line " + std::to_string(lines_.number());
            if (line->text.ends_with('\r'))
                throw BadInput(at
                    + " ends with CR LF, which korvane-batch never writes (an editor saved the "
                      "file with Windows line ends): convert them to LF to resume");
            if (line->text.empty())
                throw BadInput(at
                    + " is blank, which korvane-batch never writes (an editor added it): "
                      "remove it to resume");
            return line;
        }

        LineReader &lines_;
        std::string name_;
        const char *what_;
        const CsvTable<Row> &table_;
        std::optional<CsvTable<Row>> columns_;
        std::string header_;
    };

    /// The consecutive rows of one run in a rounds table.
    struct Stretch
    {
        std::int64_t number = 0;
        std::uint32_t seed = 0;
        std::size_t offset = 0; ///< where its first row starts
        std::int32_t moveRows = 0; ///< rounds, the start not counted
        std::int32_t changeRows = 0;
        /// The phase of its start (round 0), if its first row is one; a table written before
        /// the start was recorded has none.
        std::optional<Phase> start;
        /// The start first if any, then each phase's rounds count 1, 2, ..., the move phase
        /// first; and in a table with the tick, it counts 0 for the start, then the rounds.
        bool inOrder = true;
        RoundRecord last; ///< its last row
    };

    /// A rounds table's stretches, one at a time in file order; each is checked against the
    /// sweep's run of its number as it is read.
    class StretchReader
    {
    public:
        StretchReader(LineReader &lines, const std::string &file, const SweepRuns &runs)
            : rows_(
                lines, file, "--rounds-table", "a rounds table", RoundsTable(WorldColumns(true)))
            , file_(file)
            , runs_(runs)
        {
        }

        RowReader<RoundRecord> &rows() { return rows_; }

        /// The next stretch; nothing at the end. Throws as `RowReader` does, and `BadInput` for
        /// a stretch of this sweep's run with another seed.
        std::optional<Stretch> Next()
        {
            if (!pending_)
                pending_ = rows_.Next();
            if (!pending_)
                return std::nullopt;
            Stretch s;
            s.number = pending_->second.run;
            s.seed = pending_->second.seed;
            s.offset = pending_->first;
            const bool ticks = HasTicks();
            while (
                pending_ && pending_->second.run == s.number && pending_->second.seed == s.seed) {
                const RoundRecord &row = pending_->second;
                if (row.round.round == 0) {
                    s.inOrder = s.inOrder && !s.start && s.moveRows + s.changeRows == 0
                        && (!ticks || row.round.tick == 0);
                    s.start = row.round.phase;
                } else {
                    const bool move = row.round.phase == Phase::MovePhase;
                    std::int32_t &count = move ? s.moveRows : s.changeRows;
                    ++count;
                    s.inOrder = s.inOrder && row.round.round == count && !(move && s.changeRows > 0)
                        && (!ticks || row.round.tick == s.moveRows + s.changeRows);
                }
                s.last = std::move(pending_->second);
                pending_ = rows_.Next();
            }
            return s;
        }

        /// Throws `BadInput` if the stretch is of this sweep's run with another seed: asked of
        /// each stretch once the summary's row read with it is checked, so that another sweep's
        /// pair of files is named by its summary.
        void Check(const Stretch &s) const
        {
            if (const auto run = runs_.run(s.number); run && run->seed != s.seed)
                throw BadInput("--rounds-table: " + file_
                    + " is another sweep's rounds table: its run " + std::to_string(s.number)
                    + " has seed " + std::to_string(s.seed) + ", this sweep's run "
                    + std::to_string(s.number) + " has seed " + std::to_string(run->seed));
        }

    private:
        /// Whether the table has the tick (one written before it has not).
        bool HasTicks()
        {
            if (!ticks_) {
                const auto names = CsvFields(rows_.header());
                ticks_ = names && std::find(names->begin(), names->end(), "tick") != names->end();
            }
            return *ticks_;
        }

        RowReader<RoundRecord> rows_;
        std::string file_;
        const SweepRuns &runs_;
        std::optional<std::pair<std::size_t, RoundRecord>> pending_;
        std::optional<bool> ticks_;
    };

    /// The columns that a summary row and a rounds table's row both hold of a run's end: the
    /// totals and the measures, as far as both files have them.
    class SharedFields
    {
    public:
        SharedFields(const CsvTable<SummaryRecord> &summary, const CsvTable<RoundRecord> &table)
            : summary_(summary)
            , table_(table)
        {
            const auto &rounds = table.columns();
            for (std::size_t s = 0; s < summary.columns().size(); ++s) {
                const std::string &name = summary.columns()[s].name;
                const bool end = name.starts_with("kind") || name.starts_with("like_")
                    || name.starts_with("clusters_") || name.starts_with("largest_")
                    || name == "unlike_pairs";
                for (std::size_t t = 0; end && t < rounds.size(); ++t)
                    if (rounds[t].name == name)
                        pairs_.emplace_back(s, t);
            }
        }

        /// The first field in which they differ, with both values; empty if none does.
        std::string Difference(const SummaryRecord &row, const RoundRecord &last) const
        {
            for (const auto &[s, t] : pairs_) {
                const std::string recorded = summary_.columns()[s].write(row);
                const std::string played = table_.columns()[t].write(last);
                if (recorded != played)
                    return summary_.columns()[s].name + " " + recorded + " in the summary, "
                        + played + " in the rounds table's last row of the run";
            }
            return {};
        }

    private:
        const CsvTable<SummaryRecord> &summary_;
        const CsvTable<RoundRecord> &table_;
        std::vector<std::pair<std::size_t, std::size_t>> pairs_;
    };

} // namespace

ResumePlan PlanResume(LineReader &summaryLines, const std::string &summaryName,
    LineReader *tableLines, const std::string &tableName, const SweepRuns &runs)
{
    ResumePlan plan;
    plan.done = RunSet(runs.count);
    RowReader<SummaryRecord> summary(summaryLines, summaryName, "--summary", "a summary",
        SummaryTable(WorldColumns(true), true));
    if (summary.ReadHeader())
        plan.summaryHeader = summary.header();
    std::optional<StretchReader> table;
    std::optional<Stretch> stretch; // the table's next stretch, not yet agreed on
    std::optional<SharedFields> shared;
    if (tableLines) {
        table.emplace(*tableLines, tableName, runs);
        if (table->rows().ReadHeader()) {
            plan.tableHeader = table->rows().header();
            stretch = table->Next();
            // A table goes on in the layout of its first run: with the start or, written
            // before the start was recorded, without.
            if (stretch)
                plan.tableStarts = stretch->start.has_value();
        }
        if (!plan.summaryHeader.empty() && !plan.tableHeader.empty())
            shared.emplace(summary.columns(), table->rows().columns());
    }

    const std::string another = "--summary: " + summaryName + " is another sweep's summary: ";
    RunSet recorded(runs.count); // every run the summary records
    bool agreeing = table.has_value();
    std::optional<std::int64_t> cut; // the first run dropped
    while (!plan.summaryHeader.empty()) {
        const auto next = summary.Next();
        if (!next)
            break;
        const auto &[offset, row] = *next;
        const std::int64_t number = row.run.number;
        // A resume never drops a recorded run that it does not play again, and a run the
        // sweep lacks is never played.
        if (number < 1 || number > runs.count)
            throw AnotherSweep(another + "it records run " + std::to_string(number)
                + ", and this sweep has runs 1.." + std::to_string(runs.count) + " only");
        const std::optional<NumberedRun> run = runs.run(number);
        const std::optional<NumberedRun> planned = run || !runs.any ? run : runs.any(number);
        if (!planned && runs.any)
            throw AnotherSweep(another + "it records run " + std::to_string(number)
                + ", a number that none of this sweep's runs has");
        if (planned && !PlaysAlike(*planned, row.run))
            throw AnotherSweep(another + "its run " + std::to_string(number) + " has "
                + Options(row.run, *planned) + ", this sweep's run " + std::to_string(number)
                + " has " + Options(*planned, row.run));
        // No sweep writes a run twice (a file put together by hand may).
        if (!recorded.Add(number))
            throw NotResumable("--summary: " + summaryName + " records run "
                + std::to_string(number) + " twice: it is not a summary of one sweep");

        if (stretch)
            table->Check(*stretch);

        // A failed run of another shard is that shard's to play again.
        if (!cut && !row.ok() && run)
            cut = number;
        if (!cut && agreeing) {
            // A failed run may have no rounds at all (an output that could not be opened stops
            // it before it starts); an ok one needs its stretch whole, its start first where
            // the table records starts, and its last row as its summary row has it.
            const bool same = stretch && stretch->number == number && stretch->seed == row.run.seed;
            bool agrees = !row.ok();
            if (row.ok() && same) {
                const Phase first = row.move ? Phase::MovePhase : Phase::ChangePhase;
                agrees = stretch->inOrder && stretch->moveRows == row.RoundsOf(Phase::MovePhase)
                    && stretch->changeRows == row.RoundsOf(Phase::ChangePhase)
                    && stretch->start.has_value() == plan.tableStarts
                    && (!stretch->start || *stretch->start == first);
                if (agrees && shared) {
                    plan.disagreement = shared->Difference(row, stretch->last);
                    agrees = plan.disagreement.empty();
                }
            }
            if (!agrees) {
                agreeing = false;
                plan.lacksRounds = number;
            } else if (same) {
                stretch = table->Next();
            }
        }
        if (!cut) {
            if (run)
                plan.done.Add(number);
            // Past where the table stops agreeing, a run keeps its summary row and is played
            // again for its rounds alone: a kill meanwhile loses no recorded row.
            if (plan.lacksRounds != 0 && row.ok() && !run)
                throw BadInput("--summary: " + summaryName + ": run "
                    + std::to_string(plan.lacksRounds)
                    + " is to be played again for its rounds with every run recorded after it, "
                      "and run "
                    + std::to_string(number)
                    + " among them is another shard's: resume the whole sweep (without --shard)");
            if (plan.lacksRounds != 0 && row.ok())
                plan.roundsOnly.push_back(number);
            continue;
        }
        if (*cut == number)
            plan.summaryLength = offset;
        if (!run)
            throw BadInput("--summary: " + summaryName + ": run " + std::to_string(*cut)
                + " is to be played again with every run recorded after it, and run "
                + std::to_string(number)
                + " among them is another shard's: resume the whole sweep (without --shard)");
        plan.replayed.push_back(number);
        plan.failed += row.ok() ? 0u : 1u;
    }
    if (!cut)
        plan.summaryLength = summary.wholeLength();

    if (table) {
        // Past the runs they agree on, the table may hold the rounds of the run being written
        // when the sweep stopped, and more belong to another summary.
        plan.tableLength = stretch ? stretch->offset : table->rows().wholeLength();
        std::size_t strangers = 0;
        for (; stretch; stretch = table->Next()) {
            table->Check(*stretch);
            if (recorded.Contains(stretch->number) && plan.droppedRounds == 0)
                plan.droppedRounds = stretch->number;
            if (!recorded.Contains(stretch->number) && ++strangers > 1)
                throw BadInput("--rounds-table: " + tableName + " holds the rounds of run "
                    + std::to_string(stretch->number) + " and more that " + summaryName
                    + " does not record: it is another summary's rounds table");
        }
        plan.cutsTable = plan.tableLength < table->rows().wholeLength();
        if (plan.tableLength == 0) {
            plan.tableHeader.clear();
            plan.tableStarts = true;
        }
    }
    return plan;
}

SweepRuns RunsOf(std::span<const NumberedRun> runs, std::int64_t sweepRuns)
{
    return { sweepRuns > 0 ? sweepRuns
            : runs.empty() ? 0
                           : runs.back().number,
        [runs](std::int64_t number) -> std::optional<NumberedRun> {
            const auto at = std::lower_bound(runs.begin(), runs.end(), number,
                [](const NumberedRun &run, std::int64_t n) { return run.number < n; });
            if (at == runs.end() || at->number != number)
                return std::nullopt;
            return *at;
        } };
}

ResumePlan PlanResume(const FileText &summary, const std::optional<FileText> &table,
    std::span<const NumberedRun> runs, std::int64_t sweepRuns)
{
    LineReader summaryLines(summary.text);
    std::optional<LineReader> tableLines;
    if (table)
        tableLines.emplace(table->text);
    return PlanResume(summaryLines, summary.name, tableLines ? &*tableLines : nullptr,
        table ? table->name : std::string(), RunsOf(runs, sweepRuns));
}

} // namespace korvane::play
