// A verification reads the summary once (twice for a sample: first to count its rows) and the
// rounds table in step with it, a run's stretch of lines at a time, as a resume does: a sweep
// writes a run's rounds just before its summary row. The runs to check are gathered a block at
// a time, played on the pool and compared in the summary's order, so that memory holds one
// block's rows and rounds whatever the size of the files.

#include "sweep/verify.hpp"

#include "play/input_file.hpp"
#include "play/line_reader.hpp"
#include "play/play_run.hpp"
#include "play/run_tables.hpp"
#include "sweep/worker_pool.hpp"
#include "text/quoted.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace korvane::sweep {

using namespace korvane::play;
namespace {

    namespace fs = std::filesystem;

    /// Lines of a file that must be a regular one, read as they come.
    class FileLines
    {
    public:
        FileLines(const std::string &path, const std::string &option)
            : name_(option + ": " + path)
        {
            std::error_code ec;
            if (!fs::is_regular_file(path, ec))
                throw BadInput(name_
                    + (fs::exists(path, ec) ? " is not a regular file: give a file"
                                            : ": no such file"));
            file_ = std::make_unique<InputFile>(path, name_);
            lines_ = std::make_unique<LineReader>(
                [this](char *into, std::size_t most) { return file_->Read(into, most); });
        }

        /// The next whole line; nothing at the end.
        std::optional<TextLine> Next()
        {
            try {
                return lines_->Next();
            } catch (const LineTooLong &e) {
                throw BadInput(name_ + ": line " + std::to_string(e.line) + " is longer than "
                    + std::to_string(LongestLine >> 20) + " MiB, which no row is");
            }
        }

        const std::string &name() const { return name_; }
        std::uint64_t number() const { return lines_->number(); }

    private:
        std::string name_;
        std::unique_ptr<InputFile> file_;
        std::unique_ptr<LineReader> lines_;
    };

    /// The columns of a file by its first line; throws `BadInput` if it is none of the table's.
    template <class Row>
    CsvTable<Row> ColumnsOf(FileLines &lines, const CsvTable<Row> &table, const char *what)
    {
        const auto header = lines.Next();
        const auto columns = header ? table.ForHeader(header->text) : std::nullopt;
        if (!columns)
            throw BadInput(lines.name() + " is not " + what + " of korvane-batch ("
                + (header ? "its first line differs" : "no complete first line") + ")");
        return *columns;
    }

    /// One run's lines of a rounds table.
    struct Stretch
    {
        std::int64_t number = 0;
        std::uint32_t seed = 0;
        std::vector<std::string> lines;
        bool starts = false; ///< its first row is round 0
    };

    /// A rounds table's stretches, one at a time in file order.
    class StretchReader
    {
    public:
        StretchReader(const std::string &path)
            : lines_(path, "--rounds-table")
            , columns_(ColumnsOf(lines_, RoundsTable(WorldColumns(true)), "a rounds table"))
        {
            ReadRow();
        }

        const CsvTable<RoundRecord> &columns() const { return columns_; }

        /// The next stretch, if it is of the run `number` with `seed`: the table holds a run's
        /// rounds in the order the summary holds the run.
        std::optional<Stretch> NextOf(std::int64_t number, std::uint32_t seed)
        {
            if (!row_ || row_->run != number || row_->seed != seed)
                return std::nullopt;
            Stretch s { number, seed, {}, row_->round.round == 0 };
            while (row_ && row_->run == number && row_->seed == seed) {
                s.lines.push_back(line_);
                ReadRow();
            }
            return s;
        }

        /// Whether the table's first run has its start (round 0): the layout of the whole table.
        bool starts() const { return starts_; }

    private:
        void ReadRow()
        {
            const auto line = lines_.Next();
            row_ = line ? columns_.Read(line->text) : std::nullopt;
            if (line && !row_)
                throw BadInput(lines_.name() + ": line " + std::to_string(lines_.number())
                    + " is not a row of a rounds table: " + std::string(line->text));
            if (line)
                line_ = std::string(line->text);
            if (first_ && row_)
                starts_ = row_->round.round == 0;
            first_ = false;
        }

