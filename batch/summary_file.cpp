#include "batch/summary_file.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace korvane::batch {
namespace {

    std::vector<std::string_view> Fields(std::string_view line)
    {
        std::vector<std::string_view> fields;
        while (true) {
            const auto comma = line.find(',');
            fields.push_back(line.substr(0, comma));
            if (comma == std::string_view::npos)
                return fields;
            line.remove_prefix(comma + 1);
        }
    }

    template <class Number> std::optional<Number> ParseNumber(std::string_view text)
    {
        Number value {};
        const auto *end = text.data() + text.size();
        const auto result = std::from_chars(text.data(), end, value);
        if (text.empty() || result.ec != std::errc {} || result.ptr != end)
            return std::nullopt;
        return value;
    }

    /// Calls row(line, offset) for each whole line after the header and returns the length up
    /// to the last line break; throws std::runtime_error if the first line is not `header`.
    template <class Row>
    std::size_t ReadLines(
        const std::string &text, const std::string &header, const char *what, Row &&row)
    {
        std::size_t start = 0;
        std::size_t complete = 0;
        bool first = true;
        while (start < text.size()) {
            const auto end = text.find('\n', start);
            if (end == std::string::npos)
                break; // cut short: not a row
            const std::string_view line(text.data() + start, end - start);
            if (first) {
                if (line != header)
                    throw std::runtime_error(std::string("is not ") + what
                        + " of korvane-batch (its first line differs)");
                first = false;
            } else {
                row(line, start);
            }
            start = end + 1;
            complete = start;
        }
        if (!text.empty() && complete == 0)
            throw std::runtime_error(
                std::string("is not ") + what + " of korvane-batch (no complete first line)");
        return complete;
    }

    /// The run of the sweep with the number, if there is one (`runs` is in run order).
    const RunSpec *RunNumbered(const std::vector<RunSpec> &runs, std::int64_t number)
    {
        const auto at = std::lower_bound(runs.begin(), runs.end(), number,
            [](const RunSpec &run, std::int64_t n) { return run.number < n; });
        return at != runs.end() && at->number == number ? &*at : nullptr;
    }

    /// Opens and locks the file of the option and returns what it holds; nothing is changed.
    std::string Open(std::unique_ptr<LockedFile> &file, const char *option, const std::string &path)
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec))
            if (const auto problem = Unwritable(path))
                throw std::runtime_error(std::string(option) + ": " + *problem);
        try {
            file = std::make_unique<LockedFile>(path);
        } catch (const LockHeld &) {
            throw LockHeld(std::string(option) + ": " + path
                + " is being written by another sweep (it holds the file's lock)");
        } catch (const std::runtime_error &e) {
            throw std::runtime_error(std::string(option) + ": " + e.what());
        }
        try {
            return file->ReadAll();
        } catch (const std::runtime_error &e) {
            throw std::runtime_error(std::string(option) + ": " + path + ": " + e.what());
        }
    }

} // namespace

std::string SummaryHeader()
{
    return "run,seed,rounds,mode,search,impact,distance,threshold,move_rounds,move_stop,change_"
           "rounds,"
           "change_stop,kind1,kind2,kind3,kind4,grid_hash,status";
}

std::string SummaryRow(const RunResult &result)
{
    std::ostringstream row;
    row << result.run.number << ',' << result.run.seed;
    for (std::size_t g = 0; g < OptionGroupCount; ++g)
        row << ',' << SelectedCaption(result.run.selection, static_cast<OptionGroup>(g));
    for (const Phase phase : { Phase::MovePhase, Phase::ChangePhase }) {
        const PhaseRecord *found = nullptr;
        for (const PhaseRecord &p : result.record.phases)
            if (p.phase == phase)
                found = &p;
        if (found && result.ok)
            row << ',' << found->rounds << ',' << StopReasonText(found->reasons);
        else
            row << ",,";
    }
    if (result.ok) {
        for (std::size_t k = 1; k <= KindCount; ++k)
            row << ',' << result.totals[k];
        row << ',' << HexHash(result.gridHash) << ",ok";
    } else {
        std::string error = result.error;
        for (char &c : error)
            if (c == ',' || c == '\n' || c == '"')
                c = ' ';
        row << ",,,,,,failed: " << error;
    }
    return row.str();
}

