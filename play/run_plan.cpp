#include "play/run_plan.hpp"

#include "text/quoted.hpp"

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

std::vector<std::vector<OptionValue>> DefaultLists()
{
    std::vector<std::vector<OptionValue>> lists;
    for (const OptionInfo &info : Options())
        lists.push_back({ info.initial });
    return lists;
}

OptionSelection DesignBase(const SweepChoices &sweep)
{
    OptionSelection base;
    for (const OptionInfo &info : Options()) {
        const auto &list = sweep.List(info);
        if (list.size() > 1)
            throw DesignConflict(DesignConflict::Kind::SeveralValues, info);
        base[info] = list.front();
    }
    return base;
}

void CheckDesignBeside(const std::vector<bool> &sets, const std::vector<bool> &given)
{
    for (const OptionInfo &info : Options())
        if (sets[OptionIndex(info)] && given[OptionIndex(info)])
            throw DesignConflict(DesignConflict::Kind::GivenToo, info);
}

bool RecordsWorld(const SweepChoices &sweep)
{
    const auto offDefault = [](const OptionSelection &selection) {
        return !WorldBeyondWindow(selection).empty();
    };
    if (!sweep.points.empty())
        return std::any_of(sweep.points.begin(), sweep.points.end(), offDefault);
    for (const OptionInfo &info : Options())
        if (!InWindow(info))
            for (const OptionValue &value : sweep.List(info))
                if (value != info.initial)
                    return true;
    return false;
}

std::optional<OptionProblem> SweepProblem(const SweepChoices &sweep)
{
    if (!sweep.points.empty()) {
        for (const OptionSelection &point : sweep.points)
            if (auto problem = ProblemOf(point))
                return problem;
        return std::nullopt;
    }
    // The hardest combination: each option's worst value where it has one, by its value in
    // the model's terms, and the first value of the others.
    OptionSelection hardest;
    for (const OptionInfo &info : Options()) {
        const auto &list = sweep.List(info);
        const auto before = [&](const OptionValue &a, const OptionValue &b) {
            return ModelValue(info, a) < ModelValue(info, b);
        };
        hardest[info] = info.worst == Worst::Least
            ? *std::min_element(list.begin(), list.end(), before)
            : info.worst == Worst::Most ? *std::max_element(list.begin(), list.end(), before)
                                        : list.front();
    }
    return ProblemOf(hardest);
}

void CheckSweep(const SweepChoices &sweep)
{
    if (const auto problem = SweepProblem(sweep))
        throw OptionsConflict(*problem);
}

std::uint64_t RunCount(const SweepChoices &sweep)
{
    std::uint64_t runs = std::max<std::size_t>(sweep.seeds.size(), 1);
    if (!sweep.points.empty())
        return runs * sweep.points.size();
    for (const auto &list : sweep.lists)
        runs *= list.size();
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
    // Odometer over the lists, the last one turning fastest.
    const std::size_t lists = sweep.lists.size();
    std::vector<std::size_t> at(lists, 0);
    OptionSelection selection;
    while (true) {
        for (std::size_t l = 0; l < lists; ++l)
            selection.values[l] = sweep.lists[l][at[l]];
        for (const std::uint32_t seed : seeds)
            add(selection, seed);
        std::size_t l = lists;
        while (l > 0) {
            --l;
            if (++at[l] < sweep.lists[l].size())
                break;
            at[l] = 0;
            if (l == 0)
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
