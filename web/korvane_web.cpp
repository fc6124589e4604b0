// The model as the page's worker sees it (embind): the option groups with their captions, values,
// initial choices and places, the address read into a selection and a seed, the korvane-batch
// command and the address that repeat a run, the run itself, and the layout of the map and the
// chart (draw/picture_layout.hpp). The page holds no caption, keyword or value of its own:
// everything it shows of the options comes from here, and so do the numbers it draws the
// pictures by.
//
// A selection, as the page holds it: every option's value in the model's order (`Options()`),
// each in its row's type: an item's index for an option of captions alone, a number for a number
// or a whole number, an array of numbers for several (the shares). A group's item carries the
// value it selects, so the page sets a value by its item; every other value comes from here, as
// `readAddress` and `setControl` read it, with the texts that the controls show beside it.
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
#include "text/quoted.hpp"
#include "text/seed_list.hpp"

#include <algorithm>
#include <array>
#include <cmath>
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

    /// A value as the page holds it (see the notes at the top).
    val ValueJs(const OptionValue &value)
    {
        if (const Item *item = std::get_if<Item>(&value))
            return val(item->index);
        if (const auto *whole = std::get_if<std::int32_t>(&value))
            return val(*whole);
        if (const auto *number = std::get_if<double>(&value))
            return val(*number);
        const Numbers &numbers = std::get<Numbers>(value);
        val parts = val::array();
        for (std::int32_t k = 0; k < numbers.count; ++k)
            parts.call<void>("push", numbers.values[static_cast<std::size_t>(k)]);
        return parts;
    }

    /// A number of the page's, if it is one.
    std::optional<double> NumberJs(const val &js)
    {
        if (js.typeOf().as<std::string>() != "number")
            return std::nullopt;
        return js.as<double>();
    }

    /// A whole number of the page's that fits 32 bits, if it is one.
    std::optional<std::int32_t> WholeJs(const val &js)
    {
        const auto number = NumberJs(js);
        if (!number || std::trunc(*number) != *number || *number < -2147483648.0
            || *number > 2147483647.0)
            return std::nullopt;
        return static_cast<std::int32_t>(*number);
    }

    /// The option's value that the page holds, if it is one.
    std::optional<OptionValue> ValueOfJs(const OptionInfo &info, const val &js)
    {
        std::optional<OptionValue> value;
        switch (info.kind) {
        case ValueKind::Captions:
            if (const auto index = WholeJs(js))
                value = Item { *index };
            break;
        case ValueKind::Number:
            if (const auto number = NumberJs(js))
                value = *number;
            break;
        case ValueKind::WholeNumber:
            if (const auto whole = WholeJs(js))
                value = *whole;
            break;
        case ValueKind::WholeNumbers:
        case ValueKind::Numbers: {
            if (!js.isArray())
                break;
            Numbers numbers;
            numbers.count = js["length"].as<std::int32_t>();
            if (numbers.count < 0 || static_cast<std::size_t>(numbers.count) > Numbers::Capacity)
                break;
            bool all = true;
            for (std::int32_t k = 0; k < numbers.count; ++k) {
                const auto number = NumberJs(js[k]);
                all = all && number;
                numbers.values[static_cast<std::size_t>(k)] = number.value_or(0.0);
            }
            if (all)
                value = numbers;
            break;
        }
        }
        if (value && !IsValue(info, *value))
            value.reset();
        return value;
    }

    /// The page's selection (see the notes at the top); throws if it is not one (the page only
    /// ever sends what this module made and the values of its items). No exception is caught in
    /// the page's build: a throw here ends the worker with the message, a fault of the page's.
    OptionSelection ToSelection(const val &js)
    {
        if (!js.isArray() || js["length"].as<std::size_t>() != Options().size())
            throw std::invalid_argument("a selection has one value per option");
        OptionSelection selection;
        for (const OptionInfo &info : Options()) {
            const auto value = ValueOfJs(info, js[OptionIndex(info)]);
            if (!value)
                throw std::invalid_argument("a value that the option does not take");
            selection[info] = *value;
        }
        if (ProblemOf(selection))
            throw std::invalid_argument("options that cannot be played together");
        return selection;
    }

    val ToJs(const OptionSelection &selection)
    {
        val values = val::array();
        for (const OptionValue &value : selection.values)
            values.call<void>("push", ValueJs(value));
        return values;
    }

    /// The value each control shows for the selection: [[keyword, text], ...], in the command's
    /// order.
    val Texts(const OptionSelection &selection)
    {
        val pairs = val::array();
        for (const OptionInfo *info : CommandOrder())
            pairs.call<void>("push", Pair(info->keyword, OptionText(selection, *info)));
        return pairs;
    }

    /// The option groups in the model's order: option (its place in a selection), keyword,
    /// caption, help, items [{caption, value}], initial (the index of the item of the default),
    /// beyondCaptions (a field beside the items), accepted (the message's list of values), and
    /// where it stands: row and column of the panel, columns of its items, backdrop [r, g, b].
    val OptionGroups()
    {
        val groups = val::array();
        for (const OptionInfo &info : Options()) {
            if (!InWindow(info))
                continue;
            val group = val::object();
            group.set("option", static_cast<std::int32_t>(OptionIndex(info)));
            group.set("keyword", Text(info.keyword));
            group.set("caption", Text(info.window.caption));
            group.set("help", Text(Description(info)));
            val items = val::array();
            for (std::size_t i = 0; i < info.items.size(); ++i) {
                val item = val::object();
                item.set("caption", Text(info.items[i].caption));
                item.set("value", ValueJs(ItemValue(info, static_cast<std::int32_t>(i))));
                items.call<void>("push", item);
            }
            group.set("items", items);
            group.set("initial", ItemOf(info, info.initial).value_or(0));
            group.set("beyondCaptions", info.kind != ValueKind::Captions);
            group.set("accepted", AcceptedValues(info));
            val place = val::object();
            place.set("row", info.window.panelRow);
            place.set("column", info.window.panelColumn);
            place.set("columns", info.window.columns);
            val backdrop = val::array();
            for (const int part :
                { info.window.backdrop.red, info.window.backdrop.green, info.window.backdrop.blue })
                backdrop.call<void>("push", part);
            place.set("backdrop", backdrop);
            group.set("place", place);
            groups.call<void>("push", group);
        }
        return groups;
    }

    /// The text of the option in the window.
    std::string WindowText(const OptionInfo &info) { return ValueText(info, info.initial); }

    /// "a, b and c".
    std::string Joined(const std::vector<std::string> &words)
    {
        std::string text;
        for (std::size_t i = 0; i < words.size(); ++i)
            text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
        return text;
    }

    /// Where the options cannot be played together: the option blamed goes back to the
    /// window's, and if that is not enough, every other option whose hardest value the checks
    /// weigh (`Worst`) too; what was kept, for the message ("it stays at 2500", "size and
    /// agents stay at 55 and 2500").
    std::string FitTogether(OptionSelection &selection, const OptionInfo &blamed)
    {
        selection[blamed] = blamed.initial;
        if (!ProblemOf(selection))
            return "it stays at " + WindowText(blamed);
        std::vector<std::string> keywords, texts;
        for (const OptionInfo &info : Options())
            if (&info == &blamed
                || (info.worst != Worst::None && selection[info] != info.initial)) {
                selection[info] = info.initial;
                keywords.emplace_back(info.keyword);
                texts.push_back(WindowText(info));
            }
        return Joined(keywords) + " stay at " + Joined(texts);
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

    /// The parameters the page's address takes, for a message: "mode, rounds, ..., start".
    std::string PageParameters()
    {
        std::string known;
        for (const OptionInfo *info : CommandOrder())
            known += std::string(info->keyword) + ", ";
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
        OptionSelection selection;
        val seed = val::null();
        val pace = val::null();
        bool start = false;
        val problems = val::array();
        const auto given = Pairs(pairs);
        std::vector<std::string> repeated; // the names given more than once
        const auto isRepeated = [&](const std::string &name) {
            return std::find(repeated.begin(), repeated.end(), name) != repeated.end();
        };
        for (std::size_t i = 0; i < given.size(); ++i) {
            const std::string &name = given[i].first;
            if (isRepeated(name))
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
        for (const auto &[name, value] : given) {
            if (isRepeated(name))
                continue;
            const OptionInfo *option = FindOption(name);
            std::string problem;
            if (option) {
                // Read as korvane-batch reads it, without exceptions: the page's build has none.
                if (const auto bad = TrySetOption(selection, *option, value)) {
                    selection[*option] = option->initial;
                    problem = name + ": " + *bad + "; " + StaysAt(name);
                } else if (ToRunOptions(selection).Shape.Size > PageMaxSize) {
                    selection[*option] = option->initial;
                    problem = name + ": " + Quoted(value) + " is more than the page plays ("
                        + std::to_string(PageMaxSize) + " at most: in a larger world a round "
                        + "takes the page seconds, ten times korvane-batch's time); "
                        + StaysAt(name) + ", and korvane-batch " + FlagOf(*option) + " " + value
                        + " plays it";
                }
            } else if (name == SeedKeyword) {
                if (const auto parsed = ParseSeed(value)) {
                    seed = val(*parsed);
                } else {
                    seed = val::null();
                    problem = name + ": " + NotASeed(value) + "; " + StaysAt(name);
                }
            } else if (name == PaceKeyword) {
                pace = FindPace(value) ? val(*FindPace(value)) : val::null();
                if (!FindPace(value))
                    problem = name + ": " + Quoted(value) + " is not a pace (" + PaceList()
                        + " rounds a second); " + StaysAt(name);
            } else if (name == StartKeyword) {
                start = value == "1";
                if (value != "0" && value != "1")
                    problem = name + ": " + Quoted(value) + " is not 0 or 1; " + StaysAt(name);
            } else {
                problem =
                    name + " is not an option of this page; the options are " + PageParameters();
            }
            if (!problem.empty())
                problems.call<void>("push", problem);
        }
        if (const auto together = ProblemOf(selection)) {
            const std::string kept = FitTogether(selection, *together->option);
            problems.call<void>("push",
                std::string(together->option->keyword) + ": " + together->message + "; " + kept);
        }
        val result = val::object();
        result.set("selection", ToJs(selection));
        result.set("texts", Texts(selection));
        result.set("seed", seed);
        result.set("start", start);
        result.set("pace", pace);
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
            if (InWindow(*info))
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

    /// The controls of the options beyond the window's groups: option (its place in a
    /// selection), keyword, help, placeholder and initial (the default's text), for the fields
    /// that carry their keywords.
    val WorldControls()
    {
        val controls = val::array();
        for (const OptionInfo &info : Options()) {
            if (InWindow(info))
                continue;
            val control = val::object();
            control.set("option", static_cast<std::int32_t>(OptionIndex(info)));
            control.set("keyword", Text(info.keyword));
            control.set("help", Text(Description(info)));
            control.set("placeholder", Text(info.placeholder));
            control.set("initial", WindowText(info));
            controls.call<void>("push", control);
        }
        return controls;
    }

    /// The value each control shows for the selection (`Texts`).
    val ControlTexts(const val &js) { return Texts(ToSelection(js)); }

    /// One control's new text set into the selection: {selection, texts, seed, problem}, the
    /// selection as it was and the problem named (one line, without the keyword) where the text
    /// is not a value of the option, or where the options would not play together; `seed` is
    /// the seed that the seed's text gives (null for another control, or a text that is no
    /// seed).
    val SetControl(const val &js, const std::string &keyword, const std::string &text)
    {
        OptionSelection selection = ToSelection(js);
        std::optional<std::string> problem;
        std::optional<std::uint32_t> seed;
        if (const OptionInfo *option = FindOption(keyword)) {
            problem = TrySetOption(selection, *option, text);
            if (!problem && ToRunOptions(selection).Shape.Size > PageMaxSize)
                problem = Quoted(text) + " is more than the page plays ("
                    + std::to_string(PageMaxSize) + " at most); korvane-batch " + FlagOf(*option)
                    + " " + text + " plays it";
            if (!problem)
                if (const auto together = ProblemOf(selection))
                    problem = together->message;
        } else if (keyword == SeedKeyword) {
            seed = ParseSeed(text);
            if (!seed)
                problem = NotASeed(text);
        } else {
            problem = Quoted(keyword) + " is not an option of this page";
        }
        const OptionSelection kept = problem ? ToSelection(js) : selection;
        val result = val::object();
        result.set("selection", ToJs(kept));
        result.set("texts", Texts(kept));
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
            const auto set = [&](std::string_view keyword, std::string_view caption) {
                TrySetOption(selection, *FindOption(keyword), caption);
            };
            set("mode", run.mode);
            set("search", run.search);
            set("impact", run.impact);
            set("distance", run.distance);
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
