#include "play/sweep_runs.hpp"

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

WorldColumns RecordsWorld(const SweepChoices &sweep)
{
    WorldColumns columns;
    for (const OptionSelection &point : sweep.points)
        columns |= WorldColumns::Of(point);
    if (sweep.points.empty())
        for (const OptionInfo &info : Options())
            for (const OptionValue &value : sweep.List(info))
                columns.Add(info, value);
    return columns;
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

namespace {

    /// The selection at the odometer's place `at`: each option's value at its place in its
    /// list.
    OptionSelection SelectionAt(const SweepChoices &sweep, const std::vector<std::size_t> &at)
    {
        OptionSelection selection;
        for (std::size_t l = 0; l < sweep.lists.size(); ++l)
            selection.values[l] = sweep.lists[l][at[l]];
        return selection;
    }

} // namespace

std::vector<NumberedRun> ExpandRuns(const SweepChoices &sweep, std::uint32_t defaultSeed)
{
    const std::vector<std::uint32_t> seeds =
        sweep.seeds.empty() ? std::vector<std::uint32_t> { defaultSeed } : sweep.seeds;
    std::vector<NumberedRun> runs;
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
    while (true) {
        const OptionSelection selection = SelectionAt(sweep, at);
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

NumberedRun RunAt(const SweepChoices &sweep, std::uint64_t index, std::uint32_t defaultSeed)
{
    const std::uint64_t seeds = std::max<std::size_t>(sweep.seeds.size(), 1);
    NumberedRun run { static_cast<std::int64_t>(index + 1), {},
        sweep.seeds.empty() ? defaultSeed : sweep.seeds[static_cast<std::size_t>(index % seeds)],
        sweep.start };
    std::uint64_t combination = index / seeds;
    if (!sweep.points.empty()) {
        run.selection = sweep.points[static_cast<std::size_t>(combination)];
        return run;
    }
    std::vector<std::size_t> at(sweep.lists.size(), 0);
    for (std::size_t l = sweep.lists.size(); l-- > 0;) {
        at[l] = static_cast<std::size_t>(combination % sweep.lists[l].size());
        combination /= sweep.lists[l].size();
    }
    run.selection = SelectionAt(sweep, at);
    return run;
}

bool PlaysAlike(const NumberedRun &a, const NumberedRun &b)
{
    return a.selection == b.selection && a.seed == b.seed && a.start == b.start;
}

PlanIndex::PlanIndex(const SweepChoices &sweep)
    : sweep_(sweep)
{
    for (std::size_t p = 0; p < sweep.points.size(); ++p)
        points_.emplace(sweep.points[p], p);
    for (const auto &list : sweep.lists) {
        auto &places = lists_.emplace_back();
        for (std::size_t i = 0; i < list.size(); ++i)
            places.emplace(list[i], i);
    }
    if (!std::is_sorted(sweep.seeds.begin(), sweep.seeds.end())) {
        seedOrder_.resize(sweep.seeds.size());
        for (std::size_t i = 0; i < seedOrder_.size(); ++i)
            seedOrder_[i] = static_cast<std::uint32_t>(i);
        std::sort(seedOrder_.begin(), seedOrder_.end(),
            [&](std::uint32_t a, std::uint32_t b) { return sweep.seeds[a] < sweep.seeds[b]; });
    }
}

std::optional<std::uint64_t> PlanIndex::Find(const NumberedRun &run) const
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
        const auto at = points_.find(run.selection);
        if (at == points_.end())
            return std::nullopt;
        combination = at->second;
    } else {
        for (std::size_t l = 0; l < lists_.size(); ++l) {
            const auto &places = lists_[l];
            const auto at = places.find(run.selection.values[l]);
            if (at == places.end())
                return std::nullopt;
            combination = combination * places.size() + at->second;
        }
    }
    const std::uint64_t index = combination * seedCount + seedPlace;
    // The place found plays as the run, or the run is none of the sweep's (a start of another
    // grid).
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
