#include "play/resume.hpp"

#include "play/run_tables.hpp"

#include <algorithm>
#include <optional>

namespace korvane::play {
namespace {

    /// The run of the sweep with the number, if there is one (`runs` is in run order).
    const RunSpec *RunNumbered(std::span<const RunSpec> runs, std::int64_t number)
    {
        const auto at = std::lower_bound(runs.begin(), runs.end(), number,
            [](const RunSpec &run, std::int64_t n) { return run.number < n; });
        return at != runs.end() && at->number == number ? &*at : nullptr;
    }

    /// The run's seed and options; the world's too if either run plays in another world than
    /// the window's.
    std::string Options(const RunSpec &run, const RunSpec &other)
    {
        std::string text = "seed " + std::to_string(run.seed);
        const auto add = [&](const OptionInfo &info) {
            text += ", " + std::string(info.keyword) + " " + OptionText(run.selection, info);
        };
        for (const OptionInfo &info : korvane::Options())
            if (InWindow(info))
                add(info);
        const bool beyond = !WorldBeyondWindow(run.selection).empty()
            || !WorldBeyondWindow(other.selection).empty();
        for (const OptionInfo &info : korvane::Options())
            if (!InWindow(info) && beyond)
                add(info);
        if (run.start.given() || other.start.given())
            text += ", start " + (run.start.given() ? run.start.name : "none");
        return text;
    }

