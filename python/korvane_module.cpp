// korvane._korvane: the extension module under the korvane package, a thin layer over the model
// and the run-playing library. It hands out the option table and the texts of bad values as the
// model makes them, numbers a sweep's runs as korvane-batch does (`expand_runs`), and plays one
// run with the GIL released as every program plays it (`play`); the result gives what the run
// left behind as Python objects, and its summary row as korvane-batch writes it.
//
// A run's options cross as a dict of texts by keyword, as korvane-batch reads them: "d", "0.25",
// "110", "40,30,20,10"; a keyword left out takes its default.
//
// Stopping: each run may be given a `StopFlag`, which any thread can set. The run asks it before
// every agent step and after every round, so a set flag ends the run within the step in progress.
// The result then says that the run was stopped, and holds the rounds played until then.

#include "model/measures.hpp"
#include "options/options.hpp"
#include "play/play_run.hpp"
#include "play/run_plan.hpp"
#include "play/run_tables.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace py = pybind11;

namespace korvane::python {
namespace {

    using Texts = std::map<std::string, std::string>;

    /// Set from any thread to ask the runs that were given it to stop.
    class StopFlag
    {
    public:
        void Set() { set_.store(true, std::memory_order_relaxed); }
        bool IsSet() const { return set_.load(std::memory_order_relaxed); }

    private:
        std::atomic<bool> set_ { false };
    };

    /// Keeps the log lines as the run writes them, and asks the stop flag.
    class Watch : public play::RunObserver
    {
    public:
        explicit Watch(const StopFlag *stop)
            : stop_(stop)
        {
        }
        void AppendLog(std::string_view line) override { log.emplace_back(line); }
        bool GoOn() override { return !(stop_ && stop_->IsSet()); }

        std::vector<std::string> log;

    private:
        const StopFlag *stop_;
    };

    /// What one call of `Play` produced.
    struct Played
    {
        play::RunResult result;
        std::vector<std::string> log;
    };

    /// The option of the keyword; ValueError if there is none.
    const OptionInfo &Option(const std::string &keyword)
    {
        const OptionInfo *info = FindOption(keyword);
        if (!info)
            throw py::value_error("no option " + keyword);
        return *info;
    }

    /// Runs `make`; a `BadInput` comes out as ValueError with `name: ` in front.
    template <class Make> auto Checked(const std::string &name, Make &&make)
    {
        try {
            return make();
        } catch (const BadInput &e) {
            throw py::value_error(name + ": " + e.what());
        }
    }

    /// The selection the texts give; ValueError ("keyword: why") for a text no option accepts
    /// and for a world without an empty cell.
    OptionSelection ToSelection(const Texts &texts)
    {
        OptionSelection selection;
        for (const auto &[keyword, text] : texts) {
            const OptionInfo &info = Option(keyword);
            Checked(keyword, [&] { SetOption(selection, info, text); });
        }
        Checked("agents", [&] { CheckShape(selection.shape); });
        return selection;
    }

    /// Every option's text for the selection.
    Texts ToTexts(const OptionSelection &selection)
    {
        Texts texts;
        for (const OptionInfo &info : Options())
            texts[std::string(info.keyword)] = OptionText(selection, info);
        return texts;
    }

    /// Plays one run; called with the GIL released.
    Played Play(std::int64_t number, const OptionSelection &selection, std::uint32_t seed,
        const StopFlag *stop)
    {
        Watch watch(stop);
        Played played;
        played.result = play::PlayRun({ number, selection, seed }, EvaluationPath::Fast, watch);
        played.log = std::move(watch.log);
        return played;
    }

    template <typename T> py::array_t<T> Array(std::vector<py::ssize_t> shape, const T *data)
    {
        py::array_t<T> array(shape);
        std::copy(data, data + array.size(), array.mutable_data());
        return array;
    }

    /// The measures' counts in one row: clusters_1..4, largest_1..4, unlike_pairs, then the
    /// alike and the occupied neighbours of kinds 1..4 (the shares' numerators and denominators).
    void AppendMeasures(std::vector<std::int64_t> &row, const PatternMeasures &m)
    {
        row.insert(row.end(), m.clusters.begin(), m.clusters.end());
        row.insert(row.end(), m.largest.begin(), m.largest.end());
        row.push_back(m.unlikePairs);
        row.insert(row.end(), m.likeNeighbours.begin(), m.likeNeighbours.end());
        row.insert(row.end(), m.occupiedNeighbours.begin(), m.occupiedNeighbours.end());
    }
    constexpr py::ssize_t MeasureCounts = 4 * KindCount + 1;

