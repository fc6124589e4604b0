// The model as the page's worker sees it (embind): the option groups with their captions and
// initial choices, the address read into a selection and a seed, the korvane-batch command and
// the address that repeat a run, the run itself, and the layout of the map and the chart
// (draw/picture_layout.hpp). The page holds no caption, keyword or value of its own: everything
// it shows of the options comes from here, and so do the numbers it draws the pictures by.
//
// A selection, as the page holds it: {indices, others, world}. `indices` has one index per
// option group, in the model's order; a group's is -1 for a value that is none of its captions
// (a threshold between them, a round limit of its own), whose text `others` holds as
// [[keyword, text], ...] (it counts only while that index is -1). `world` lists the world's
// options that are not the window's, [[keyword, text], ...], as the model writes them ("size",
// "110"). The page's groups set the indices; the rest comes from here, as `readAddress` read it.
//
// A run: `play` calls the run controller on the worker's thread and returns when the run has
// ended. The display it gives the controller hands the run to the JavaScript sink as it goes:
// the chart frame and columns and the log lines when they are made, the round's table row when
// it ends, and the map with the counters at the start of each phase, at the end, and otherwise
// at most every `ProgressInterval` (the page paints once per animation frame; a post per step
// or round would only queue up). Every cell that a step changes is redrawn by that step, so
// between steps the window's map shows exactly the grid: the map goes to the page as the cells
// redrawn since the last post with their kinds, or as the whole grid's kinds after a new
// population (or where more cells were redrawn than a whole grid's copy costs). A world of
// 2000 × 2000 has 4 million cells and a step redraws two: a copy of the grid with every post
// took far longer than the steps between two posts.
//
// `warmUp` plays the first steps of a few runs unseen, so that the page's first run is not the
// one that has the model compiled well.

#include "draw/picture_layout.hpp"
#include "model/init.hpp"
#include "model/random.hpp"
#include "options/options.hpp"
#include "options/repeat_command.hpp"
#include "play/play_run.hpp"
#include "play/run_tables.hpp"