std::string RunKey(const OptionSelection &selection, std::uint32_t seed)
{
    std::string key = std::to_string(seed);
    for (std::size_t g = 0; g < OptionGroupCount; ++g) {
        key += ',';
        key += SelectedCaption(selection, static_cast<OptionGroup>(g));
    }
    return key;
}

RecordedRuns ReadSummary(const std::string &text)
{
    RecordedRuns recorded;
    recorded.completeLength =
        ReadLines(text, SummaryHeader(), "a summary", [&](std::string_view line, std::size_t at) {
            // run,seed,<six captions>,...: the key is the seed and the captions.
            const auto fields = Fields(line);
            const auto number = ParseNumber<std::int64_t>(fields[0]);
            if (fields.size() < 8 || !number)
                throw std::runtime_error("has a row that is not a run's row: " + std::string(line));
            std::string key(fields[1]);
            for (std::size_t i = 2; i < 8; ++i)
                key += "," + std::string(fields[i]);
            recorded.rows.push_back({ *number, std::move(key), at, line.ends_with(",ok") });
        });
    return recorded;
}

std::string RoundsTableHeader() { return "run,seed,phase,round,changes,kind1,kind2,kind3,kind4"; }

std::string RoundsTableRows(const RunResult &result)
{
    std::ostringstream rows;
    for (const RoundRow &row : result.record.rounds) {
        rows << result.run.number << ',' << result.run.seed << ',' << PhaseName(row.phase) << ','
             << row.round << ',' << row.changes;
        for (std::size_t k = 1; k <= KindCount; ++k)
            rows << ',' << row.totals[k];
        rows << '\n';
    }
    return rows.str();
}

RecordedTable ReadRoundsTable(const std::string &text)
{
    RecordedTable table;
    table.completeLength = ReadLines(
        text, RoundsTableHeader(), "a rounds table", [&](std::string_view line, std::size_t at) {
            const auto fields = Fields(line);
            const auto number = ParseNumber<std::int64_t>(fields[0]);
            const auto seed =
                fields.size() > 1 ? ParseNumber<std::uint32_t>(fields[1]) : std::nullopt;
            if (fields.size() != 9 || !number || !seed)
                throw std::runtime_error(
                    "has a row that is not a round's row: " + std::string(line));
            if (table.runs.empty() || table.runs.back().number != *number
                || table.runs.back().seed != *seed)
                table.runs.push_back({ *number, *seed, at });
        });
    return table;
}

SummaryFile::SummaryFile()
{
    std::fputs((SummaryHeader() + "\n").c_str(), stdout);
    std::fflush(stdout);
}

