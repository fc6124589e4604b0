// korvane._korvane: the extension module under the korvane package, a thin layer over the model and
// the batch runner's records. The package's Python code checks the options and owns the threads;
// `expand_runs` numbers a sweep's runs as korvane-batch does, `play` carries out one run with the
// GIL released and records it as korvane-batch does, and the result hands out what the run left
// behind as Python objects.
//
// Stopping: each run may be given a `StopFlag`, which any thread can set. The run asks it before
// every agent step and after every round (`RunSetup::goOn`), so a set flag ends the run within the
// step in progress. The result then says that the run was stopped, and holds the rounds played
// until then.

#include "batch/batch_options.hpp"
#include "batch/play_run.hpp"
#include "batch/run_record.hpp"
#include "batch/summary_file.hpp"
#include "batch/sweep_plan.hpp"
#include "model/run_controller.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace py = pybind11;

namespace korvane::python {
namespace {

    using Selection = std::array<std::int32_t, OptionGroupCount>;

    /// Set from any thread to ask the runs that were given it to stop.
    class StopFlag
    {
    public:
        void Set() { set_.store(true, std::memory_order_relaxed); }
        bool IsSet() const { return set_.load(std::memory_order_relaxed); }

    private:
        std::atomic<bool> set_ { false };
    };

    /// The one place where a run asks whether to go on.
    bool GoOn(const StopFlag *flag) { return !(flag && flag->IsSet()); }

    /// Keeps the log lines as the run writes them.
    class LogDisplay : public NullDisplay
    {
    public:
        void AppendLog(std::string_view line) override { log.emplace_back(line); }

        std::vector<std::string> log;
    };

    /// What one call of `Play` produced.
    struct Played
    {
        batch::RunResult result; ///< as korvane-batch records a run
        bool stopped = false; ///< the stop flag ended the run before its end
        std::vector<std::string> log;
        std::array<std::uint8_t, CellCount> grid {}; ///< final kinds, row y - 1 holding x = 1..55
    };

    /// Throws ValueError unless `index` is an item of option group `g`.
    void CheckItem(std::size_t g, std::int32_t index)
    {
        const auto &info = GroupInfo(static_cast<OptionGroup>(g));
        if (index < 0 || static_cast<std::size_t>(index) >= info.items.size())
            throw py::value_error(std::string(info.caption) + ": no item " + std::to_string(index)
                + " (0.." + std::to_string(info.items.size() - 1) + ")");
    }

    void CheckSelection(const Selection &selection)
    {
        for (std::size_t g = 0; g < OptionGroupCount; ++g)
            CheckItem(g, selection[g]);
    }

    /// Plays one run as korvane-batch plays it; called with the GIL released.
    Played Play(
        std::int64_t number, const Selection &selection, std::uint32_t seed, const StopFlag *stop)
    {
        CheckSelection(selection);
        Played played;
        played.result.run = { number, OptionSelection { selection }, seed };
        LogDisplay display;
        try {
            auto world = std::make_unique<World>();
            RandomSource random;
            random.fixedSeed = seed;
            RunSetup setup;
            setup.roundFinished = [&played](const RoundState &state, const World &w) {
                played.result.record.Add(state, w);
            };
            setup.goOn = [stop](const RoundState &) { return GoOn(stop); };
            if (!StartRun(
                    *world, random, ToRunOptions(played.result.run.selection), display, setup)) {
                played.stopped = true;
                played.log = std::move(display.log);
                return played;
            }
            played.result.totals = world->KindTotals;
            played.result.gridHash = batch::GridHash(*world);
            for (std::int32_t y = 1; y <= GridSize; ++y)
                for (std::int32_t x = 1; x <= GridSize; ++x)
                    played.grid[static_cast<std::size_t>((y - 1) * GridSize + (x - 1))] =
                        static_cast<std::uint8_t>(KindAt(*world, x, y));
            played.result.ok = true;
        } catch (const std::exception &e) {
            played.result.error = e.what();
        }
        played.log = std::move(display.log);
        return played;
    }

    template <typename T> py::array_t<T> Array(std::vector<py::ssize_t> shape, const T *data)
    {
        py::array_t<T> array(shape);
        std::copy(data, data + array.size(), array.mutable_data());
        return array;
    }

    /// (phase names, int32 array with one row per round: round, changes, kind1..kind4).
    std::tuple<std::vector<std::string>, py::array_t<std::int32_t>> Rounds(const Played &played)
    {
        const auto &rows = played.result.record.rounds;
        std::vector<std::string> phases;
        std::vector<std::int32_t> table;
        for (const batch::RoundRow &row : rows) {
            phases.emplace_back(batch::PhaseName(row.phase));
            table.insert(table.end(), { row.round, row.changes });
            table.insert(table.end(), row.totals.begin() + 1, row.totals.end());
        }
        constexpr py::ssize_t columns = 2 + KindCount;
        return { phases, Array({ static_cast<py::ssize_t>(rows.size()), columns }, table.data()) };
    }

