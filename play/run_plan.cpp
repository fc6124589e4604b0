#include "play/run_plan.hpp"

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
    constexpr std::size_t Lists = OptionCount;
    std::array<std::size_t, Lists> length {};
    for (std::size_t g = 0; g < OptionGroupCount; ++g)
        length[g] = sweep.choices[g].size();
    for (std::size_t w = 0; w < WorldOptionCount; ++w)
        length[OptionGroupCount + w] = std::max<std::size_t>(sweep.world[w].size(), 1);
    std::array<std::size_t, Lists> at {};
    while (true) {
        OptionSelection selection;
        for (std::size_t g = 0; g < OptionGroupCount; ++g) {
            selection.index[g] = sweep.choices[g][at[g]];
            if (selection.index[g] < 0)
                selection.other[g] = sweep.others[g][at[g]];
        }
        for (std::size_t w = 0; w < WorldOptionCount; ++w)
            if (!sweep.world[w].empty())
                SetOption(selection, WorldOptions()[w], sweep.world[w][at[OptionGroupCount + w]]);
        for (const std::uint32_t seed : seeds)
            add(selection, seed);
        std::size_t g = Lists;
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

void CheckRunCount(const SweepChoices &sweep)
{
    if (const std::uint64_t runs = RunCount(sweep); runs > MaxRuns)
        throw TooManyRuns(runs);
}

} // namespace korvane::play