    /// (phase names, int64 array with one row per round: round, changes, kind1..kind4, then the
    /// measures as `AppendMeasures` lays them out).
    std::tuple<std::vector<std::string>, py::array_t<std::int64_t>> Rounds(const Played &played)
    {
        const auto &rows = played.result.record.rounds;
        std::vector<std::string> phases;
        std::vector<std::int64_t> table;
        for (const play::RoundRow &row : rows) {
            phases.emplace_back(play::PhaseName(row.phase));
            table.insert(table.end(), { row.round, row.changes });
            table.insert(table.end(), row.totals.begin() + 1, row.totals.end());
            AppendMeasures(table, row.measures);
        }
        constexpr py::ssize_t columns = 2 + KindCount + MeasureCounts;
        return { phases, Array({ static_cast<py::ssize_t>(rows.size()), columns }, table.data()) };
    }

    /// The measures of a grid of kinds, laid out as `AppendMeasures` does.
    py::array_t<std::int64_t> Measures(
        const py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast> &grid)
    {
        if (grid.ndim() != 2 || grid.shape(0) < 1 || grid.shape(1) < 1)
            throw py::value_error("grid: needs a two-dimensional array of kinds 0..4");
        const std::span<const std::uint8_t> kinds(
            grid.data(), static_cast<std::size_t>(grid.size()));
        for (const std::uint8_t kind : kinds)
            if (kind > KindCount)
                throw py::value_error("grid: " + std::to_string(kind) + " is not a kind 0..4");
        std::vector<std::int64_t> counts;
        AppendMeasures(counts,
            MeasurePattern(kinds, static_cast<std::int32_t>(grid.shape(1)),
                static_cast<std::int32_t>(grid.shape(0))));
        return Array({ MeasureCounts }, counts.data());
    }

    /// (phase name, rounds played, stop rule) of each phase that ended.
    std::vector<std::tuple<std::string, std::int32_t, std::string>> Phases(const Played &played)
    {
        std::vector<std::tuple<std::string, std::int32_t, std::string>> phases;
        for (const play::PhaseRecord &p : played.result.record.phases)
            phases.emplace_back(
                play::PhaseName(p.phase), p.rounds, play::StopReasonText(p.reasons));
        return phases;
    }

    /// The summary row's fields by column: numbers as ints, everything else as text, an empty
    /// field as None.
    py::tuple SummaryValues(const play::SummaryRecord &record)
    {
        const auto &columns = play::SummaryTable(true).columns();
        py::tuple values(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string text = columns[i].write(record);
            if (text.empty())
                values[i] = py::none();
            else if (columns[i].value == play::CsvValue::Count)
                values[i] = py::int_(std::stoll(text));
            else if (columns[i].value == play::CsvValue::Share)
                values[i] = py::float_(std::stod(text));
            else
                values[i] = py::str(text);
        }
        return values;
    }

    /// A summary's text as korvane-batch writes it: (header line, whether it records the
    /// world, (line, fields as `SummaryValues` gives them) of each row in file order); ValueError
    /// naming the line for a header or a row that is not a summary's, or a last line cut short.
    std::tuple<std::string, bool, std::vector<std::tuple<std::string, py::tuple>>> ReadSummary(
        std::string_view text)
    {
        const std::vector<play::TextLine> lines = play::WholeLines(text);
        if (play::WholeLength(text) != text.size())
            throw py::value_error("line " + std::to_string(lines.size() + 1)
                + " is cut short (it has no line break)");
        if (lines.empty())
            throw py::value_error("is empty: a summary has a header line");
        const auto columns = play::SummaryTable(true).ForHeader(lines.front().text);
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
        const auto &kept = columns->columns();
        const bool recordsWorld = std::any_of(kept.begin(), kept.end(),
            [](const auto &column) { return FindWorldOption(column.name) != nullptr; });
        return { std::string(lines.front().text), recordsWorld, std::move(rows) };
    }

    py::list OptionTable()
    {
        py::list table;
        for (const OptionGroupInfo &info : OptionGroups())
            table.append(py::make_tuple(std::string(info.keyword), std::string(info.caption),
                std::vector<std::string>(info.items.begin(), info.items.end()), info.initialIndex,
                std::string(info.help)));
        return table;
    }

