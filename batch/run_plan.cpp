#include "batch/run_plan.hpp"

#include <algorithm>

namespace korvane::batch {

std::string NotAJobCount(std::string_view given)
{
    return Quoted(given) + " is not a number of parallel runs 1.." + std::to_string(MaxJobs);
}

std::uint64_t RunCount(const SweepChoices &sweep)
{
    std::uint64_t runs = std::max<std::size_t>(sweep.seeds.size(), 1);
    if (!sweep.points.empty())
        return runs * sweep.points.size();
    for (const auto &choice : sweep.choices)
        runs *= choice.size();
    return runs;
}

std::vector<RunSpec> ExpandRuns(const SweepChoices &sweep, std::uint32_t defaultSeed)
{
    const std::vector<std::uint32_t> seeds =
        sweep.seeds.empty() ? std::vector<std::uint32_t> { defaultSeed } : sweep.seeds;
    std::vector<RunSpec> runs;
    std::int64_t number = 0;
    if (!sweep.points.empty()) {
        for (const OptionSelection &point : sweep.points)
            for (const std::uint32_t seed : seeds)
                if (++number % sweep.shardCount == sweep.shardIndex)
                    runs.push_back({ number, point, seed });
        return runs;
    }
    OptionSelection selection;
    // Odometer over the six lists, the last one turning fastest.
    std::array<std::size_t, OptionGroupCount> at {};
    while (true) {
        for (std::size_t g = 0; g < OptionGroupCount; ++g)
            selection.index[g] = sweep.choices[g][at[g]];
        for (const std::uint32_t seed : seeds) {
            ++number;
            if (number % sweep.shardCount == sweep.shardIndex)
                runs.push_back({ number, selection, seed });
        }
        std::size_t g = OptionGroupCount;
        while (g > 0) {
            --g;
            if (++at[g] < sweep.choices[g].size())
                break;
            at[g] = 0;
            if (g == 0)
                return runs;
        }
    }
}

} // namespace korvane::batch
