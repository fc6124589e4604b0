// korvane._korvane: the extension module under the korvane package, a thin layer over the model
// and the run-playing library. It hands out the option table and the texts of bad values as the
// model makes them, numbers a sweep's runs as korvane-batch does (`expand_runs`), and plays one
// run with the GIL released as every program plays it (`play`); the result gives what the run
// left behind as Python objects, and its summary row as korvane-batch writes it.
//
// A run's options cross once as texts, as korvane-batch reads them ("d", "0.25", "110",
// "40,30,20,10"), each list read into its values where it enters (options_binding.hpp); from there
// they travel typed: the runs of a sweep as `NumberedRun`, each option's value back as a Python
// value.
//
// Stopping: each run may be given a `StopFlag`, which any thread can set. The run asks it before
// every agent step and after every round, so a set flag ends the run within the step in progress.
// The result then says that the run was stopped, and holds the rounds played until then.

#include "draw/picture_layout.hpp"
#include "model/build_info.hpp"
#include "model/measures.hpp"
#include "options/options.hpp"
#include "options/repeat_command.hpp"
#include "pixels/map_pixels.hpp"
#include "play/play_run.hpp"
#include "play/resume.hpp"
#include "play/run_checkpoint.hpp"
#include "play/run_tables.hpp"
#include "play/sweep_runs.hpp"
#include "python/options_binding.hpp"
#include "sweep/output_file.hpp"
#include "sweep/output_paths.hpp"
#include "sweep/sweep_files.hpp"
#include "sweep/system.hpp"
#include "sweep/verify.hpp"
#include "text/seed_list.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace py = pybind11;

namespace korvane::python {
namespace {

    /// Set from any thread to ask the runs that were given it to stop.
    class StopFlag
    {
    public:
        void Set() { set_.store(true, std::memory_order_relaxed); }
        bool IsSet() const { return set_.load(std::memory_order_relaxed); }
        /// The flag itself, for code that asks an atomic.
        const std::atomic<bool> &flag() const { return set_; }

    private:
        std::atomic<bool> set_ { false };
    };

    /// Keeps the log lines as the run writes them, and asks the stop flag; while `hearSignals`
    /// is set (the GIL released on the main thread), also Python's signal handlers now and then,
    /// so that Ctrl-C stops the run within its step.
    class Watch : public play::RunObserver
    {
    public:
        explicit Watch(const StopFlag *stop)
            : stop_(stop)
        {
        }
        void AppendLog(std::string_view line) override { log.emplace_back(line); }
        bool GoOn() override
        {
            if (stop_ && stop_->IsSet())
                return false;
            if (hearSignals && ++asked_ % SignalQuestions == 0 && SignalsDue()) {
                const py::gil_scoped_acquire gil;
                // The exception that a handler raised stays set until the caller, holding the
                // GIL again, throws it.
                if (PyErr_CheckSignals() != 0)
                    interrupted = true;
            }
            return !interrupted;
        }

        std::vector<std::string> log;
        bool hearSignals = false;
        bool interrupted = false;

    private:
        /// Of the questions, every this many is one at which the clock is read.
        static constexpr std::uint32_t SignalQuestions = 256;

        /// Whether the signal handlers were last asked long enough ago: taking the GIL waits
        /// while another Python thread holds it, so it is taken a few times a second only.
        bool SignalsDue()
        {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastAsked_ < std::chrono::milliseconds(20))
                return false;
            lastAsked_ = now;
            return true;
        }

        const StopFlag *stop_;
        std::uint32_t asked_ = 0;
        std::chrono::steady_clock::time_point lastAsked_ {};
    };

    /// What one call of `Play` produced.
    struct Played
    {
        play::RunResult result;
        std::vector<std::string> log;
    };

    /// A chosen start, read from the text of a grid file.
    struct StartGrid
    {
        play::StartFile file;
    };

    /// The start that the text holds; ValueError ("start: line L, column C: why") if none.
    StartGrid ReadStart(std::string_view text)
    {
        std::shared_ptr<const Start> grid;
        try {
            grid = std::make_shared<const Start>(play::ReadGrid(text, "start"));
        } catch (const BadInput &e) {
            throw py::value_error(e.what());
        }
        const std::uint64_t hash = play::GridHash(*grid);
        return { { "start", hash, std::move(grid) } };
    }

    /// The run with the start, if one is given.
    play::NumberedRun RunOf(play::NumberedRun run, const StartGrid *start)
    {
        if (start)
            run.start = start->file;
        return run;
    }

    /// Plays one run; called with the GIL released.
    Played Play(const play::NumberedRun &run, const StopFlag *stop)
    {
        Watch watch(stop);
        Played played;
        played.result = play::PlayRun(run, EvaluationPath::Fast, watch);
        played.log = std::move(watch.log);
        return played;
    }

    /// The options of a run as Python values; with a start, its world's size and agents are the
    /// start's.
    py::dict RunValues(const play::NumberedRun &run)
    {
        return PythonValues(AsPlayed(run.selection, run.start.grid));
    }

    /// Cells a side of the run's world.
    py::ssize_t Side(const play::NumberedRun &run)
    {
        return ToRunOptions(run.selection, run.start.grid).Shape.Size;
    }