    /// (phase name, rounds played, stop rule) of each phase that ended.
    std::vector<std::tuple<std::string, std::int32_t, std::string>> Phases(const Played &played)
    {
        std::vector<std::tuple<std::string, std::int32_t, std::string>> phases;
        for (const batch::PhaseRecord &p : played.result.record.phases)
            phases.emplace_back(
                batch::PhaseName(p.phase), p.rounds, batch::StopReasonText(p.reasons));
        return phases;
    }

    std::vector<std::tuple<std::string, std::vector<std::string>, std::int32_t>> OptionGroups()
    {
        std::vector<std::tuple<std::string, std::vector<std::string>, std::int32_t>> groups;
        for (std::size_t g = 0; g < OptionGroupCount; ++g) {
            const auto &info = GroupInfo(static_cast<OptionGroup>(g));
            groups.emplace_back(std::string(info.caption),
                std::vector<std::string>(info.items.begin(), info.items.end()), info.initialIndex);
        }
        return groups;
    }

    /// The runs of a sweep in korvane-batch's order: (number, selection, seed).
    std::vector<std::tuple<std::int64_t, Selection, std::uint32_t>> ExpandRuns(
        const std::array<std::vector<std::int32_t>, OptionGroupCount> &choices,
        const std::vector<std::uint32_t> &seeds)
    {
        batch::BatchOptions options;
        options.choices = choices;
        options.seeds = seeds;
        if (seeds.empty())
            throw py::value_error("no seeds");
        for (std::size_t g = 0; g < OptionGroupCount; ++g) {
            if (choices[g].empty())
                throw py::value_error(
                    std::string(GroupInfo(static_cast<OptionGroup>(g)).caption) + ": no items");
            for (const std::int32_t index : choices[g])
                CheckItem(g, index);
        }
        std::vector<std::tuple<std::int64_t, Selection, std::uint32_t>> runs;
        for (const batch::RunSpec &run : batch::ExpandRuns(options, 0))
            runs.emplace_back(run.number, run.selection.index, run.seed);
        return runs;
    }

} // namespace
} // namespace korvane::python

PYBIND11_MODULE(_korvane, m)
{
    using namespace korvane;
    using namespace korvane::python;
    m.doc() = "The model and the batch runner's records; use the korvane package, not this module.";
    m.attr("__version__") = KORVANE_VERSION;
    m.attr("GRID_SIZE") = GridSize;
    m.attr("AGENT_COUNT") = AgentCount;
    m.attr("MAX_RUNS") = batch::MaxRuns;

    py::class_<StopFlag>(m, "StopFlag", "Set from any thread to stop the runs that were given it.")
        .def(py::init<>())
        .def("set", &StopFlag::Set, "Asks the runs to stop, within the step in progress.")
        .def_property_readonly("is_set", &StopFlag::IsSet);

    py::class_<Played>(m, "Played", "What one run produced.")
        .def_property_readonly("number", [](const Played &p) { return p.result.run.number; })
        .def_property_readonly("seed", [](const Played &p) { return p.result.run.seed; })
        .def_property_readonly(
            "selection", [](const Played &p) { return p.result.run.selection.index; })
        .def_property_readonly("ok", [](const Played &p) { return p.result.ok; })
        .def_property_readonly("error", [](const Played &p) { return p.result.error; })
        .def_property_readonly("stopped", [](const Played &p) { return p.stopped; })
        .def_property_readonly("log", [](const Played &p) { return p.log; })
        .def_property_readonly("rounds", &Rounds)
        .def_property_readonly("phases", &Phases)
        .def_property_readonly("totals",
            [](const Played &p) {
                return Array({ py::ssize_t { KindCount } }, p.result.totals.data() + 1);
            })
        .def_property_readonly("grid",
            [](const Played &p) {
                return Array({ py::ssize_t { GridSize }, py::ssize_t { GridSize } }, p.grid.data());
            })
        .def_property_readonly(
            "grid_hash", [](const Played &p) { return batch::HexHash(p.result.gridHash); })
        .def_property_readonly(
            "summary_row", [](const Played &p) { return batch::SummaryRow(p.result); });

    m.def("play", &Play, py::arg("number"), py::arg("selection"), py::arg("seed"),
        py::arg("stop") = nullptr, py::call_guard<py::gil_scoped_release>(),
        "Plays one run: run number, the six option indices, the seed, an optional StopFlag.");
    m.def("option_groups", &OptionGroups,
        "(caption, item captions, initial index) of each option group, in selection order.");
    m.def("expand_runs", &ExpandRuns, py::arg("choices"), py::arg("seeds"),
        "(number, selection, seed) of every run of a sweep, numbered as korvane-batch does.");
    m.def("summary_header", &batch::SummaryHeader, "The summary's first line.");
    m.def("clock_seed", &ClockSeed, "A seed drawn from the clock, as korvane-batch draws one.");
}