        FileLines lines_;
        CsvTable<RoundRecord> columns_;
        std::optional<RoundRecord> row_;
        std::string line_;
        bool first_ = true;
        bool starts_ = true;
    };

    /// The first column whose fields differ between two lines of a table with these columns, as
    /// "NAME is A in FILE, B played again"; the whole lines if they do not split alike.
    template <class Row>
    std::string Difference(const CsvTable<Row> &columns, std::string_view recorded,
        std::string_view played, const std::string &file)
    {
        const auto a = CsvFields(recorded);
        const auto b = CsvFields(played);
        if (a && b && a->size() == b->size() && a->size() == columns.columns().size())
            for (std::size_t i = 0; i < a->size(); ++i)
                if ((*a)[i] != (*b)[i])
                    return columns.columns()[i].name + " is " + Quoted((*a)[i]) + " in " + file
                        + ", " + Quoted((*b)[i]) + " played again";
        return Quoted(recorded) + " in " + file + ", " + Quoted(played) + " played again";
    }

    /// Observes a replay: it stops once the stop is set.
    class Replay : public RunObserver
    {
    public:
        explicit Replay(const std::atomic<bool> *stop)
            : stop_(stop)
        {
        }
        bool GoOn() override { return !(stop_ && stop_->load(std::memory_order_relaxed)); }

    private:
        const std::atomic<bool> *stop_;
    };

    /// A run to check: its row and, with a table, its rounds.
    struct Recorded
    {
        SummaryRecord row;
        std::string line;
        std::optional<Stretch> rounds;
    };

    /// The starts of the runs, each file read once and checked against the hash recorded.
    class Starts
    {
    public:
        Starts(const VerifyRequest &request)
            : request_(request)
        {
        }

        std::shared_ptr<const Start> For(const NumberedRun &run)
        {
            const std::string path =
                request_.startPath.empty() ? Find(run.start.name) : request_.startPath;
            auto &grid = grids_[path];
            if (!grid)
                grid = std::make_shared<const Start>(ReadGridFile(path));
            if (GridHash(*grid) != run.start.hash)
                throw BadInput("--verify: run " + std::to_string(run.number) + " starts from "
                    + Quoted(run.start.name) + " (grid hash " + HexHash(run.start.hash) + "), and "
                    + path + " holds another grid (" + HexHash(GridHash(*grid))
                    + "): give its start file with --start");
            return grid;
        }

    private:
        /// The start file by the name a row records: as given, else beside the summary.
        std::string Find(const std::string &name) const
        {
            std::error_code ec;
            if (fs::exists(name, ec))
                return name;
            const fs::path beside = fs::path(request_.summaryPath).parent_path() / name;
            if (!fs::path(name).is_absolute() && fs::exists(beside, ec))
                return beside.string();
            throw BadInput("--verify: the summary's runs start from " + Quoted(name)
                + ", which is not there (nor beside the summary): give it with --start");
        }

        const VerifyRequest &request_;
        std::map<std::string, std::shared_ptr<const Start>> grids_;
    };

    /// The rows of the summary to check, by their place: `sample` of them drawn with the seed,
    /// or nothing for every one; `rows` gets how many it records.
    std::optional<std::set<std::uint64_t>> Sample(const VerifyRequest &request, std::uint64_t &rows)
    {
        FileLines lines(request.summaryPath, "--summary");
        ColumnsOf(lines, SummaryTable(WorldColumns(true), true), "a summary");
        rows = 0;
        while (lines.Next())
            ++rows;
        if (!request.sample || *request.sample >= rows)
            return std::nullopt;
        // Floyd's way to K distinct rows of N, K draws whatever N.
        std::mt19937_64 random(request.sampleSeed);
        std::set<std::uint64_t> chosen;
        for (std::uint64_t j = rows - *request.sample; j < rows; ++j) {
            const std::uint64_t t = std::uniform_int_distribution<std::uint64_t>(0, j)(random);
            chosen.insert(chosen.contains(t) ? j : t);
        }
        return chosen;
    }

} // namespace