    /// A run stepped from Python: its player, and the log it has written so far.
    class Model
    {
    public:
        explicit Model(const play::NumberedRun &run)
            : watch_(nullptr)
            , player_(std::make_unique<play::RunPlayer>(run, EvaluationPath::Fast, watch_))
        {
            // The start is there to look at before the first step, as round 0 of `rounds`.
            py::gil_scoped_release released;
            player_->Prepare();
        }

        std::unique_ptr<Model> Copy() const
        {
            auto copy = std::unique_ptr<Model>(new Model());
            copy->watch_.log = watch_.log;
            copy->player_ = player_->Copy(copy->watch_);
            return copy;
        }

        /// One agent's step, holding the GIL (a step is short); false if the run had ended.
        bool Step()
        {
            const bool stepped = player_->Step();
            Check();
            return stepped;
        }

        /// Plays with the GIL released until `piece` returns, Ctrl-C stopping it; throws the
        /// KeyboardInterrupt (or what else a signal handler raised) if it did.
        template <class Piece> bool Released(Piece &&piece)
        {
            bool went = false;
            watch_.hearSignals = true;
            watch_.interrupted = false;
            {
                const py::gil_scoped_release release;
                went = piece(*player_);
            }
            watch_.hearSignals = false;
            if (watch_.interrupted)
                throw py::error_already_set();
            Check();
            return went;
        }

        /// The model's whole state as the text of a run checkpoint.
        std::string Checkpoint() const { return play::WriteRunCheckpoint(*player_, watch_.log); }

        /// The model that the text of a run checkpoint holds; ValueError ("NAME: line N: why")
        /// if it holds none.
        static std::unique_ptr<Model> Load(std::string_view text, const std::string &name)
        {
            play::RunCheckpoint checkpoint;
            try {
                checkpoint = play::ReadRunCheckpoint(text);
            } catch (const BadInput &e) {
                throw py::value_error(name + ": " + e.what());
            }
            auto model = std::unique_ptr<Model>(new Model());
            model->watch_.log = std::move(checkpoint.log);
            model->player_ =
                play::RunPlayer::Resume(std::move(checkpoint), EvaluationPath::Fast, model->watch_);
            return model;
        }

        const play::RunPlayer &player() const { return *player_; }
        const std::vector<std::string> &log() const { return watch_.log; }
        Played Result() const { return { player_->Result(), watch_.log }; }

    private:
        Model()
            : watch_(nullptr)
        {
        }

        /// RuntimeError with its reason if the run failed.
        void Check() const
        {
            if (player_->Failed())
                throw std::runtime_error(player_->Result().error);
        }

        Watch watch_;
        std::unique_ptr<play::RunPlayer> player_;
        /// The call in progress, if any, by its name.
        mutable std::atomic<const char *> busy_ { nullptr };
        friend class ModelCall;
    };

    /// A call of a Model, which has the model to itself for as long as it runs: a model is
    /// used by one thread at a time, and a call made while another runs (on another thread,
    /// which released the GIL to play) raises RuntimeError at once, naming the call in
    /// progress, where it would tear the model apart. A copy is so taken only between steps.
    class ModelCall
    {
    public:
        ModelCall(const Model &model, const char *name)
            : busy_(model.busy_)
        {
            const char *idle = nullptr;
            if (!busy_.compare_exchange_strong(idle, name))
                throw std::runtime_error(std::string("Model.") + name + ": Model." + idle
                    + " is running on another thread, and a Model is used by one thread at a "
                      "time (copy() it between steps for another thread)");
        }
        ModelCall(const ModelCall &) = delete;
        ModelCall &operator=(const ModelCall &) = delete;
        ~ModelCall() { busy_.store(nullptr); }

    private:
        std::atomic<const char *> &busy_;
    };

    template <typename T> py::array_t<T> Array(std::vector<py::ssize_t> shape, const T *data)
    {
        py::array_t<T> array(shape);
        std::copy(data, data + array.size(), array.mutable_data());
        return array;
    }

    /// A number as the tables write it ("0.25", "1e-05"), whatever the C locale.
    double NumberOf(std::string_view text)
    {
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }

    /// The columns of the table over the rows, by name, each a NumPy array of its values: a
    /// count as int64, a number as float64, a share as float64 (NaN where there is none), text
    /// as str.
    template <class Row>
    py::dict Columns(const play::CsvTable<Row> &table, std::span<const Row> rows)
    {
        py::dict columns;
        const auto n = static_cast<py::ssize_t>(rows.size());
        for (const auto &column : table.columns()) {
            const py::str name(column.name);
            if (column.value == play::CsvValue::Share) {
                std::vector<double> values;
                for (const Row &row : rows)
                    values.push_back(column.share(row));
                columns[name] = Array({ n }, values.data());
            } else if (column.value == play::CsvValue::Count) {
                std::vector<std::int64_t> values;
                for (const Row &row : rows)
                    values.push_back(play::ParseNumber<std::int64_t>(column.write(row)).value());
                columns[name] = Array({ n }, values.data());
            } else if (column.value == play::CsvValue::Number) {
                std::vector<double> values;
                for (const Row &row : rows)
                    values.push_back(NumberOf(column.write(row)));
                columns[name] = Array({ n }, values.data());
            } else {
                py::list values;
                for (const Row &row : rows)
                    values.append(column.write(row));
                columns[name] = py::module_::import("numpy").attr("array")(values, "U");
            }
        }
        return columns;
    }

