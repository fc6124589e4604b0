#include "play/sweep_runs.hpp"

#include <algorithm>

namespace korvane::play {

std::string NotAJobCount(std::string_view given)
{
    return Quoted(given) + " is not a number of parallel runs 1.." + std::to_string(MaxJobs);
}

TooManyRuns::TooManyRuns(std::uint64_t runs)
    : BadInput(
        "the sweep has " + std::to_string(runs) + " runs, more than " + std::to_string(MaxRuns))
    , runs_(runs)
{
}

DesignConflict::DesignConflict(Kind kind, const OptionInfo &info)
    : BadInput(std::string(info.keyword)
        + (kind == Kind::SeveralValues ? ": takes one value beside design points"
                                       : ": set by the design points and given too"))
    , kind_(kind)
    , option_(&info)
{
}

OptionSelection DesignBase(const SweepChoices &sweep)
{
    for (const OptionInfo &info : Options())
        if (ListLength(sweep, info) > 1)
            throw DesignConflict(DesignConflict::Kind::SeveralValues, info);
    SweepChoices single = sweep;
    single.points.clear();
    single.seeds.clear();
    single.shardIndex = 0;
    single.shardCount = 1;
    return ExpandRuns(single, 0).front().selection;
}

void CheckDesignBeside(
    const std::array<bool, OptionCount> &sets, const std::array<bool, OptionCount> &given)
{
    for (const OptionInfo &info : Options())
        if (sets[OptionIndex(info)] && given[OptionIndex(info)])
            throw DesignConflict(DesignConflict::Kind::GivenToo, info);
}

void SetChoices(SweepChoices &sweep, const OptionInfo &info, const std::vector<std::string> &texts)
{
    if (!info.inWindow) {
        sweep.world[OptionIndex(info) - OptionGroupCount] = texts;
        return;
    }
    const auto g = static_cast<std::size_t>(info.group);
    sweep.choices[g].clear();
    sweep.others[g].clear();
    for (const std::string &text : texts) {
        OptionSelection selection;
        SetOption(selection, info, text);
        sweep.choices[g].push_back(selection.index[g]);
        sweep.others[g].push_back(selection.other[g]);
    }
}

bool RecordsWorld(const SweepChoices &sweep)
{
    const OptionSelection defaults;
    if (!sweep.points.empty())
        return std::any_of(sweep.points.begin(), sweep.points.end(),
            [&](const OptionSelection &point) { return point.shape != defaults.shape; });
    for (std::size_t w = 0; w < sweep.world.size(); ++w)
        for (const std::string &value : sweep.world[w])
            if (value != OptionText(defaults, WorldOptions()[w]))
                return true;
    return false;
}

void CheckShapes(const SweepChoices &sweep)
{
    if (!sweep.points.empty()) {
        for (const OptionSelection &point : sweep.points)
            CheckShape(point.shape);
        return;
    }
    // The largest population in the smallest world: the lists' values, or the defaults. Only
    // the world's whole numbers (size and population) decide whether a cell stays empty.
    OptionSelection worst;
    for (std::size_t w = 0; w < sweep.world.size(); ++w) {
        const OptionInfo &info = WorldOptions()[w];
        if (!info.shapeField || sweep.world[w].empty())
            continue;
        const bool smallest = info.shapeField == &WorldShape::Size;
        std::int32_t &field = worst.shape.*info.shapeField;
        field = smallest ? info.last : info.first;
        for (const std::string &value : sweep.world[w]) {
            OptionSelection one;
            SetOption(one, info, value);
            field = smallest ? std::min(field, one.shape.*info.shapeField)
                             : std::max(field, one.shape.*info.shapeField);
        }
    }
    CheckShape(worst.shape);
}

std::size_t ListLength(const SweepChoices &sweep, const OptionInfo &info)
{
    if (info.inWindow)
        return sweep.choices[static_cast<std::size_t>(info.group)].size();
    return std::max<std::size_t>(sweep.world[OptionIndex(info) - OptionGroupCount].size(), 1);
}

std::uint64_t RunCount(const SweepChoices &sweep)
{
    std::uint64_t runs = std::max<std::size_t>(sweep.seeds.size(), 1);
    if (!sweep.points.empty())
        return runs * sweep.points.size();
    for (const auto &choice : sweep.choices)
        runs *= choice.size();
    for (const auto &values : sweep.world)
        runs *= std::max<std::size_t>(values.size(), 1);
    return runs;
}

namespace {