    /// The runs of a sweep in korvane-batch's order, (number, option texts, seed), and whether
    /// its tables record the world. `lists` holds each option's values by keyword (every option
    /// a list of one or more), `points` the design points' texts.
    std::tuple<std::vector<std::tuple<std::int64_t, Texts, std::uint32_t>>, bool> ExpandRuns(
        const std::map<std::string, std::vector<std::string>> &lists,
        const std::vector<std::uint32_t> &seeds, const std::vector<Texts> &points)
    {
        if (seeds.empty())
            throw py::value_error("seeds: no values given");
        play::SweepChoices sweep;
        sweep.seeds = seeds;
        for (const Texts &point : points)
            sweep.points.push_back(ToSelection(point));
        for (const OptionInfo &info : OptionGroups())
            play::SetChoices(sweep, info, { OptionText(OptionSelection {}, info) });
        for (const auto &[keyword, values] : lists) {
            const OptionInfo &info = Option(keyword);
            if (values.empty())
                throw py::value_error(keyword + ": no values given");
            std::vector<std::string> texts;
            for (const std::string &value : values) {
                std::string text = Checked(keyword, [&] {
                    OptionSelection one;
                    SetOption(one, info, value);
                    return OptionText(one, info);
                });
                if (std::find(texts.begin(), texts.end(), text) != texts.end())
                    throw py::value_error(keyword + ": " + Quoted(value) + " is given twice");
                texts.push_back(std::move(text));
            }
            play::SetChoices(sweep, info, texts);
        }
        Checked("agents", [&] { play::CheckShapes(sweep); });
        std::vector<std::tuple<std::int64_t, Texts, std::uint32_t>> runs;
        for (const play::RunSpec &run : play::ExpandRuns(sweep, 0))
            runs.emplace_back(run.number, ToTexts(run.selection), run.seed);
        return { runs, play::RecordsWorld(sweep) };
    }

} // namespace
} // namespace korvane::python

