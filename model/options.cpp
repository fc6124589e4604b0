#include "model/options.hpp"

#include <cassert>

namespace korvane {
namespace {

    constexpr std::array<std::string_view, 4> RoundsItems { "50", "100", "150", "500" };
    constexpr std::array<std::string_view, 3> PlayModeItems { "move change", "move", "change" };
    constexpr std::array<std::string_view, 4> SearchDistItems { "3", "6", "9", "Global" };
    constexpr std::array<std::string_view, 5> ImpactItems { "d^2", "d", "d^1/2", "d^1/4", "R U" };
    constexpr std::array<std::string_view, 6> DistanceParItems { "nb", "0", "1", "2", "3", "4" };
    constexpr std::array<std::string_view, 6> ThresholdItems { "0.1", "0.3", "0.5", "0.7", "1.0",
        "2.0" };

    constexpr std::array<std::int32_t, 4> RoundLimits { 50, 100, 150, 500 };
    constexpr std::array<std::int32_t, 3> SearchRadii { 3, 6, 9 };
    constexpr std::array<std::int32_t, 6> Exponents { 0, 0, 1, 2, 3, 4 };
    constexpr std::array<double, 6> Thresholds { 0.1, 0.3, 0.5, 0.7, 1.0, 2.0 };

    const std::array<OptionGroupInfo, OptionGroupCount> Groups { {
        { "Rounds", RoundsItems, 1 },
        { "Play Mode", PlayModeItems, 0 },
        { "SearchDist", SearchDistItems, 2 },
        { "impact(dist)", ImpactItems, 1 },
        { "Distance Par", DistanceParItems, 5 },
        { "Threshold", ThresholdItems, 2 },
    } };

    std::size_t At(const OptionSelection &s, OptionGroup g)
    {
        const auto i = s[g];
        assert(i >= 0 && static_cast<std::size_t>(i) < GroupInfo(g).items.size());
        return static_cast<std::size_t>(i);
    }

} // namespace

const OptionGroupInfo &GroupInfo(OptionGroup group)
{
    return Groups[static_cast<std::size_t>(group)];
}

RunOptions ToRunOptions(const OptionSelection &s)
{
    RunOptions o;
    o.RoundLimit = RoundLimits[At(s, OptionGroup::Rounds)];
    o.PlayMode = static_cast<PlayMode>(At(s, OptionGroup::PlayMode));
    const auto search = At(s, OptionGroup::SearchDist);
    o.SearchGlobal = search == SearchRadii.size();
    o.SearchRadius = o.SearchGlobal ? SearchRadii.back() : SearchRadii[search];
    o.ImpactShape = static_cast<ImpactShape>(At(s, OptionGroup::ImpactDist));
    o.DistanceExponent = Exponents[At(s, OptionGroup::DistancePar)];
    o.Threshold = Thresholds[At(s, OptionGroup::Threshold)];
    return o;
}

std::optional<std::int32_t> FindItem(OptionGroup group, std::string_view caption)
{
    const auto items = GroupInfo(group).items;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == caption)
            return static_cast<std::int32_t>(i);
    return std::nullopt;
}

std::string_view SelectedCaption(const OptionSelection &selection, OptionGroup group)
{
    return GroupInfo(group).items[At(selection, group)];
}

} // namespace korvane