    /// The rounds' columns of a run's --csv table (`Columns`).
    py::dict Rounds(const play::NumberedRun &run, const play::RunRecord &record)
    {
        std::vector<play::RoundRecord> rows;
        for (const play::RoundRow &row : record.rounds)
            rows.push_back({ run.number, run.seed, row, run.selection });
        return Columns<play::RoundRecord>(play::RunRoundsTable(), rows);
    }

    /// The measure columns of the tables over the grid's measures (`Columns`, one value each).
    py::dict MeasureColumns(const PatternMeasures &measures)
    {
        return Columns<PatternMeasures>(play::MeasureTable(), std::span(&measures, 1));
    }

    /// The measures of a grid of kinds (`MeasureColumns`).
    py::dict Measures(
        const py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast> &grid)
    {
        if (grid.ndim() != 2 || grid.shape(0) < 1 || grid.shape(1) < 1)
            throw py::value_error("grid: needs a two-dimensional array of kinds 0..4");
        const std::span<const std::uint8_t> kinds(
            grid.data(), static_cast<std::size_t>(grid.size()));
        for (const std::uint8_t kind : kinds)
            if (kind > KindCount)
                throw py::value_error("grid: " + std::to_string(kind) + " is not a kind 0..4");
        return MeasureColumns(MeasurePattern(kinds, static_cast<std::int32_t>(grid.shape(1)),
            static_cast<std::int32_t>(grid.shape(0))));
    }

    /// The PNG file of the map of a square grid of kinds, as korvane-batch's --map-png draws it.
    py::bytes MapPng(
        const py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast> &grid)
    {
        if (grid.ndim() != 2 || grid.shape(0) != grid.shape(1) || grid.shape(0) < 1
            || grid.shape(0) > MaxWorldSize)
            throw py::value_error("grid: needs a square array of kinds 0..4, 1 to "
                + std::to_string(MaxWorldSize) + " a side");
        const std::span<const std::uint8_t> kinds(
            grid.data(), static_cast<std::size_t>(grid.size()));
        for (const std::uint8_t kind : kinds)
            if (kind > KindCount)
                throw py::value_error("grid: " + std::to_string(kind) + " is not a kind 0..4");
        std::string png;
        {
            py::gil_scoped_release release;
            png = pixels::PngBytes(
                pixels::MapPixels(kinds, static_cast<std::int32_t>(grid.shape(0))));
        }
        return py::bytes(png);
    }

    /// (phase name, rounds played, stop rule) of each phase that ended.
    std::vector<std::tuple<std::string, std::int32_t, std::string>> Phases(
        const play::RunRecord &record)
    {
        std::vector<std::tuple<std::string, std::int32_t, std::string>> phases;
        for (const play::PhaseRecord &p : record.phases)
            phases.emplace_back(
                play::PhaseName(p.phase), p.rounds, play::StopReasonText(p.reasons));
        return phases;
    }

    /// The summary row's fields by column: the options as their Python values (a number's as a
    /// float), counts as ints, numbers and shares as floats, everything else as text, an empty
    /// field as None.
    /// everything else as text, an empty field as None.
    py::tuple SummaryValues(const play::SummaryRecord &record)
    {
        const auto &columns = play::SummaryTable(WorldColumns(true)).columns();
        py::tuple values(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (const OptionInfo *info = FindOption(columns[i].name)) {
                const OptionValue &value = record.run.selection[*info];
                values[i] = columns[i].value == play::CsvValue::Number
                    ? py::object(py::float_(std::get<double>(ModelValue(*info, value))))
                    : PythonValue(*info, value);
                continue;
            }
            const std::string text = columns[i].write(record);
            if (text.empty())
                values[i] = py::none();
            else if (columns[i].value == play::CsvValue::Count)
                values[i] = py::int_(std::stoll(text));
            else if (columns[i].value == play::CsvValue::Share
                || columns[i].value == play::CsvValue::Number)
                values[i] = py::float_(NumberOf(text));
            else
                values[i] = py::str(text);
        }
        return values;
    }