PYBIND11_MODULE(_korvane, m)
{
    using namespace korvane;
    using namespace korvane::python;
    m.doc() = "The model and the run-playing library; use the korvane package, not this module.";
    m.attr("__version__") = KORVANE_VERSION;
    m.attr("GRID_SIZE") = GridSize;
    m.attr("AGENT_COUNT") = AgentCount;
    m.attr("MAX_RUNS") = play::MaxRuns;
    m.attr("MAX_JOBS") = play::MaxJobs;
    m.attr("SEED_LIMIT") = SeedLimit;

    py::class_<StopFlag>(m, "StopFlag", "Set from any thread to stop the runs that were given it.")
        .def(py::init<>())
        .def("set", &StopFlag::Set, "Asks the runs to stop, within the step in progress.")
        .def_property_readonly("is_set", &StopFlag::IsSet);

    py::class_<Played>(m, "Played", "What one run produced.")
        .def_property_readonly("number", [](const Played &p) { return p.result.run.number; })
        .def_property_readonly("seed", [](const Played &p) { return p.result.run.seed; })
        .def_property_readonly(
            "options", [](const Played &p) { return ToTexts(p.result.run.selection); })
        .def_property_readonly("ok", [](const Played &p) { return p.result.ok; })
        .def_property_readonly("error", [](const Played &p) { return p.result.error; })
        .def_property_readonly("stopped", [](const Played &p) { return p.result.stopped; })
        .def_property_readonly("log", [](const Played &p) { return p.log; })
        .def_property_readonly("rounds", &Rounds)
        .def_property_readonly("phases", &Phases)
        .def_property_readonly("totals",
            [](const Played &p) {
                return Array({ py::ssize_t { KindCount } }, p.result.totals.data() + 1);
            })
        .def_property_readonly("grid",
            [](const Played &p) {
                if (p.result.grid.empty())
                    return Array<std::uint8_t>({ 0, 0 }, nullptr);
                const py::ssize_t side = p.result.run.selection.shape.Size;
                return Array({ side, side }, p.result.grid.data());
            })
        .def_property_readonly(
            "grid_hash", [](const Played &p) { return play::HexHash(p.result.gridHash); })
        .def(
            "summary_row",
            [](const Played &p, bool recordsWorld) {
                return play::SummaryRow(p.result, recordsWorld);
            },
            py::arg("records_world") = false,
            "The summary line, with the world's columns if the sweep records them.")
        .def_property_readonly("summary_values",
            [](const Played &p) { return SummaryValues(play::SummaryOf(p.result)); })
        .def_property_readonly("measures", [](const Played &p) {
            std::vector<std::int64_t> counts;
            AppendMeasures(counts, p.result.measures);
            return Array({ MeasureCounts }, counts.data());
        });

    m.def(
        "play",
        [](std::int64_t number, const Texts &options, std::uint32_t seed, const StopFlag *stop) {
            const OptionSelection selection = ToSelection(options);
            py::gil_scoped_release release;
            return Play(number, selection, seed, stop);
        },
        py::arg("number"), py::arg("options"), py::arg("seed"), py::arg("stop") = nullptr,
        "Plays one run: run number, the options' texts by keyword, the seed, an optional "
        "StopFlag.");
    m.def(
        "option_text",
        [](const std::string &keyword, const std::string &text) {
            const OptionInfo &info = Option(keyword);
            OptionSelection selection;
            Checked(keyword, [&] { SetOption(selection, info, text); });
            return OptionText(selection, info);
        },
        "The option's text of a value as the tables write it (\"0.5\", \"0.25\", \"110\"); "
        "ValueError naming the option if it accepts no such value.");
    m.def(
        "world_options",
        [] {
            const OptionSelection defaults;
            std::vector<std::tuple<std::string, std::string, std::string>> options;
            for (const WorldOptionInfo &info : WorldOptions())
                options.emplace_back(
                    std::string(info.keyword), std::string(info.help), OptionText(defaults, info));
            return options;
        },
        "(keyword, help, default text) of the options of the world: size, agents, shares.");
    m.def("option_table", &OptionTable,
        "(keyword, caption, item captions, initial index, help) of each option, in the order of a "
        "selection.");
    m.def(
        "command_order",
        [] {
            std::vector<std::string> keywords;
            for (const OptionInfo *info : CommandOrder())
                keywords.emplace_back(info->keyword);
            return keywords;
        },
        "The options' keywords in the order a command line names them.");
    m.def(
        "value_kinds",
        [] {
            std::map<std::string, std::string> kinds;
            for (const OptionInfo &info : Options())
                kinds[std::string(info.keyword)] = info.kind == ValueKind::Captions ? "captions"
                    : info.kind == ValueKind::Number                                ? "number"
                    : info.kind == ValueKind::WholeNumber                           ? "whole"
                                                                                    : "shares";
            return kinds;
        },
        "The kind of each option's values by keyword: captions, number, whole or shares.");
    m.def(
        "refusal",
        [](const std::string &keyword, const std::string &given) {
            OptionSelection selection;
            const auto problem = TrySetOption(selection, Option(keyword), given);
            return problem ? std::optional<std::string>(keyword + ": " + *problem) : std::nullopt;
        },
        "The message for a text that the option does not take (\"rounds: ...\"), or None.");
    m.def(
        "not_one_of",
        [](const std::string &keyword, const std::string &given) {
            return keyword + ": " + NotOneOf(Option(keyword).group, given);
        },
        "The message for a value that the option does not have.");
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
    m.def("expand_runs", &ExpandRuns, py::arg("lists"), py::arg("seeds"),
        py::arg("points") = std::vector<Texts> {},
        "([(number, option texts, seed)], records world) of a sweep, numbered as korvane-batch "
        "does: every combination of the lists, or every design point, with every seed.");
    m.def(
        "summary_columns",
        [] {
            std::vector<std::string> names;
            for (const auto &column : play::SummaryTable(true).columns())
                names.push_back(column.name);
            return names;
        },
        "The summary's columns with the world's, in order.");
    m.def("read_summary", &ReadSummary, py::arg("text"),
        "(header, records world, [(line, fields)]) of a summary's text, rows in file order; "
        "ValueError naming the line that is not a summary's.");
    m.def("summary_header", &play::SummaryHeader, py::arg("records_world") = false,
        "The summary's first line, with the world's columns if the sweep records them.");
    m.def(
        "round_columns",
        [] {
            std::vector<std::tuple<std::string, std::string>> columns;
            for (const auto &column : play::RunRoundsTable().columns())
                columns.emplace_back(column.name,
                    column.value == play::CsvValue::Count       ? "count"
                        : column.value == play::CsvValue::Share ? "share"
                                                                : "text");
            return columns;
        },
        "(name, count, share or text) of each column of a run's --csv table.");
    m.def("measures", &Measures, py::arg("grid"),
        "The measures' counts of a grid of kinds (rows, columns) on a torus: clusters_1..4, "
        "largest_1..4, unlike_pairs, alike neighbours 1..4, occupied neighbours 1..4.");
    m.def("clock_seed", &ClockSeed, "A seed drawn from the clock, as korvane-batch draws one.");
}