    /// The lengths of the lists, in the odometer's order: the groups, then the world.
    std::array<std::size_t, OptionCount> ListLengths(const SweepChoices &sweep)
    {
        std::array<std::size_t, OptionCount> length {};
        for (std::size_t g = 0; g < OptionGroupCount; ++g)
            length[g] = sweep.choices[g].size();
        for (std::size_t w = 0; w < WorldOptionCount; ++w)
            length[OptionGroupCount + w] = std::max<std::size_t>(sweep.world[w].size(), 1);
        return length;
    }

    /// The selection at the odometer's place `at`.
    OptionSelection SelectionAt(
        const SweepChoices &sweep, const std::array<std::size_t, OptionCount> &at)
    {
        OptionSelection selection;
        for (std::size_t g = 0; g < OptionGroupCount; ++g) {
            selection.index[g] = sweep.choices[g][at[g]];
            if (selection.index[g] < 0)
                selection.other[g] = sweep.others[g][at[g]];
        }
        for (std::size_t w = 0; w < WorldOptionCount; ++w)
            if (!sweep.world[w].empty())
                SetOption(selection, WorldOptions()[w], sweep.world[w][at[OptionGroupCount + w]]);
        return selection;
    }

    /// The point's text of every option, which tells points apart.
    std::string PointKey(const OptionSelection &point)
    {
        std::string key;
        for (const OptionInfo &info : Options())
            key += OptionText(point, info) + '\n';
        return key;
    }

} // namespace

std::vector<RunSpec> ExpandRuns(const SweepChoices &sweep, std::uint32_t defaultSeed)
{
    const std::vector<std::uint32_t> seeds =
        sweep.seeds.empty() ? std::vector<std::uint32_t> { defaultSeed } : sweep.seeds;
    std::vector<RunSpec> runs;
    std::int64_t number = 0;
    const auto add = [&](const OptionSelection &selection, std::uint32_t seed) {
        if (++number % sweep.shardCount == sweep.shardIndex)
            runs.push_back({ number, selection, seed, sweep.start });
    };
    if (!sweep.points.empty()) {
        for (const OptionSelection &point : sweep.points)
            for (const std::uint32_t seed : seeds)
                add(point, seed);
        return runs;
    }
    // Odometer over the lists of the groups and of the world, the last one turning fastest.
    const std::array<std::size_t, OptionCount> length = ListLengths(sweep);
    std::array<std::size_t, OptionCount> at {};
    while (true) {
        const OptionSelection selection = SelectionAt(sweep, at);
        for (const std::uint32_t seed : seeds)
            add(selection, seed);
        std::size_t g = OptionCount;
        while (g > 0) {
            --g;
            if (++at[g] < length[g])
                break;
            at[g] = 0;
            if (g == 0)
                return runs;
        }
    }
}

RunSpec RunAt(const SweepChoices &sweep, std::uint64_t index, std::uint32_t defaultSeed)
{
    const std::uint64_t seeds = std::max<std::size_t>(sweep.seeds.size(), 1);
    RunSpec run { static_cast<std::int64_t>(index + 1), {},
        sweep.seeds.empty() ? defaultSeed : sweep.seeds[static_cast<std::size_t>(index % seeds)],
        sweep.start };
    std::uint64_t combination = index / seeds;
    if (!sweep.points.empty()) {
        run.selection = sweep.points[static_cast<std::size_t>(combination)];
        return run;
    }
    const std::array<std::size_t, OptionCount> length = ListLengths(sweep);
    std::array<std::size_t, OptionCount> at {};
    for (std::size_t l = OptionCount; l-- > 0;) {
        at[l] = combination % length[l];
        combination /= length[l];
    }
    run.selection = SelectionAt(sweep, at);
    return run;
}

bool PlaysAlike(const RunSpec &a, const RunSpec &b)
{
    return a.selection == b.selection && a.seed == b.seed && a.start == b.start;
}

PlanIndex::PlanIndex(const SweepChoices &sweep)
    : sweep_(sweep)
{
    for (std::size_t p = 0; p < sweep.points.size(); ++p)
        points_.emplace(PointKey(sweep.points[p]), p);
    for (const OptionInfo &info : Options()) {
        auto &places = lists_[OptionIndex(info)];
        const std::size_t length = ListLength(sweep, info);
        for (std::size_t i = 0; i < length; ++i) {
            OptionSelection selection;
            if (info.inWindow) {
                const auto g = static_cast<std::size_t>(info.group);
                selection.index[g] = sweep.choices[g][i];
                if (selection.index[g] < 0)
                    selection.other[g] = sweep.others[g][i];
            } else if (const auto &values = sweep.world[OptionIndex(info) - OptionGroupCount];
                       !values.empty()) {
                SetOption(selection, info, values[i]);
            }
            places.emplace(OptionText(selection, info), i);
        }
    }
    if (!std::is_sorted(sweep.seeds.begin(), sweep.seeds.end())) {
        seedOrder_.resize(sweep.seeds.size());
        for (std::size_t i = 0; i < seedOrder_.size(); ++i)
            seedOrder_[i] = static_cast<std::uint32_t>(i);
        std::sort(seedOrder_.begin(), seedOrder_.end(),
            [&](std::uint32_t a, std::uint32_t b) { return sweep.seeds[a] < sweep.seeds[b]; });
    }
}

std::optional<std::uint64_t> PlanIndex::Find(const RunSpec &run) const
{
    const auto &seeds = sweep_.seeds;
    std::uint64_t seedPlace = 0;
    const std::uint64_t seedCount = std::max<std::size_t>(seeds.size(), 1);
    if (!seeds.empty()) {
        std::optional<std::size_t> place;
        if (seedOrder_.empty()) {
            const auto at = std::lower_bound(seeds.begin(), seeds.end(), run.seed);
            if (at != seeds.end() && *at == run.seed)
                place = static_cast<std::size_t>(at - seeds.begin());
        } else {
            const auto at = std::lower_bound(seedOrder_.begin(), seedOrder_.end(), run.seed,
                [&](std::uint32_t i, std::uint32_t seed) { return seeds[i] < seed; });
            if (at != seedOrder_.end() && seeds[*at] == run.seed)
                place = *at;
        }
        if (!place)
            return std::nullopt;
        seedPlace = *place;
    }
    std::uint64_t combination = 0;
    if (!sweep_.points.empty()) {
        const auto at = points_.find(PointKey(run.selection));
        if (at == points_.end())
            return std::nullopt;
        combination = at->second;
    } else {
        for (const OptionInfo &info : Options()) {
            const auto &places = lists_[OptionIndex(info)];
            const auto at = places.find(OptionText(run.selection, info));
            if (at == places.end())
                return std::nullopt;
            combination = combination * places.size() + at->second;
        }
    }
    const std::uint64_t index = combination * seedCount + seedPlace;
    // The place found plays as the run, or the run is none of the sweep's (a start of another
    // grid, a value no text tells apart).
    if (!PlaysAlike(RunAt(sweep_, index, run.seed), run))
        return std::nullopt;
    return index;
}

void CheckRunCount(const SweepChoices &sweep)
{
    if (const std::uint64_t runs = RunCount(sweep); runs > MaxRuns)
        throw TooManyRuns(runs);
}

} // namespace korvane::play