    /// The rows of a table's text after its header, read with the columns its header names
    /// (the table's, or those of a file written before optional columns were added); throws
    /// `NotResumable` if the header is neither or a whole line is not a row. `header` gets the
    /// header line, empty for an empty text.
    template <class Row>
    std::vector<std::pair<std::size_t, Row>> ReadRows(const FileText &file,
        const CsvTable<Row> &table, const char *option, const char *what, std::string &header)
    {
        const std::string_view text = file.text;
        const std::string name = std::string(option) + ": " + file.name;
        std::vector<std::pair<std::size_t, Row>> rows;
        // What a spreadsheet or an editor may leave in a file it saved: refused with the reason
        // rather than read as another sweep's file or as rows that are not there.
        if (text.starts_with("\xEF\xBB\xBF"))
            throw BadInput(name
                + " starts with a byte order mark, which korvane-batch never "
                  "writes (an editor added it): remove it to resume");
        const auto lines = WholeLines(text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string at = name + ": line " + std::to_string(i + 1);
            if (lines[i].text.ends_with('\r'))
                throw BadInput(at
                    + " ends with CR LF, which korvane-batch never writes (an editor "
                      "saved the file with Windows line ends): convert them to LF "
                      "to resume");
            if (lines[i].text.empty())
                throw BadInput(at
                    + " is blank, which korvane-batch never writes (an editor "
                      "added it): remove it to resume");
        }
        if (lines.empty()) {
            if (!text.empty())
                throw NotResumable(
                    name + " is not " + what + " of korvane-batch (no complete first line)");
            return rows;
        }
        const auto columns = table.ForHeader(lines.front().text);
        if (!columns)
            throw NotResumable(
                name + " is not " + what + " of korvane-batch (its first line differs)");
        header = lines.front().text;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            auto row = columns->Read(lines[i].text);
            if (!row)
                throw NotResumable(name + ": line " + std::to_string(i + 1) + " is not a row of "
                    + what + ": " + std::string(lines[i].text));
            rows.emplace_back(lines[i].offset, std::move(*row));
        }
        return rows;
    }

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
    };

    /// The table's rows in stretches, in file order; `ticks`: the table has the tick.
    std::vector<Stretch> Stretches(
        const std::vector<std::pair<std::size_t, RoundRecord>> &rows, bool ticks)
    {
        std::vector<Stretch> stretches;
        for (const auto &[offset, row] : rows) {
            if (stretches.empty() || stretches.back().number != row.run
                || stretches.back().seed != row.seed)
                stretches.push_back({ .number = row.run,
                    .seed = row.seed,
                    .offset = offset,
                    .start = std::nullopt });
            Stretch &s = stretches.back();
            if (row.round.round == 0) {
                s.inOrder = s.inOrder && !s.start && s.moveRows + s.changeRows == 0
                    && (!ticks || row.round.tick == 0);
                s.start = row.round.phase;
                continue;
            }
            const bool move = row.round.phase == Phase::MovePhase;
            std::int32_t &count = move ? s.moveRows : s.changeRows;
            ++count;
            s.inOrder = s.inOrder && row.round.round == count && !(move && s.changeRows > 0)
                && (!ticks || row.round.tick == s.moveRows + s.changeRows);
        }
        return stretches;
    }

    /// A summary's rows in file order, each with the offset of its line.
    using SummaryRows = std::vector<std::pair<std::size_t, SummaryRecord>>;

    /// The summary's rows; `header` gets its header line. Throws as `ReadRows` does, and
    /// `NotResumable` for a run recorded twice.
    SummaryRows ReadSummary(const FileText &summary, std::string &header)
    {
        auto recorded =
            ReadRows(summary, SummaryTable(true, true), "--summary", "a summary", header);
        // No sweep writes a run twice (a file put together by hand may).
        std::vector<std::pair<std::int64_t, std::size_t>> numbers;
        for (std::size_t i = 0; i < recorded.size(); ++i)
            numbers.emplace_back(recorded[i].second.run.number, i);
        std::sort(numbers.begin(), numbers.end());
        for (std::size_t i = 1; i < numbers.size(); ++i)
            if (numbers[i].first == numbers[i - 1].first)
                throw NotResumable("--summary: " + summary.name + " records run "
                    + std::to_string(numbers[i].first)
                    + " twice: it is not a summary of one sweep");
        return recorded;
    }

    /// Throws `BadInput` unless every recorded run is one of the sweep's 1..`sweep` and, where
    /// `runs` plays it, has its seed and options; the first row in file order that is not.
    void CheckSweepHolds(const SummaryRows &recorded, std::span<const RunSpec> runs,
        std::int64_t sweep, const std::string &name)
    {
        const std::string another = "--summary: " + name + " is another sweep's summary: ";
        for (const auto &[offset, row] : recorded) {
            const std::int64_t number = row.run.number;
            // A resume never drops a recorded run that it does not play again, and a run the
            // sweep lacks is never played.
            if (number < 1 || number > sweep)
                throw BadInput(another + "it records run " + std::to_string(number)
                    + ", and this sweep has runs 1.." + std::to_string(sweep) + " only");
            const RunSpec *run = RunNumbered(runs, number);
            if (run && *run != row.run)
                throw BadInput(another + "its run " + std::to_string(number) + " has "
                    + Options(row.run, *run) + ", this sweep's run " + std::to_string(number)
                    + " has " + Options(*run, row.run));
        }
    }

    /// The index of the first row that records one of `runs` failed, else the number of rows:
    /// a failed run of another shard is that shard's to play again.
    std::size_t FirstFailed(const SummaryRows &recorded, std::span<const RunSpec> runs)
    {
        std::size_t cut = 0;
        while (cut < recorded.size()
            && (recorded[cut].second.ok() || !RunNumbered(runs, recorded[cut].second.run.number)))
            ++cut;
        return cut;
    }

    /// The stretches of a rounds table's rows; `header` gets its header line. Throws as
    /// `ReadRows` does, and `BadInput` for a stretch of one of `runs` with another seed.
    std::vector<Stretch> ReadStretches(
        const FileText &table, std::span<const RunSpec> runs, std::string &header)
    {
        const auto rows =
            ReadRows(table, RoundsTable(true), "--rounds-table", "a rounds table", header);
        const auto names = CsvFields(header);
        auto stretches = Stretches(
            rows, names && std::find(names->begin(), names->end(), "tick") != names->end());
        for (const Stretch &s : stretches) {
            const RunSpec *run = RunNumbered(runs, s.number);
            if (run && run->seed != s.seed)
                throw BadInput("--rounds-table: " + table.name
                    + " is another sweep's rounds table: its run " + std::to_string(s.number)
                    + " has seed " + std::to_string(s.seed) + ", this sweep's run "
                    + std::to_string(s.number) + " has seed " + std::to_string(run->seed));
        }
        return stretches;
    }

    /// How far the summary and the table agree from their start.
    struct Agreement
    {
        std::size_t rows = 0; ///< the summary's first rows whose runs the table holds whole
        std::size_t stretches = 0; ///< the table's first stretches, those of these rows
    };

    /// The summary's rows before `cut` that the table's stretches hold, in the same order: an
    /// ok run needs its stretch with every round of each phase in order, its start first where
    /// the table records starts (`starts`), a failed run takes its stretch if it has one.
    Agreement Agree(const SummaryRows &recorded, const std::vector<Stretch> &stretches,
        std::size_t cut, bool starts)
    {
        // A run's rounds are written before its summary row, so the files agree from the start
        // up to the run that a stopped sweep was writing. A failed run may have no rounds at
        // all (an output that could not be opened stops it before it starts).
        Agreement agree;
        for (; agree.rows < cut; ++agree.rows) {
            const SummaryRecord &row = recorded[agree.rows].second;
            const Stretch *s =
                agree.stretches < stretches.size() ? &stretches[agree.stretches] : nullptr;
            const bool same = s && s->number == row.run.number && s->seed == row.run.seed;
            if (!row.ok()) {
                agree.stretches += same ? 1 : 0;
                continue;
            }
            // The start, in the table's layout, is of the run's first phase.
            const Phase first = row.move ? Phase::MovePhase : Phase::ChangePhase;
            if (!same || !s->inOrder || s->moveRows != row.RoundsOf(Phase::MovePhase)
                || s->changeRows != row.RoundsOf(Phase::ChangePhase)
                || s->start.has_value() != starts || (s->start && *s->start != first))
                break;
            ++agree.stretches;
        }
        return agree;
    }

    /// Throws `BadInput` if the stretches from `from` on hold more than one run that the summary
    /// does not record: past the runs they agree on, the table may hold the rounds of the run
    /// being written when the sweep stopped, and more belong to another summary.
    void CheckStrangers(const SummaryRows &recorded, const std::vector<Stretch> &stretches,
        std::size_t from, const FileText &summary, const FileText &table)
    {
        std::size_t strangers = 0;
        for (std::size_t i = from; i < stretches.size(); ++i) {
            const auto number = stretches[i].number;
            const bool inSummary = std::any_of(recorded.begin(), recorded.end(),
                [number](const auto &row) { return row.second.run.number == number; });
            if (!inSummary && ++strangers > 1)
                throw BadInput("--rounds-table: " + table.name + " holds the rounds of run "
                    + std::to_string(number) + " and more that " + summary.name
                    + " does not record: it is another summary's rounds table");
        }
    }

    /// Fills the plan's runs from the summary's rows cut at `cut`: those before it done (the
    /// ones `runs` plays), those from it on played again. Throws `BadInput` if one to play again
    /// is not in `runs` (another shard's).
    void DecideCut(ResumePlan &plan, const SummaryRows &recorded, std::size_t cut,
        std::span<const RunSpec> runs, const std::string &name)
    {
        for (std::size_t i = cut; i < recorded.size(); ++i) {
            const SummaryRecord &row = recorded[i].second;
            if (!RunNumbered(runs, row.run.number))
                throw BadInput("--summary: " + name + ": run "
                    + std::to_string(recorded[cut].second.run.number)
                    + " is to be played again with every run recorded after it, and run "
                    + std::to_string(row.run.number)
                    + " among them is another shard's: resume the whole sweep (without --shard)");
            plan.replayed.push_back(row.run.number);
            plan.failed += row.ok() ? 0u : 1u;
        }
        if (cut < recorded.size())
            plan.summaryLength = recorded[cut].first;
        for (std::size_t i = 0; i < cut; ++i)
            if (RunNumbered(runs, recorded[i].second.run.number))
                plan.done.push_back(recorded[i].second.run.number);
        std::sort(plan.done.begin(), plan.done.end());
    }

} // namespace