SummaryFile::SummaryFile(
    const std::string &path, const std::vector<RunSpec> &runs, const std::string &tablePath)
{
    const std::string text = Open(summary_, "--summary", path);
    RecordedRuns recorded;
    try {
        recorded = ReadSummary(text);
    } catch (const std::runtime_error &e) {
        throw std::runtime_error("--summary: " + path + " " + e.what());
    }
    for (const RecordedRow &row : recorded.rows) {
        const RunSpec *run = RunNumbered(runs, row.number);
        if (run && RunKey(run->selection, run->seed) != row.key)
            throw BadInput("--summary: " + path + " is another sweep's summary: its run "
                + std::to_string(row.number) + " has seed and options " + row.key
                + ", this sweep's run " + std::to_string(row.number) + " has "
                + RunKey(run->selection, run->seed));
    }
    std::size_t keep = recorded.rows.size();
    std::size_t summaryEnd = recorded.completeLength;

    std::string tableText;
    std::size_t tableEnd = 0;
    if (!tablePath.empty()) {
        tableText = Open(table_, "--rounds-table", tablePath);
        RecordedTable table;
        try {
            table = ReadRoundsTable(tableText);
        } catch (const std::runtime_error &e) {
            throw std::runtime_error("--rounds-table: " + tablePath + " " + e.what());
        }
        for (const RecordedRounds &rounds : table.runs) {
            const RunSpec *run = RunNumbered(runs, rounds.number);
            if (run && run->seed != rounds.seed)
                throw BadInput("--rounds-table: " + tablePath
                    + " is another sweep's rounds table: its run " + std::to_string(rounds.number)
                    + " has seed " + std::to_string(rounds.seed) + ", this sweep's run "
                    + std::to_string(rounds.number) + " has seed " + std::to_string(run->seed));
        }
        // A run's rounds are written before its summary row, so the two files agree from the
        // start up to the run a killed sweep was writing: the table may hold its rounds (whole
        // or not) without its summary row. A table further ahead belongs to another summary;
        // a summary ahead of its table (a table lost, or asked for only now) loses the rows
        // whose rounds are missing, and those runs are played again.
        // A failed run may have no rounds at all (an output that could not be opened stops it
        // before it starts): its row agrees with no rows in the table.
        std::size_t agree = 0;
        std::size_t inTable = 0;
        while (agree < recorded.rows.size()) {
            const RecordedRow &row = recorded.rows[agree];
            if (inTable < table.runs.size() && row.number == table.runs[inTable].number
                && row.key.starts_with(std::to_string(table.runs[inTable].seed) + ","))
                ++inTable;
            else if (row.ok)
                break;
            ++agree;
        }
        if (table.runs.size() > inTable + 1)
            throw BadInput("--rounds-table: " + tablePath + " holds the rounds of run "
                + std::to_string(table.runs[inTable + 1].number) + " and more that " + path
                + " does not record: it is another summary's rounds table");
        keep = agree;
        dropped_ = recorded.rows.size() - agree;
        if (agree < recorded.rows.size())
            summaryEnd = recorded.rows[agree].offset;
        tableEnd = inTable < table.runs.size() ? table.runs[inTable].offset : table.completeLength;
    }

    // Only now, with every check passed, are the files changed.
    auto cut = [](LockedFile &file, const char *option, const std::string &name, std::size_t end,
                   std::size_t size) {
        try {
            if (end < size)
                file.Truncate(end);
        } catch (const std::runtime_error &e) {
            throw std::runtime_error(
                std::string(option) + ": cannot repair " + name + ": " + e.what());
        }
    };
    cut(*summary_, "--summary", path, summaryEnd, text.size());
    if (table_)
        cut(*table_, "--rounds-table", tablePath, tableEnd, tableText.size());
    // The rows under this sweep's numbers were checked above to be its runs.
    for (std::size_t i = 0; i < keep; ++i)
        if (RunNumbered(runs, recorded.rows[i].number))
            held_.push_back(recorded.rows[i].number);
    std::sort(held_.begin(), held_.end());
    if (summaryEnd == 0)
        failed_ |= !summary_->Append(SummaryHeader() + "\n");
    if (table_ && tableEnd == 0)
        failed_ |= !table_->Append(RoundsTableHeader() + "\n");
}

SummaryFile::~SummaryFile() = default;

bool SummaryFile::Holds(const RunSpec &run) const
{
    return std::binary_search(held_.begin(), held_.end(), run.number);
}

void SummaryFile::Write(const RunResult &result)
{
    if (table_)
        failed_ |= !table_->Append(RoundsTableRows(result));
    const std::string row = SummaryRow(result) + "\n";
    if (summary_) {
        failed_ |= !summary_->Append(row);
    } else {
        std::fputs(row.c_str(), stdout);
        std::fflush(stdout);
        failed_ |= std::ferror(stdout) != 0;
    }
}

void SummaryFile::Close()
{
    summary_.reset();
    table_.reset();
    if (failed_)
        throw std::runtime_error("--summary: a row could not be written");
}

} // namespace korvane::batch
