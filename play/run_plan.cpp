#include "play/run_plan.hpp"

#include <algorithm>

namespace korvane::play {

std::string NotAJobCount(std::string_view given)
{
    return Quoted(given) + " is not a number of parallel runs 1.." + std::to_string(MaxJobs);
}

void SetThresholds(SweepChoices &sweep, const std::vector<double> &values)
{
    auto &items = sweep.choices[static_cast<std::size_t>(OptionGroup::Threshold)];
    items.clear();
    for (const double value : values) {
        OptionSelection selection;
        SetThreshold(selection, value);
        items.push_back(selection[OptionGroup::Threshold]);
    }
    sweep.thresholds = values;
}

bool RecordsWorld(const SweepChoices &sweep)
{
    const OptionSelection defaults;
    if (!sweep.points.empty())
        return std::any_of(sweep.points.begin(), sweep.points.end(),
            [&](const OptionSelection &point) { return point.shape != defaults.shape; });
    for (std::size_t w = 0; w < sweep.world.size(); ++w)
        for (const std::string &value : sweep.world[w])
            if (value != OptionText(defaults, WorldOptions()[w].keyword))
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
    // The largest population in the smallest world: the lists' values, or the defaults.
    OptionSelection worst;
    const auto &sizes = sweep.world[0];
    const auto &populations = sweep.world[1];
    if (!sizes.empty())
        worst.shape.Size = MaxWorldSize;
    if (!populations.empty())
        worst.shape.Population = 1;
    for (const std::string &value : sizes) {
        OptionSelection one;
        SetWorldOption(one, WorldOptions()[0].keyword, value);
        worst.shape.Size = std::min(worst.shape.Size, one.shape.Size);
    }
    for (const std::string &value : populations) {
        OptionSelection one;
        SetWorldOption(one, WorldOptions()[1].keyword, value);
        worst.shape.Population = std::max(worst.shape.Population, one.shape.Population);
    }
    CheckShape(worst.shape);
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
    // Odometer over the six lists of the groups and the three of the world, the last one
    // turning fastest.
    constexpr std::size_t Lists = OptionGroupCount + 3;
    std::array<std::size_t, Lists> length {};
    for (std::size_t g = 0; g < OptionGroupCount; ++g)
        length[g] = sweep.choices[g].size();
    for (std::size_t w = 0; w < 3; ++w)
        length[OptionGroupCount + w] = std::max<std::size_t>(sweep.world[w].size(), 1);
    std::array<std::size_t, Lists> at {};
    while (true) {
        OptionSelection selection;
        for (std::size_t g = 0; g < OptionGroupCount; ++g)
            selection.index[g] = sweep.choices[g][at[g]];
        const auto threshold = static_cast<std::size_t>(OptionGroup::Threshold);
        if (selection.index[threshold] < 0)
            SetThreshold(selection, sweep.thresholds[at[threshold]]);
        for (std::size_t w = 0; w < 3; ++w)
            if (!sweep.world[w].empty())
                SetWorldOption(
                    selection, WorldOptions()[w].keyword, sweep.world[w][at[OptionGroupCount + w]]);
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

} // namespace korvane::play