VerifyReport Verify(const VerifyRequest &request,
    const std::function<void(const Mismatch &)> &mismatch,
    const std::function<void(std::uint64_t, std::uint64_t)> &progress)
{
    VerifyReport report;
    const std::optional<std::set<std::uint64_t>> chosen = Sample(request, report.recorded);
    FileLines lines(request.summaryPath, "--summary");
    const CsvTable<SummaryRecord> columns =
        ColumnsOf(lines, SummaryTable(WorldColumns(true), true), "a summary");
    std::optional<StretchReader> table;
    if (!request.roundsTablePath.empty())
        table.emplace(request.roundsTablePath);
    const std::uint64_t total = chosen ? chosen->size() : report.recorded;
    const std::string summaryFile = request.summaryPath;
    Starts starts(request);

    const auto check = [&](std::vector<Recorded> &block) {
        std::vector<NumberedRun> runs;
        for (const Recorded &r : block) {
            NumberedRun run = r.row.run;
            if (run.start.given())
                run.start.grid = starts.For(run);
            runs.push_back(std::move(run));
        }
        RunInOrder<RunResult>(
            block.size(), PoolSize(request.jobs, block.size()),
            [&](std::size_t i) {
                Replay replay(request.stop);
                return PlayRun(runs[i], request.evaluation, replay);
            },
            [&](std::size_t i, RunResult &result) {
                if (result.stopped) {
                    report.stopped = true;
                    return;
                }
                const Recorded &r = block[i];
                ++report.checked;
                std::string differs;
                if (const std::string line = columns.Line(SummaryOf(result)); line != r.line)
                    differs = Difference(columns, r.line, line, summaryFile);
                else if (table && result.ok) {
                    const std::string played =
                        RoundsTableRows(result, table->columns(), table->starts());
                    std::vector<std::string> rows;
                    for (const TextLine &row : WholeLines(played))
                        rows.emplace_back(row.text);
                    const std::vector<std::string> none;
                    const std::vector<std::string> &kept = r.rounds ? r.rounds->lines : none;
                    const std::string tableFile = request.roundsTablePath;
                    if (kept.size() != rows.size())
                        differs = tableFile + " holds " + std::to_string(kept.size())
                            + " rows of it, " + std::to_string(rows.size()) + " played again";
                    for (std::size_t k = 0; differs.empty() && k < rows.size(); ++k)
                        if (kept[k] != rows[k])
                            differs = "its row " + std::to_string(k + 1) + " of " + tableFile + ": "
                                + Difference(table->columns(), kept[k], rows[k], tableFile);
                }
                if (!differs.empty()) {
                    ++report.differ;
                    mismatch({ r.row.run.number, differs });
                }
                if (progress)
                    progress(report.checked, total);
            },
            [](std::size_t) {});
        block.clear();
    };

    // A block of a few runs a thread: enough to keep the pool busy, little to hold.
    const std::size_t blockSize = std::max<std::size_t>(64, 4 * PoolSize(request.jobs, 1 << 16));
    std::vector<Recorded> block;
    std::uint64_t index = 0;
    while (const auto line = lines.Next()) {
        auto row = columns.Read(line->text);
        if (!row)
            throw BadInput(lines.name() + ": line " + std::to_string(lines.number())
                + " is not a row of a summary: " + std::string(line->text));
        std::optional<Stretch> rounds;
        if (table)
            rounds = table->NextOf(row->run.number, row->run.seed);
        if (chosen && !chosen->contains(index++))
            continue;
        block.push_back({ std::move(*row), std::string(line->text), std::move(rounds) });
        if (block.size() == blockSize)
            check(block);
        if (report.stopped)
            return report;
    }
    check(block);
    return report;
}

} // namespace korvane::sweep