ResumePlan PlanResume(const FileText &summary, const std::optional<FileText> &table,
    std::span<const RunSpec> runs, std::int64_t sweepRuns)
{
    ResumePlan plan;
    const SummaryRows recorded = ReadSummary(summary, plan.summaryHeader);
    const std::int64_t sweep = sweepRuns > 0 ? sweepRuns : runs.empty() ? 0 : runs.back().number;
    CheckSweepHolds(recorded, runs, sweep, summary.name);
    std::size_t cut = FirstFailed(recorded, runs);
    plan.summaryLength = WholeLength(summary.text);
    if (table) {
        const auto stretches = ReadStretches(*table, runs, plan.tableHeader);
        // A table goes on in the layout of its first run: with the start or, written before
        // the start was recorded, without.
        if (!stretches.empty())
            plan.tableStarts = stretches.front().start.has_value();
        const Agreement agree = Agree(recorded, stretches, cut, plan.tableStarts);
        CheckStrangers(recorded, stretches, agree.stretches, summary, *table);
        if (agree.rows < cut)
            plan.lacksRounds = recorded[agree.rows].second.run.number;
        cut = agree.rows;
        plan.tableLength = agree.stretches < stretches.size() ? stretches[agree.stretches].offset
                                                              : WholeLength(table->text);
        if (plan.tableLength == 0) {
            plan.tableHeader.clear();
            plan.tableStarts = true;
        }
    }
    DecideCut(plan, recorded, cut, runs, summary.name);
    return plan;
}

} // namespace korvane::play