    /// A summary's text as korvane-batch writes it: (header line, the options beyond the
    /// window whose columns it records (`WorldColumns::Bits`), (line, fields as `SummaryValues`
    /// gives them) of each row in file order); ValueError naming the line for a header or a row
    /// that is not a summary's, or a last line cut short.
    std::tuple<std::string, std::uint32_t, std::vector<std::tuple<std::string, py::tuple>>>
    ReadSummary(std::string_view text)
    {
        const std::vector<play::TextLine> lines = play::WholeLines(text);
        if (play::WholeLength(text) != text.size())
            throw py::value_error("line " + std::to_string(lines.size() + 1)
                + " is cut short (it has no line break)");
        if (lines.empty())
            throw py::value_error("is empty: a summary has a header line");
        const auto columns = play::SummaryTable(WorldColumns(true)).ForHeader(lines.front().text);
        if (!columns)
            throw py::value_error("line 1 is not the header of a summary of korvane-batch: "
                + std::string(lines.front().text));
        std::vector<std::tuple<std::string, py::tuple>> rows;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto record = columns->Read(lines[i].text);
            if (!record)
                throw py::value_error("line " + std::to_string(i + 1)
                    + " is not a row of a summary of korvane-batch: " + std::string(lines[i].text));
            rows.emplace_back(std::string(lines[i].text), SummaryValues(*record));
        }
        std::uint32_t recordsWorld = 0;
        for (const auto &column : columns->columns())
            if (const OptionInfo *info = FindOption(column.name); info && !InWindow(*info))
                recordsWorld |= 1u << OptionIndex(*info);
        return { std::string(lines.front().text), recordsWorld, std::move(rows) };
    }

    /// (name, Frictionless type, whether it is never empty) of each column of the table that
    /// the header begins: a summary, a rounds table or a run's --csv table, as its descriptor
    /// types them. ValueError for a header of none of them.
    std::vector<std::tuple<std::string, std::string, bool>> TableFields(std::string_view header)
    {
        std::vector<std::tuple<std::string, std::string, bool>> fields;
        const auto add = [&](const auto &table) {
            for (const auto &column : table->columns())
                fields.emplace_back(
                    column.name, std::string(play::FieldType(column.value)), !column.canBeEmpty);
        };
        if (const auto summary = play::SummaryTable(WorldColumns(true), true).ForHeader(header))
            add(summary);
        else if (const auto rounds = play::RoundsTable(WorldColumns(true)).ForHeader(header))
            add(rounds);
        else if (const auto run = play::RunRoundsTable().ForHeader(header))
            add(run);
        else
            throw py::value_error("not the header of a summary, a rounds table or a --csv table: "
                + std::string(header));
        return fields;
    }

    /// Each option's values by keyword, as `read_values` read them.
    using Lists = std::map<std::string, ValueList>;

    /// The sweep of the lists alone, every option not in them at its default; ValueError for
    /// the first list, in korvane-batch's order, that holds a value twice.
    play::SweepChoices ListChoices(const Lists &lists)
    {
        play::SweepChoices sweep;
        for (const auto &list : lists)
            Option(list.first); // an unknown keyword first
        for (const OptionInfo &info : Options())
            if (const auto at = lists.find(std::string(info.keyword)); at != lists.end()) {
                CheckOnce(at->second);
                sweep.List(info) = at->second.values;
            }
        return sweep;
    }

    /// The sweep that the lists, seeds and design points give (see `ExpandRuns`).
    play::SweepChoices Choices(const Lists &lists, const std::vector<std::uint32_t> &seeds,
        const std::vector<OptionSelection> &points)
    {
        if (seeds.empty())
            throw py::value_error("seeds: no values given");
        play::SweepChoices sweep = ListChoices(lists);
        sweep.seeds = seeds;
        sweep.points = points;
        if (const auto problem = play::SweepProblem(sweep))
            throw py::value_error(std::string(problem->option->keyword) + ": " + problem->message);
        Checked("seeds", [&] { CheckSeedsOnce(sweep.seeds); });
        try {
            play::CheckRunCount(sweep);
        } catch (const play::TooManyRuns &e) {
            // Python's own words, which name no command line.
            throw py::value_error(std::to_string(e.runs()) + " runs: a sweep has at most "
                + std::to_string(play::MaxRuns));
        }
        return sweep;
    }

    /// The design points beside the lists, as `expand_runs` takes them: each point sets options
    /// by keyword (values as given, read here), the others take the lists' values, which must
    /// then be single ones; an option a point sets must not be `given`. ValueError in Python's
    /// words for korvane-batch's checks, naming the point (from 1).
    std::vector<OptionSelection> DesignPoints(const Lists &lists,
        const std::vector<std::string> &given,
        const std::vector<std::map<std::string, std::string>> &points)
    {
        std::vector<bool> sets(Options().size()), givenHere(Options().size());
        for (const auto &point : points)
            for (const auto &[keyword, text] : point)
                sets[OptionIndex(Option(keyword))] = true;
        for (const std::string &keyword : given)
            givenHere[OptionIndex(Option(keyword))] = true;
        OptionSelection base;
        try {
            base = play::DesignBase(ListChoices(lists));
            play::CheckDesignBeside(sets, givenHere);
        } catch (const play::DesignConflict &e) {
            // korvane-batch's words, with the design and the keyword for the file and the flag.
            const std::string keyword(e.option().keyword);
            if (e.kind() == play::DesignConflict::Kind::SeveralValues)
                throw py::value_error(keyword + ": takes one value with a design");
            throw py::value_error("design: sets " + keyword + ", which " + keyword
                + "= gives too: give it in one place");
        }
        std::vector<OptionSelection> selections;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::string name = "design: point " + std::to_string(i + 1);
            OptionSelection selection = base;
            for (const OptionInfo &info : Options()) {
                const std::string keyword(info.keyword);
                if (const auto at = points[i].find(keyword); at != points[i].end())
                    Checked(name + ": " + keyword, [&] { SetOption(selection, info, at->second); });
                else if (sets[OptionIndex(info)])
                    throw py::value_error(name + " has no value of " + keyword);
            }
            if (const auto again = std::find(selections.begin(), selections.end(), selection);
                again != selections.end())
                throw py::value_error(name + " is point "
                    + std::to_string(again - selections.begin() + 1) + " again");
            selections.push_back(std::move(selection));
        }
        return selections;
    }

    /// The runs of a sweep in korvane-batch's order, and the options beyond the window that its
    /// tables record (`WorldColumns::Bits`).
    /// `lists` holds some options' values by keyword (the rest at their defaults), `points` the
    /// design points.
    std::tuple<std::vector<play::NumberedRun>, std::uint32_t> ExpandRuns(const Lists &lists,
        const std::vector<std::uint32_t> &seeds, const std::vector<OptionSelection> &points)
    {
        const play::SweepChoices sweep = Choices(lists, seeds, points);
        return { play::ExpandRuns(sweep, 0), play::RecordsWorld(sweep).Bits() };
    }

    /// The columns a run's rows are written with, as the files of a sweep have them: the
    /// summary's header, the rounds table's (empty without one), and whether the table has
    /// each run's start.
    using FileColumns = std::tuple<std::string, std::string, bool>;

    /// A run's rows for files of those columns: (its rounds table lines, its summary line),
    /// each line with its break.
    std::tuple<std::string, std::string> Rows(
        const play::RunResult &result, const FileColumns &columns)
    {
        const auto &[summaryHeader, tableHeader, tableStarts] = columns;
        const auto summary = play::SummaryTable(WorldColumns(true), true).ForHeader(summaryHeader);
        if (!summary)
            throw py::value_error("columns: not a summary's header");
        std::string table;
        if (!tableHeader.empty()) {
            const auto rounds = play::RoundsTable(WorldColumns(true)).ForHeader(tableHeader);
            if (!rounds)
                throw py::value_error("columns: not a rounds table's header");
            table = play::RoundsTableRows(result, *rounds, tableStarts);
        }
        return { std::move(table), summary->Line(play::SummaryOf(result)) + "\n" };
    }

    /// The files of a sweep written from Python, as korvane-batch writes them.
    class Files
    {
    public:
        Files(const Lists &lists, const std::vector<std::uint32_t> &seeds,
            const std::vector<OptionSelection> &points, const std::string &summary,
            const std::string &roundsTable, const std::vector<std::string> &command)
        {
            request_.choices = Choices(lists, seeds, points);
            request_.summaryPath = summary;
            request_.roundsTablePath = roundsTable;
            request_.invocation.program = "korvane (Python) " KORVANE_VERSION;
            request_.invocation.command = command;
            request_.invocation.host = sweep::HostName();
            request_.invocation.start = sweep::UtcNow();
            try {
                files_ = std::make_unique<sweep::SweepFiles>(request_, 0);
                sweep::CheckOutputs(request_.outputs, files_->runs(), sweep::PlanFiles(request_));
                files_->Begin();
            } catch (const BadInput &e) {
                throw py::value_error(e.what()); // play::NotResumable among them
            }
        }

        std::vector<play::NumberedRun> Runs() const { return files_->runs(); }
        FileColumns ColumnsOf() const
        {
            const sweep::SummaryFile &summary = files_->summary();
            const auto *table = summary.tableColumns();
            return { summary.summaryColumns().Header(), table ? table->Header() : std::string(),
                files_->plan().tableStarts };
        }
        std::size_t Kept() const { return files_->plan().done.size(); }
        void Write(const std::string &tableRows, const std::string &summaryRow)
        {
            files_->Write(tableRows, summaryRow);
        }
        void Finish(int exitCode) { files_->Finish(exitCode); }
        /// In a process forked from this one: closes the files without a word, so that it never
        /// holds their locks.
        void CloseInChild()
        {
            if (files_)
                files_->CloseInChild();
        }
        /// Closes the files, which releases their locks.
        void Close() { files_.reset(); }

    private:
        sweep::SweepRequest request_; ///< the sweep, which its files look into
        std::unique_ptr<sweep::SweepFiles> files_;
    };

} // namespace
} // namespace korvane::python