#include <algorithm>
#include <array>
#include <emscripten.h>
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::web {
namespace {

    using emscripten::val;

    constexpr std::string_view SeedKeyword = "seed";
    constexpr std::string_view StartKeyword = "start";

    /// Milliseconds between two posts of the map.
    constexpr double ProgressInterval = 15.0;
    /// A post sends the whole grid instead of the cells redrawn since the last one once these
    /// are more than the grid's cells over this (a cell redrawn costs 5 bytes, a grid's 1).
    constexpr std::size_t CellsPerRedrawnCell = 4;
    /// Steps between two looks at the clock: a look costs about as much as a fast step.
    constexpr std::int32_t StepsBetweenClockReads = 25;

    val Text(std::string_view text) { return val(std::string(text)); }

    /// [[name, value], ...] as a list of pairs of strings.
    std::vector<std::pair<std::string, std::string>> Pairs(const val &pairs)
    {
        std::vector<std::pair<std::string, std::string>> list;
        const auto count = pairs["length"].as<std::int32_t>();
        for (std::int32_t i = 0; i < count; ++i)
            list.emplace_back(pairs[i][0].as<std::string>(), pairs[i][1].as<std::string>());
        return list;
    }

    val Pair(std::string_view name, std::string_view value)
    {
        val pair = val::array();
        pair.call<void>("push", Text(name));
        pair.call<void>("push", Text(value));
        return pair;
    }

    /// The page's selection (see the notes at the top); throws if it is not one (the page only
    /// ever sends what `readAddress` made). No exception is caught in the page's build: a throw
    /// here ends the worker with the message, a fault of the page's.
    OptionSelection ToSelection(const val &js)
    {
        const auto values = emscripten::vecFromJSArray<std::int32_t>(js["indices"]);
        if (values.size() != OptionGroupCount)
            throw std::invalid_argument("a selection has one index per option group");
        OptionSelection selection;
        for (std::size_t g = 0; g < OptionGroupCount; ++g) {
            const auto size = OptionGroups()[g].items.size();
            if (values[g] < -1 || (values[g] >= 0 && static_cast<std::size_t>(values[g]) >= size))
                throw std::invalid_argument("an option index out of range");
            selection.index[g] = values[g];
        }
        for (const auto &[keyword, text] : Pairs(js["others"])) {
            const OptionInfo *info = FindOption(keyword);
            if (!info || !info->inWindow || selection[info->group] >= 0)
                continue; // counts only while the group's index is -1
            if (TrySetOption(selection, *info, text) || selection[info->group] >= 0)
                throw std::invalid_argument("a value beyond the captions that is none");
        }
        for (std::size_t g = 0; g < OptionGroupCount; ++g)
            if (selection.index[g] < 0 && selection.other[g] == 0.0
                && OptionGroups()[g].kind != ValueKind::Number)
                throw std::invalid_argument("an index of -1 without its value");
        for (const auto &[keyword, text] : Pairs(js["world"]))
            if (!FindWorldOption(keyword)
                || TrySetOption(selection, *FindWorldOption(keyword), text))
                throw std::invalid_argument("a world option that the model does not take");
        if (ShapeProblem(selection.shape))
            throw std::invalid_argument("a population without an empty cell");
        return selection;
    }

    val ToJs(const OptionSelection &selection)
    {
        val indices = val::array();
        for (std::size_t g = 0; g < OptionGroupCount; ++g)
            indices.call<void>("push", selection.index[g]);
        val others = val::array();
        for (const OptionInfo &info : OptionGroups())
            if (selection[info.group] < 0)
                others.call<void>("push", Pair(info.keyword, OptionText(selection, info)));
        val world = val::array();
        for (const auto &[keyword, text] : WorldBeyondWindow(selection))
            world.call<void>("push", Pair(keyword, text));
        val js = val::object();
        js.set("indices", indices);
        js.set("others", others);
        js.set("world", world);
        return js;
    }

    /// The option groups in the model's order: group (its index in a selection), keyword,
    /// caption, items, initial (index), accepted (the message's list of values).
    val OptionGroups()
    {
        val groups = val::array();
        for (const OptionGroupInfo &info : korvane::OptionGroups()) {
            val group = val::object();
            group.set("group", static_cast<std::int32_t>(info.group));
            group.set("keyword", Text(info.keyword));
            group.set("caption", Text(info.caption));
            group.set("help", Text(info.help));
            val items = val::array();
            for (const auto item : info.items)
                items.call<void>("push", Text(item));
            group.set("items", items);
            group.set("initial", info.initialIndex);
            // A field beside the items, for a value that is none of them.
            group.set("beyondCaptions", info.kind != ValueKind::Captions);
            group.set("accepted", AcceptedValues(info.group));
            groups.set(static_cast<std::int32_t>(info.group), group);
        }
        return groups;
    }

    /// The text of the option in the window.
    std::string WindowText(const OptionInfo &info) { return OptionText({}, info); }

    /// Where the shape has no empty cell: the population goes back to the window's, and if the
    /// size has no room for that either, the size too; what was kept, for the message.
    std::string FitPopulation(WorldShape &shape)
    {
        const WorldShape window;
        const OptionInfo &size = WorldField(&WorldShape::Size);
        const OptionInfo &population = WorldField(&WorldShape::Population);
        shape.Population = window.Population;
        if (!ShapeProblem(shape))
            return "it stays at " + WindowText(population);
        shape.Size = window.Size;
        return std::string(size.keyword) + " and " + std::string(population.keyword) + " stay at "
            + WindowText(size) + " and " + WindowText(population);
    }

    /// The largest world the page plays. The page's model works out its values in the software
    /// extended type, and in a large world with few agents most of a search's candidates tie
    /// within their bound and are settled by walking their rings in that type: with the
    /// window's 2500 agents a round takes the worker 2 s at 1000 (korvane-batch 0.2 s) and 6 s
    /// at 2000 (0.5 s), after 3 and 12 s of setting up. Up to 1000 a run takes minutes at most
    /// (and a dense world plays at two or three times korvane-batch's time); above, it can take
    /// an hour.
    constexpr std::int32_t PageMaxSize = 1000;

    /// The page's paces: the caption, and the rounds a second (0: as fast as the worker plays).
    struct Pace
    {
        std::string_view caption;
        std::int32_t roundsASecond;
    };
    constexpr std::array<Pace, 6> Paces { {
        { "1", 1 },
        { "2", 2 },
        { "5", 5 },
        { "10", 10 },
        { "25", 25 },
        { "full", 0 },
    } };
    /// Several rounds a second: a 55 x 55 run can be watched.
    constexpr std::size_t InitialPace = 2;
    constexpr std::string_view PaceKeyword = "pace";

    /// The paces: [{caption, roundsASecond}, ...], and the initial one's index, as {paces,
    /// initial, keyword}.
    val PaceTable()
    {
        val paces = val::array();
        for (const Pace &pace : Paces) {
            val item = val::object();
            item.set("caption", Text(pace.caption));
            item.set("roundsASecond", pace.roundsASecond);
            paces.call<void>("push", item);
        }
        val table = val::object();
        table.set("paces", paces);
        table.set("initial", static_cast<std::int32_t>(InitialPace));
        table.set("keyword", Text(PaceKeyword));
        return table;
    }

    /// The index of the pace of the caption, or none.
    std::optional<std::int32_t> FindPace(std::string_view caption)
    {
        for (std::size_t i = 0; i < Paces.size(); ++i)
            if (Paces[i].caption == caption)
                return static_cast<std::int32_t>(i);
        return std::nullopt;
    }

    /// The paces' captions: "1, 2, 5, 10, 25, full".
    std::string PaceList()
    {
        std::string list;
        for (const Pace &pace : Paces)
            list += (list.empty() ? "" : ", ") + std::string(pace.caption);
        return list;
    }

    /// The parameters the page's address takes, for a message: "rounds, mode, ..., start".
    std::string PageParameters()
    {
        std::string known;
        for (const OptionInfo *info : CommandOrder())
            known += std::string(info->keyword) + ", ";
        for (const OptionInfo &info : WorldOptions())
            known += std::string(info.keyword) + ", ";
        return known + std::string(SeedKeyword) + ", " + std::string(PaceKeyword) + ", "
            + std::string(StartKeyword);
    }

    /// What a parameter left out stands at, for a message: "it stays at 0.5".
    std::string StaysAt(const std::string &name)
    {
        if (const OptionInfo *option = FindOption(name))
            return "it stays at " + ShownCaption(WindowText(*option));
        if (name == SeedKeyword)
            return "the page draws one";
        if (name == StartKeyword)
            return "the page waits";
        if (name == PaceKeyword)
            return "it stays at " + std::string(Paces[InitialPace].caption);
        return "";
    }

    /// The names given more than once among the address's parameters, in the order of their
    /// first; each adds its line to `problems` with every value it was given.
    std::vector<std::string> RepeatedNames(
        const std::vector<std::pair<std::string, std::string>> &given, val &problems)
    {
        std::vector<std::string> repeated;
        for (std::size_t i = 0; i < given.size(); ++i) {
            const std::string &name = given[i].first;
            if (std::find(repeated.begin(), repeated.end(), name) != repeated.end())
                continue;
            std::string values = Quoted(given[i].second);
            std::int32_t times = 1;
            for (std::size_t j = i + 1; j < given.size(); ++j)
                if (given[j].first == name) {
                    values += ", " + Quoted(given[j].second);
                    ++times;
                }
            if (times == 1)
                continue;
            repeated.push_back(name);
            const std::string stays = StaysAt(name);
            problems.call<void>("push",
                name + ": given " + std::to_string(times) + " times (" + values + "), once at most"
                    + (stays.empty() ? "" : "; " + stays));
        }
        return repeated;
    }

    /// What the address asks for, as far as it has been read.
    struct AddressValues
    {
        OptionSelection selection;
        val seed = val::null();
        val pace = val::null();
        bool start = false;
    };

    /// Sets the option from the parameter's value, read as korvane-batch reads it (without
    /// exceptions: the page's build has none); the line that says why it could not be taken
    /// (the option then at the window's choice), or empty.
    std::string ReadOptionParameter(OptionSelection &selection, const OptionInfo &option,
        const std::string &name, const std::string &value)
    {
        if (const auto bad = TrySetOption(selection, option, value)) {
            TrySetOption(selection, option, WindowText(option));
            return name + ": " + *bad + "; " + StaysAt(name);
        }
        if (option.shapeField == &WorldShape::Size && selection.shape.Size > PageMaxSize) {
            TrySetOption(selection, option, WindowText(option));
            return name + ": " + Quoted(value) + " is more than the page plays ("
                + std::to_string(PageMaxSize) + " at most: in a larger world a round "
                + "takes the page seconds, ten times korvane-batch's time); " + StaysAt(name)
                + ", and korvane-batch --size " + value + " plays it";
        }
        return {};
    }

    /// Takes one parameter of the address into `values`; the line that says why it could not be
    /// taken, or empty.
    std::string ReadParameter(
        AddressValues &values, const std::string &name, const std::string &value)
    {
        if (const OptionInfo *option = FindOption(name))
            return ReadOptionParameter(values.selection, *option, name, value);
        if (name == SeedKeyword) {
            if (const auto parsed = ParseSeed(value)) {
                values.seed = val(*parsed);
                return {};
            }
            values.seed = val::null();
            return name + ": " + NotASeed(value) + "; " + StaysAt(name);
        }
        if (name == PaceKeyword) {
            values.pace = FindPace(value) ? val(*FindPace(value)) : val::null();
            if (!FindPace(value))
                return name + ": " + Quoted(value) + " is not a pace (" + PaceList()
                    + " rounds a second); " + StaysAt(name);
            return {};
        }
        if (name == StartKeyword) {
            values.start = value == "1";
            if (value != "0" && value != "1")
                return name + ": " + Quoted(value) + " is not 0 or 1; " + StaysAt(name);
            return {};
        }
        return name + " is not an option of this page; the options are " + PageParameters();
    }

    /// Reads the address's parameters, [[name, value], ...] in their order: a selection (every
    /// option not named, named with a bad value or named more than once, at the window's
    /// choice), the seed if one was given, whether to start at once, and one line per parameter
    /// that could not be taken (once for a parameter named more than once: which of its values
    /// was meant is not for the page to guess, as korvane-batch takes no option twice). A
    /// population with no empty cell in the size is one more such line, and the population is
    /// the window's (the world's too, where the size has no room for that). A world above
    /// `PageMaxSize` is refused with the reason, its size at the window's.
    val ReadAddress(const val &pairs)
    {
        val problems = val::array();
        const auto given = Pairs(pairs);
        const std::vector<std::string> repeated = RepeatedNames(given, problems);
        AddressValues values;
        for (const auto &[name, value] : given) {
            if (std::find(repeated.begin(), repeated.end(), name) != repeated.end())
                continue;
            if (const std::string problem = ReadParameter(values, name, value); !problem.empty())
                problems.call<void>("push", problem);
        }
        if (const auto crowded = ShapeProblem(values.selection.shape)) {
            const std::string kept = FitPopulation(values.selection.shape);
            problems.call<void>("push",
                std::string(WorldField(&WorldShape::Population).keyword) + ": " + *crowded + "; "
                    + kept);
        }
        val result = val::object();
        result.set("selection", ToJs(values.selection));
        result.set("seed", values.seed);
        result.set("start", values.start);
        result.set("pace", values.pace);
        result.set("problems", problems);
        return result;
    }

    std::string Command(const val &js, std::uint32_t seed)
    {
        return RepeatCommand(ToSelection(js), seed);
    }

    /// The address parameters that play the run again when the page opens: [[name, value], ...],
    /// the world's where it is not the window's (as the korvane-batch command has them).
    val RunAddress(const val &js, std::uint32_t seed)
    {
        const OptionSelection selection = ToSelection(js);
        val pairs = val::array();
        for (const OptionInfo *info : CommandOrder())
            pairs.call<void>("push", Pair(info->keyword, OptionText(selection, *info)));
        for (const auto &[keyword, text] : WorldBeyondWindow(selection))
            pairs.call<void>("push", Pair(keyword, text));
        pairs.call<void>("push", Pair(SeedKeyword, std::to_string(seed)));
        pairs.call<void>("push", Pair(StartKeyword, "1"));
        return pairs;
    }

    std::vector<std::uint8_t> gridBytes;

    /// The grid's kinds, row y - 1 holding x = 1..size (the world is square, so the length
    /// gives the size), as a view into the module's memory that is valid until the next call
    /// into the module.
    val GridView(const World &world)
    {
        gridBytes = KindsByRow(world);
        return val(emscripten::typed_memory_view(gridBytes.size(), gridBytes.data()));
    }

    val Colour(const draw::Rgb &rgb)
    {
        val colour = val::array();
        for (const int part : { rgb.red, rgb.green, rgb.blue })
            colour.call<void>("push", part);
        return colour;
    }

    val ChartTextOf(const draw::ChartText &chartText)
    {
        val text = val::object();
        text.set("x", chartText.x);
        text.set("y", chartText.y);
        text.set("text", Text(chartText.text));
        text.set("pixelSize", chartText.pixelSize);
        text.set("colour", Colour(chartText.colour));
        return text;
    }

    /// The layout of the map and the chart, as the desktop draws them (draw/picture_layout.hpp).
    val PictureLayout()
    {
        val layout = val::object();
        val colours = val::array();
        for (const draw::Rgb &rgb : draw::KindRgb)
            colours.call<void>("push", Colour(rgb));
        layout.set("kindColours", colours);
        layout.set("framedCellPixels", draw::FramedCellPixels);
        layout.set("chartAreaWidth", draw::ChartAreaWidth);
        layout.set("chartAreaHeight", draw::ChartAreaHeight);
        layout.set("axisLeft", draw::AxisLeft);
        layout.set("axisTop", draw::AxisTop);
        layout.set("axisRight", draw::AxisRight);
        layout.set("baseline", draw::Baseline);
        val faces = val::array();
        for (const std::string_view face : draw::ChartFaces)
            faces.call<void>("push", Text(face));
        layout.set("chartFaces", faces);
        layout.set("chartTitle", ChartTextOf(draw::ChartTitle));
        val labels = val::array();
        for (const draw::ChartText &label : draw::ChartLabels)
            labels.call<void>("push", ChartTextOf(label));
        layout.set("chartLabels", labels);
        return layout;
    }

    /// The column of the round that has just ended: {first: whether it is the first of its page,
    /// left, right: its edges, bands: [[kind, leftTop, rightTop, rightBottom, leftBottom], ...]}.
    val Column(const World &world, std::int32_t iRound)
    {
        const int c = draw::ColumnOf(iRound);
        val column = val::object();
        column.set("first", c == 1);
        column.set("left", draw::ColumnLeft(c));
        column.set("right", draw::ColumnLeft(c + 1));
        val bands = val::array();
        draw::ForEachBand(
            world, [&](std::size_t k, int leftTop, int rightTop, int rightBottom, int leftBottom) {
                val band = val::array();
                for (const int value :
                    { static_cast<int>(k), leftTop, rightTop, rightBottom, leftBottom })
                    band.call<void>("push", value);
                bands.call<void>("push", band);
            });
        column.set("bands", bands);
        return column;
    }

    /// The start of the run of the selection and the seed, built as the run builds it
    /// (`BuildPopulation`): {grid (as `GridView` gives it), size, cellPixels (the side of a cell on
    /// the map of that world), totals (the world's `KindTotals`)}.
    val NewPopulation(const val &js, std::uint32_t seed)
    {
        const RunOptions options = ToRunOptions(ToSelection(js));
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = seed;
        BuildPopulation(*world, random, options);
        RecountTotals(*world);
        val population = val::object();
        population.set("grid", GridView(*world));
        population.set("size", world->Shape.Size);
        population.set("cellPixels", draw::CellPixelsFor(world->Shape.Size));
        val totals = val::array();
        for (const std::int32_t total : world->KindTotals)
            totals.call<void>("push", total);
        population.set("totals", totals);
        return population;
    }

    /// The header line of a run's rounds table (korvane-batch --csv), newline included.
    std::string RoundTableHeader() { return play::RunRoundsTable().Header() + "\n"; }

    /// Hands the run to the JavaScript sink: frame(), column(column) (as `Column` gives it),
    /// log(line), progress(round, step, map), start(tableLine) (the run's round 0, before its
    /// first round), round(tableLine). `map` is {grid} (as `GridView`
    /// gives it) or {cells, kinds}: the cells redrawn since the last progress, as indices into
    /// such a grid, and the kind of each now, views into the module's memory as `GridView`'s
    /// (a cell may come more than once, with the same kind).
    class WebObserver : public play::RunObserver
    {
    public:
        /// `steps`: how many times `GoOn` says yes (about the agent steps) before the run stops,
        /// or -1 for no end.
        explicit WebObserver(val sink, std::int32_t steps = -1)
            : sink_(std::move(sink))
            , stepsLeft_(steps)
        {
        }

        bool GoOn() override { return stepsLeft_ < 0 || stepsLeft_-- > 0; }

        void Begin(const World &world) override { world_ = &world; }
        void StartRecorded(const play::RoundRow &row, const World &) override
        {
            sink_.call<void>("start", play::RunRoundsTable().Line({ 0, 0, row, {} }) + "\n");
        }
        void RoundFinished(const play::RoundRow &row, const RoundState &, const World &) override
        {
            sink_.call<void>("round", play::RunRoundsTable().Line({ 0, 0, row, {} }) + "\n");
        }
        void End(const World &world, const play::RunRecord &) override
        {
            Progress();
            std::ostringstream out;
            play::WriteGrid(out, world);
            grid = out.str();
        }

        std::string grid; ///< the final grid as korvane-batch --grid writes it

        void ShowRound(std::int32_t n) override
        {
            round_ = n;
            step_ = 0;
            ProgressIfDue();
        }
        void ShowStep(std::int32_t n) override
        {
            step_ = n;
            if (n % StepsBetweenClockReads == 0)
                ProgressIfDue();
        }
        void AppendLog(std::string_view line) override { sink_.call<void>("log", Text(line)); }
        void ClearMap() override { WholeGrid(); }
        void DrawAllCells() override { WholeGrid(); }
        void DrawCell(std::int32_t x, std::int32_t y) override
        {
            if (wholeGrid_)
                return;
            redrawn_.push_back((y - 1) * world_->Shape.Size + (x - 1));
            if (redrawn_.size() * CellsPerRedrawnCell
                > static_cast<std::size_t>(world_->Shape.Cells()))
                WholeGrid();
        }
        void DrawChartFrame() override
        {
            Progress();
            sink_.call<void>("frame");
        }
        void DrawRound(std::int32_t iRound) override
        {
            ProgressIfDue();
            sink_.call<void>("column", Column(*world_, iRound));
        }

        void ProgressIfDue()
        {
            if (emscripten_get_now() - lastProgress_ >= ProgressInterval)
                Progress();
        }

        /// Sends the map and the counters as they stand.
        void Progress()
        {
            lastProgress_ = emscripten_get_now();
            val map = val::object();
            if (wholeGrid_) {
                map.set("grid", GridView(*world_));
            } else {
                redrawnKinds_.clear();
                const std::int32_t size = world_->Shape.Size;
                for (const std::int32_t cell : redrawn_)
                    redrawnKinds_.push_back(static_cast<std::uint8_t>(
                        KindAt(*world_, cell % size + 1, cell / size + 1)));
                map.set(
                    "cells", val(emscripten::typed_memory_view(redrawn_.size(), redrawn_.data())));
                map.set("kinds",
                    val(emscripten::typed_memory_view(redrawnKinds_.size(), redrawnKinds_.data())));
            }
            val totals = val::array();
            for (const std::int32_t total : world_->KindTotals)
                totals.call<void>("push", total);
            sink_.call<void>("progress", round_, step_, map, totals);
            wholeGrid_ = false;
            redrawn_.clear();
        }

    private:
        /// The next progress sends the whole grid.
        void WholeGrid()
        {
            wholeGrid_ = true;
            redrawn_.clear();
        }

        const World *world_ = nullptr;
        bool wholeGrid_ = true;
        std::vector<std::int32_t> redrawn_;
        std::vector<std::uint8_t> redrawnKinds_;
        val sink_;
        std::int32_t round_ = 0;
        std::int32_t step_ = 0;
        double lastProgress_ = 0.0;
        std::int32_t stepsLeft_;
    };

    /// Plays the run of the selection with the seed (every reseed of the run uses it, as
    /// korvane-batch --seed does), as every program of the project plays it, and returns {grid}:
    /// the final grid as korvane-batch --grid writes it.
    val Play(const val &js, std::uint32_t seed, const val &sink)
    {
        WebObserver observer(sink);
        const play::RunResult result =
            play::PlayRun({ 1, ToSelection(js), seed }, EvaluationPath::Fast, observer);
        if (!result.ok)
            throw std::runtime_error(result.error);
        val out = val::object();
        out.set("grid", observer.grid);
        return out;
    }

    /// A run that the page drives round by round, at its pace: the same run as `Play`'s (the
    /// same world, seed, record and calls into the sink, the start among them), played by the
    /// run player a round at a time, so that the worker can wait between rounds. How the
    /// pieces are cut changes nothing of what the run makes.
    class PageRun
    {
    public:
        PageRun(const val &js, std::uint32_t seed, val sink)
            : observer_(std::move(sink))
            , player_({ 1, ToSelection(js), seed }, EvaluationPath::Fast, observer_)
        {
        }

        /// Plays the next round (the first builds the world and records the start); whether
        /// the run goes on.
        bool PlayRound()
        {
            player_.PlayRound();
            if (player_.Failed())
                throw std::runtime_error(player_.Result().error);
            return !player_.Done();
        }

        /// Sends the map and the counters as they stand (between rounds, at a pace slower than
        /// the page's paints).
        void Show()
        {
            if (player_.world())
                observer_.Progress();
        }

        /// The final grid as korvane-batch --grid writes it ("" before the end).
        std::string Grid() const { return observer_.grid; }

    private:
        WebObserver observer_;
        play::RunPlayer player_;
    };

    /// The controls beyond the groups' items: the world's options (keyword, help, placeholder)
    /// and the seed's, for the fields that carry their keywords.
    val WorldControls()
    {
        val controls = val::array();
        for (const OptionInfo &info : WorldOptions()) {
            val control = val::object();
            control.set("keyword", Text(info.keyword));
            control.set("help", Text(info.help));
            control.set("placeholder", Text(info.placeholder));
            controls.call<void>("push", control);
        }
        return controls;
    }

    /// The value each control shows for the selection: [[keyword, text], ...], the groups' in
    /// the command's order, then the world's.
    val ControlTexts(const val &js)
    {
        const OptionSelection selection = ToSelection(js);
        val pairs = val::array();
        for (const OptionInfo *info : CommandOrder())
            pairs.call<void>("push", Pair(info->keyword, OptionText(selection, *info)));
        for (const OptionInfo &info : WorldOptions())
            pairs.call<void>("push", Pair(info.keyword, OptionText(selection, info)));
        return pairs;
    }

    /// One control's new text set into the selection: {selection, seed, problem}, the selection
    /// as it was and the problem named (one line, without the keyword) where the text is not a
    /// value of the option, or where the world would have no empty cell; `seed` is the seed that
    /// the seed's text gives (null for another control, or a text that is no seed).
    val SetControl(const val &js, const std::string &keyword, const std::string &text)
    {
        OptionSelection selection = ToSelection(js);
        std::optional<std::string> problem;
        std::optional<std::uint32_t> seed;
        if (const OptionInfo *option = FindOption(keyword)) {
            problem = TrySetOption(selection, *option, text);
            if (!problem && option->shapeField == &WorldShape::Size
                && selection.shape.Size > PageMaxSize)
                problem = Quoted(text) + " is more than the page plays ("
                    + std::to_string(PageMaxSize) + " at most); korvane-batch --"
                    + std::string(option->keyword) + " " + text + " plays it";
            if (!problem)
                problem = ShapeProblem(selection.shape);
        } else if (keyword == SeedKeyword) {
            seed = ParseSeed(text);
            if (!seed)
                problem = NotASeed(text);
        } else {
            problem = Quoted(keyword) + " is not an option of this page";
        }
        val result = val::object();
        result.set("selection", ToJs(problem ? ToSelection(js) : selection));
        result.set("seed", seed ? val(*seed) : val::null());
        result.set("problem", problem ? val(*problem) : val::null());
        return result;
    }

    /// Plays the first steps of a run of each kind into the sink, which drops what it gets.
    /// WebAssembly starts in a baseline compiler and compiles a function well only once it has
    /// run for a while, and so does JavaScript: a page's first run would otherwise play its first
    /// rounds slower than the next run does. About 0.15 s, on the worker's thread.
    void WarmUp(const val &sink)
    {
        struct Run
        {
            std::string_view mode, search, impact, distance;
        };
        // The ring searches 3 and 9, the whole-grid one and a change phase, with inexact terms;
        // a ring search with exact ones.
        constexpr std::array<Run, 5> runs { {
            { "move", "3", "d", "4" },
            { "move", "9", "d", "4" },
            { "move", "Global", "d", "4" },
            { "change", "3", "d", "4" },
            { "move", "3", "R U", "0" },
        } };
        constexpr std::int32_t Steps = 2 * AgentCount;
        for (const Run &run : runs) {
            OptionSelection selection;
            const auto set = [&](OptionGroup group, std::string_view caption) {
                TrySetOption(selection, GroupInfo(group), caption);
            };
            set(OptionGroup::PlayMode, run.mode);
            set(OptionGroup::SearchDist, run.search);
            set(OptionGroup::ImpactDist, run.impact);
            set(OptionGroup::DistancePar, run.distance);
            WebObserver observer(sink, Steps);
            const play::RunResult result =
                play::PlayRun({ 1, selection, 1 }, EvaluationPath::Fast, observer);
            if (!result.ok && !result.stopped)
                throw std::runtime_error(result.error);
        }
    }

} // namespace
} // namespace korvane::web

EMSCRIPTEN_BINDINGS(korvane)
{
    using namespace korvane::web;
    emscripten::function("optionGroups", &OptionGroups);
    emscripten::function("readAddress", &ReadAddress);
    emscripten::function("repeatCommand", &Command);
    emscripten::function("runAddress", &RunAddress);
    emscripten::function("newPopulation", &NewPopulation);
    emscripten::function("roundTableHeader", &RoundTableHeader);
    emscripten::function("play", &Play);
    emscripten::function("warmUp", &WarmUp);
    emscripten::function("paceTable", &PaceTable);
    emscripten::function("worldControls", &WorldControls);
    emscripten::function("controlTexts", &ControlTexts);
    emscripten::function("setControl", &SetControl);
    emscripten::class_<PageRun>("PageRun")
        .constructor<const emscripten::val &, std::uint32_t, emscripten::val>()
        .function("playRound", &PageRun::PlayRound)
        .function("show", &PageRun::Show)
        .function("grid", &PageRun::Grid);
    emscripten::function("pictureLayout", &PictureLayout);
}