PYBIND11_MODULE(_korvane, m)
{
    using namespace korvane;
    using namespace korvane::python;
    m.doc() = "The model and the run-playing library; use the korvane package, not this module.";
    m.attr("__version__") = KORVANE_VERSION;
    m.attr("BUILD") = BuildLine();
    m.attr("GRID_SIZE") = GridSize;
    m.attr("AGENT_COUNT") = AgentCount;
    m.attr("MAX_RUNS") = play::MaxRuns;
    m.attr("MAX_JOBS") = play::MaxJobs;
    m.attr("SEED_LIMIT") = SeedLimit;
    m.attr("LONGEST_LINE") = play::LongestLine;
    m.attr("MAX_CHECKPOINT_BYTES") = play::MaxRunCheckpointBytes;

    BindOptions(m);

    py::class_<play::NumberedRun>(m, "NumberedRun",
        "One run of a sweep: its number, its options (a Selection) and its seed; pickled as its "
        "options' texts.")
        .def_readonly("number", &play::NumberedRun::number)
        .def_readonly("seed", &play::NumberedRun::seed)
        .def_readonly("selection", &play::NumberedRun::selection)
        .def_property_readonly("options", &RunValues)
        .def(py::pickle(
            [](const play::NumberedRun &run) {
                return py::make_tuple(run.number, py::cast(run.selection), run.seed);
            },
            [](const py::tuple &state) {
                return play::NumberedRun { state[0].cast<std::int64_t>(),
                    state[1].cast<OptionSelection>(), state[2].cast<std::uint32_t>() };
            }));

    py::class_<StopFlag>(m, "StopFlag", "Set from any thread to stop the runs that were given it.")
        .def(py::init<>())
        .def("set", &StopFlag::Set, "Asks the runs to stop, within the step in progress.")
        .def_property_readonly("is_set", &StopFlag::IsSet);

    py::class_<Played>(m, "Played", "What one run produced.")
        .def_property_readonly("number", [](const Played &p) { return p.result.run.number; })
        .def_property_readonly("seed", [](const Played &p) { return p.result.run.seed; })
        .def_property_readonly("options", [](const Played &p) { return RunValues(p.result.run); })
        .def_property_readonly("ok", [](const Played &p) { return p.result.ok; })
        .def_property_readonly("error", [](const Played &p) { return p.result.error; })
        .def_property_readonly("stopped", [](const Played &p) { return p.result.stopped; })
        .def_property_readonly("log", [](const Played &p) { return p.log; })
        .def_property_readonly(
            "rounds", [](const Played &p) { return Rounds(p.result.run, p.result.record); })
        .def_property_readonly("phases", [](const Played &p) { return Phases(p.result.record); })
        .def_property_readonly("totals",
            [](const Played &p) {
                return Array({ py::ssize_t { KindCount } }, p.result.totals.data() + 1);
            })
        .def_property_readonly("grid",
            [](const Played &p) {
                if (p.result.grid.empty())
                    return Array<std::uint8_t>({ 0, 0 }, nullptr);
                const py::ssize_t side = Side(p.result.run);
                return Array({ side, side }, p.result.grid.data());
            })
        .def_property_readonly(
            "grid_hash", [](const Played &p) { return play::HexHash(p.result.gridHash); })
        .def(
            "summary_row",
            [](const Played &p, std::uint32_t recordsWorld) {
                return play::SummaryRow(p.result, WorldColumns::FromBits(recordsWorld));
            },
            py::arg("records_world") = 0,
            "The summary line, with the world's columns if the sweep records them.")
        .def(
            "rounds_table_rows",
            [](const Played &p, std::uint32_t recordsWorld) {
                return play::RoundsTableRows(
                    p.result, play::RoundsTable(WorldColumns::FromBits(recordsWorld)));
            },
            py::arg("records_world") = 0,
            "The run's lines of the rounds table (its start, then a line per round), each with "
            "its line break, with the world's columns if the sweep records them.")
        .def(
            "rows",
            [](const Played &p, const FileColumns &columns) { return Rows(p.result, columns); },
            py::arg("columns"),
            "(rounds table lines, summary line) for files of the columns (Files.columns).")
        .def_property_readonly("summary_values",
            [](const Played &p) { return SummaryValues(play::SummaryOf(p.result)); })
        .def_property_readonly(
            "measures", [](const Played &p) { return MeasureColumns(p.result.measures); });

    py::class_<Files>(m, "Files",
        "The files of a sweep (summary, rounds table, descriptor), opened, locked and resumed as "
        "korvane-batch does; ValueError with korvane-batch's text for another sweep's files.")
        .def(py::init<const Lists &, const std::vector<std::uint32_t> &,
                 const std::vector<OptionSelection> &, const std::string &, const std::string &,
                 const std::vector<std::string> &>(),
            py::arg("lists"), py::arg("seeds"), py::arg("points"), py::arg("summary"),
            py::arg("rounds_table"), py::arg("command"))
        .def("runs", &Files::Runs, "The runs still to play, as NumberedRun.")
        .def_property_readonly("columns", &Files::ColumnsOf,
            "(summary header, rounds table header or '', table has starts): what rows are "
            "written with.")
        .def_property_readonly("kept", &Files::Kept, "Runs recorded and kept.")
        .def("write", &Files::Write, py::arg("table_rows"), py::arg("summary_row"),
            "Appends one run's rows, table then summary.")
        .def("finish", &Files::Finish, py::arg("exit_code"),
            "Writes the descriptor with the sweep's end.")
        .def("close", &Files::Close, "Closes the files, releasing their locks.")
        .def("close_in_child", &Files::CloseInChild,
            "In a process forked from the one that opened them: closes the files, leaving their "
            "locks with the parent.");
    m.def(
        "verify",
        [](const std::string &summary, const std::string &roundsTable,
            std::optional<std::uint64_t> sample, std::uint32_t seed, const std::string &start,
            std::int32_t jobs, const StopFlag *stop) {
            sweep::VerifyRequest request;
            request.summaryPath = summary;
            request.roundsTablePath = roundsTable;
            request.sample = sample;
            request.sampleSeed = seed;
            request.startPath = start;
            request.jobs = jobs;
            request.stop = stop ? &stop->flag() : nullptr;
            std::vector<std::tuple<std::int64_t, std::string>> mismatches;
            sweep::VerifyReport report;
            {
                const py::gil_scoped_release release;
                report = sweep::Verify(request, [&](const sweep::Mismatch &found) {
                    mismatches.emplace_back(found.run, found.what);
                });
            }
            return std::make_tuple(report.recorded, report.checked, mismatches, report.stopped);
        },
        py::arg("summary"), py::arg("rounds_table"), py::arg("sample"), py::arg("seed"),
        py::arg("start"), py::arg("jobs"), py::arg("stop") = nullptr,
        "(runs recorded, runs checked, [(run, what differs)], stopped) of the summary's runs "
        "played "
        "again, as korvane-batch --verify plays them; ValueError for a file that is not one.");
    m.def(
        "write_output",
        [](const std::string &path, const std::string &text, const std::string &option) {
            // Claimed and written as korvane-batch writes an output.
            sweep::OutputFile file(path, sweep::OutputRole { option, path });
            file.stream() << text;
            file.Commit();
        },
        py::arg("path"), py::arg("text"), py::arg("option"),
        "Writes the text as the whole file, as korvane-batch writes an output: complete or not "
        "at all, never over a file that holds recorded runs (ValueError) or that another "
        "command holds (RuntimeError, as for a write that fails).");

    py::class_<StartGrid>(m, "Start", "A chosen start, as read_start reads it.")
        .def_property_readonly("size", [](const StartGrid &s) { return s.file.grid->size; })
        .def_property_readonly(
            "agents", [](const StartGrid &s) { return s.file.grid->Population(); })
        .def_property_readonly(
            "grid_hash", [](const StartGrid &s) { return play::HexHash(s.file.hash); });
    m.def("read_start", &ReadStart, py::arg("text"),
        "The start that the text of a grid file holds; ValueError naming the line and the column "
        "of its first fault.");

    m.def(
        "play",
        [](const play::NumberedRun &planned, const StopFlag *stop, const StartGrid *start) {
            const play::NumberedRun run = RunOf(planned, start);
            py::gil_scoped_release release;
            return Play(run, stop);
        },
        py::arg("run"), py::arg("stop") = nullptr, py::arg("start") = nullptr,
        "Plays one run (a NumberedRun), with an optional StopFlag and an optional Start.");

    py::class_<Model>(m, "Model", "A run stepped piece by piece; use korvane.Model.")
        .def(py::init([](const play::NumberedRun &run, const StartGrid *start) {
            return std::make_unique<Model>(RunOf(run, start));
        }),
            py::arg("run"), py::arg("start") = nullptr)
        .def(
            "copy",
            [](const Model &model) {
                const ModelCall call(model, "copy()");
                return model.Copy();
            },
            "A model that goes on exactly as this one would.")
        .def(
            "checkpoint",
            [](const Model &model) {
                const ModelCall call(model, "save()");
                return model.Checkpoint();
            },
            "The model's whole state as the text of a run checkpoint.")
        .def_static("load", &Model::Load, py::arg("text"), py::arg("name"),
            "The model that the text of a run checkpoint holds, going on exactly as the saved "
            "one would; ValueError naming the file (name) and the line otherwise.")
        .def(
            "step",
            [](Model &model) {
                const ModelCall call(model, "step()");
                return model.Step();
            },
            "One agent's step; False if the run had ended.")
        .def(
            "play_round",
            [](Model &model) {
                const ModelCall call(model, "play_round()");
                return model.Released([](play::RunPlayer &p) { return p.PlayRound(); });
            },
            "The rest of the round, or the next round; False if the run had ended.")
        .def(
            "play",
            [](Model &model) {
                const ModelCall call(model, "play()");
                model.Released([](play::RunPlayer &p) { return p.Play(); });
                return model.Result();
            },
            "Plays to the end; what the run produced.")
        .def_property_readonly("result",
            [](const Model &model) {
                const ModelCall call(model, "result");
                return model.Result();
            })
        .def_property_readonly("done",
            [](const Model &model) {
                const ModelCall call(model, "done");
                return model.player().Done();
            })
        .def_property_readonly("seed",
            [](const Model &model) {
                const ModelCall call(model, "seed");
                return model.player().Result().run.seed;
            })
        .def_property_readonly("options",
            [](const Model &model) {
                const ModelCall call(model, "options");
                return RunValues(model.player().Result().run);
            })
        .def_property_readonly("option_texts",
            [](const Model &model) {
                const ModelCall call(model, "option_texts");
                return TextsOf(model.player().Result().run.selection);
            })
        .def_property_readonly("phase",
            [](const Model &model) -> std::string {
                const ModelCall call(model, "phase");
                if (const RunStepper *stepper = model.player().stepper())
                    return std::string(play::PhaseName(stepper->state().Phase));
                return model.player().options().PlayMode == PlayMode::Change ? "change" : "move";
            })
        .def_property_readonly("round",
            [](const Model &model) {
                const ModelCall call(model, "round");
                const RunStepper *stepper = model.player().stepper();
                return stepper ? stepper->state().RoundNo : 0;
            })
        .def_property_readonly("step_no",
            [](const Model &model) {
                const ModelCall call(model, "step_no");
                // Steps played in the round in progress, or in the last one.
                const RunStepper *stepper = model.player().stepper();
                if (!stepper)
                    return 0;
                return stepper->state().StepNo - (stepper->BetweenRounds() ? 0 : 1);
            })
        .def_property_readonly("log",
            [](const Model &model) {
                const ModelCall call(model, "log");
                return model.log();
            })
        .def_property_readonly("rounds",
            [](const Model &model) {
                const ModelCall call(model, "rounds");
                return Rounds(model.player().run(), model.player().record());
            })
        .def_property_readonly("phases",
            [](const Model &model) {
                const ModelCall call(model, "phases");
                return Phases(model.player().record());
            })
        .def_property_readonly("grid",
            [](const Model &model) {
                const ModelCall call(model, "grid");
                const py::ssize_t side = model.player().options().Shape.Size;
                if (const World *world = model.player().world())
                    return Array({ side, side }, KindsByRow(*world).data());
                return Array({ side, side },
                    std::vector<std::uint8_t>(static_cast<std::size_t>(side * side)).data());
            })
        .def_property_readonly("agents",
            [](const Model &model) {
                const ModelCall call(model, "agents");
                // Columns x, y, kind of agents 1..population; none before the first step.
                const World *world = model.player().world();
                const std::int32_t count = world ? world->Shape.Population : 0;
                std::vector<std::int32_t> table;
                for (std::int32_t i = 1; i <= count; ++i) {
                    const Agent &a = AgentAt(*world, i);
                    table.insert(table.end(), { a.x, a.y, a.kind });
                }
                return Array({ py::ssize_t { count }, 3 }, table.data());
            })
        .def_property_readonly("totals",
            [](const Model &model) {
                const ModelCall call(model, "totals");
                std::array<std::int32_t, KindCount + 1> totals {};
                if (const World *world = model.player().world())
                    totals = world->KindTotals;
                return Array({ py::ssize_t { KindCount } }, totals.data() + 1);
            })
        .def_property_readonly("measures", [](const Model &model) {
            const ModelCall call(model, "measures");
            const auto side = static_cast<std::int32_t>(model.player().options().Shape.Size);
            if (const World *world = model.player().world())
                return MeasureColumns(MeasurePattern(*world));
            return MeasureColumns(
                MeasurePattern(std::vector<std::uint8_t>(
                                   static_cast<std::size_t>(side) * static_cast<std::size_t>(side)),
                    side, side));
        });
    m.def(
        "repeat_command",
        [](const std::map<std::string, std::string> &texts, std::uint32_t seed) {
            return RepeatCommand(SelectionOf(texts), seed);
        },
        py::arg("options"), py::arg("seed"),
        "The korvane-batch command line that plays the run of these option texts and this seed "
        "again, as the window and the page give it; ValueError as for a run's options.");
    m.def(
        "not_a_seed",
        [](const std::string &name, const std::string &given) {
            return name + ": " + NotASeed(given);
        },
        "The message for something that is not a seed.");
    m.def(
        "not_a_job_count",
        [](const std::string &given) { return "jobs: " + play::NotAJobCount(given); },
        "The message for a number of parallel runs out of range.");
    m.def("design_points", &DesignPoints, py::arg("lists"), py::arg("given"), py::arg("points"),
        "The Selections of design points (each a mapping of keywords to texts) beside the lists "
        "(ValueLists by keyword), checked as korvane-batch checks a design file beside its "
        "options.");
    m.def("expand_runs", &ExpandRuns, py::arg("lists"), py::arg("seeds"),
        py::arg("points") = std::vector<OptionSelection> {},
        "([NumberedRun], the options beyond the window its tables record, as bits) of a sweep, "
        "numbered as korvane-batch does: every "
        "combination of the lists (ValueLists by keyword), or every design point (Selections), "
        "with every seed.");
    m.def(
        "summary_columns",
        [] {
            std::vector<std::string> names;
            for (const auto &column : play::SummaryTable(WorldColumns(true)).columns())
                names.push_back(column.name);
            return names;
        },
        "The summary's columns with the world's, in order.");
    m.def("read_summary", &ReadSummary, py::arg("text"),
        "(header, records world, [(line, fields)]) of a summary's text, rows in file order; "
        "ValueError naming the line that is not a summary's.");
    m.def("table_fields", &TableFields, py::arg("header"),
        "(name, type, required) of each column of a summary, a rounds table or a --csv table "
        "whose first line this is, as its descriptor types them.");
    m.def(
        "descriptor_path", [](const std::string &table) { return sweep::DescriptorPath(table); },
        py::arg("table"), "The descriptor beside a table: NAME.json for NAME.csv.");
    m.def(
        "summary_header",
        [](std::uint32_t recordsWorld) {
            return play::SummaryHeader(WorldColumns::FromBits(recordsWorld));
        },
        py::arg("records_world") = 0,
        "The summary's first line, with the world's columns if the sweep records them.");
    m.def(
        "rounds_table_header",
        [](std::uint32_t recordsWorld) {
            return play::RoundsTableHeader(WorldColumns::FromBits(recordsWorld));
        },
        py::arg("records_world") = 0,
        "The rounds table's first line, with the world's columns if the sweep records them.");
    m.def(
        "round_columns",
        [] {
            std::vector<std::tuple<std::string, std::string>> columns;
            for (const auto &column : play::RunRoundsTable().columns())
                columns.emplace_back(column.name,
                    column.value == play::CsvValue::Count        ? "count"
                        : column.value == play::CsvValue::Share  ? "share"
                        : column.value == play::CsvValue::Number ? "number"
                                                                 : "text");
            return columns;
        },
        "(name, count, number, share or text) of each column of a run's --csv table.");
    m.def("measures", &Measures, py::arg("grid"),
        "The measures of a grid of kinds (rows, columns) on a torus: {column: one-value array} of "
        "the tables' measure columns.");
    m.def("map_png", &MapPng, py::arg("grid"),
        "The PNG file of the map of a square grid of kinds (rows y, columns x), as korvane-batch's "
        "--map-png draws a world's: 8 pixels a cell up to 55 cells a side, smaller cells above.");
    m.def(
        "kind_colors",
        [] {
            std::vector<std::string> colors;
            for (std::size_t kind = 0; kind <= KindCount; ++kind) {
                const draw::Rgb rgb = draw::KindRgb[kind];
                char text[8];
                std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
                colors.emplace_back(text);
            }
            return colors;
        },
        "The map's colours of empty (0) and of the kinds 1..4, as \"#rrggbb\".");
    m.def("clock_seed", &ClockSeed, "A seed drawn from the clock, as korvane-batch draws one.");
}
