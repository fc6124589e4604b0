#include "model/options.hpp"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>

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

    constexpr std::array<OptionGroupInfo, OptionGroupCount> Groups { {
        { OptionGroup::Rounds, "Rounds", "rounds", RoundsItems, 1, "round limit of each phase" },
        { OptionGroup::PlayMode, "Play Mode", "mode", PlayModeItems, 0, "play mode" },
        { OptionGroup::SearchDist, "SearchDist", "search", SearchDistItems, 2,
            "search distance of a move" },
        { OptionGroup::ImpactDist, "impact(dist)", "impact", ImpactItems, 1,
            "shape of the impact of distance" },
        { OptionGroup::DistancePar, "Distance Par", "distance", DistanceParItems, 5,
            "distance exponent" },
        { OptionGroup::Threshold, "Threshold", "threshold", ThresholdItems, 2,
            "switching threshold" },
    } };

    constexpr std::array<OptionGroup, OptionGroupCount> Command { OptionGroup::PlayMode,
        OptionGroup::Rounds, OptionGroup::SearchDist, OptionGroup::ImpactDist,
        OptionGroup::DistancePar, OptionGroup::Threshold };

    std::size_t At(const OptionSelection &s, OptionGroup g)
    {
        const auto i = s[g];
        assert(i >= 0 && static_cast<std::size_t>(i) < GroupInfo(g).items.size());
        return static_cast<std::size_t>(i);
    }

    bool SameInAnyCase(std::string_view a, std::string_view b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x))
                == std::tolower(static_cast<unsigned char>(y));
        });
    }

    std::vector<std::string_view> Split(std::string_view text)
    {
        std::vector<std::string_view> parts;
        while (true) {
            const auto comma = text.find(',');
            parts.push_back(text.substr(0, comma));
            if (comma == std::string_view::npos)
                return parts;
            text.remove_prefix(comma + 1);
        }
    }

} // namespace

std::span<const OptionGroupInfo, OptionGroupCount> OptionGroups() { return Groups; }

const OptionGroupInfo &GroupInfo(OptionGroup group)
{
    return Groups[static_cast<std::size_t>(group)];
}

std::span<const OptionGroup, OptionGroupCount> CommandOrder() { return Command; }

const OptionGroupInfo *FindOption(std::string_view keyword)
{
    for (const OptionGroupInfo &info : Groups)
        if (info.keyword == keyword)
            return &info;
    return nullptr;
}

OptionSelection::OptionSelection()
{
    for (std::size_t g = 0; g < OptionGroupCount; ++g)
        index[g] = Groups[g].initialIndex;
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

std::string OneLine(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\t')
            line += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            line += std::string("\\x") + Hex[byte >> 4] + Hex[byte & 15];
        else
            line += c;
    }
    return line;
}

std::string Quoted(std::string_view text) { return "\"" + OneLine(text) + "\""; }

std::string ShownCaption(std::string_view caption)
{
    return caption.find(' ') != std::string_view::npos ? Quoted(caption) : std::string(caption);
}

std::string AcceptedValues(OptionGroup group)
{
    std::string text;
    for (const auto item : GroupInfo(group).items) {
        if (!text.empty())
            text += ", ";
        text += ShownCaption(item);
    }
    return text;
}

std::string NotOneOf(OptionGroup group, std::string_view given)
{
    return Quoted(given) + " is not one of " + AcceptedValues(group);
}

std::optional<std::int32_t> MatchItem(OptionGroup group, std::string_view text)
{
    const auto items = GroupInfo(group).items;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (SameInAnyCase(items[i], text))
            return static_cast<std::int32_t>(i);
    return std::nullopt;
}

std::int32_t ParseItem(OptionGroup group, std::string_view text)
{
    if (const auto item = MatchItem(group, text))
        return *item;
    throw BadInput(NotOneOf(group, text));
}

std::vector<std::int32_t> ParseItems(OptionGroup group, std::string_view text)
{
    std::vector<std::int32_t> chosen;
    for (const std::string_view part : Split(text)) {
        const std::int32_t index = ParseItem(group, part);
        if (std::find(chosen.begin(), chosen.end(), index) != chosen.end())
            throw BadInput(Quoted(part) + " is given twice");
        chosen.push_back(index);
    }
    return chosen;
}

std::string NotASeed(std::string_view given)
{
    return Quoted(given) + " is not a seed (a whole number 0.." + std::to_string(SeedLimit) + ")";
}

std::optional<std::uint32_t> ParseSeed(std::string_view text)
{
    std::uint64_t value = 0;
    const auto *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc {} || result.ptr != end || value > SeedLimit)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::vector<std::uint32_t> ParseSeeds(std::string_view text)
{
    std::vector<std::uint32_t> seeds;
    for (const std::string_view part : Split(text)) {
        const auto dots = part.find("..");
        if (dots == std::string_view::npos) {
            const auto seed = ParseSeed(part);
            if (!seed)
                throw BadInput(NotASeed(part));
            seeds.push_back(*seed);
            continue;
        }
        const auto first = ParseSeed(part.substr(0, dots));
        const auto last = ParseSeed(part.substr(dots + 2));
        if (!first || !last || *first > *last)
            throw BadInput(Quoted(part) + " is not a range FIRST..LAST of seeds 0.."
                + std::to_string(SeedLimit) + " with FIRST <= LAST");
        if (seeds.size() + (std::uint64_t { *last } - *first + 1) > MaxSeeds)
            throw BadInput(
                Quoted(part) + " holds more than " + std::to_string(MaxSeeds) + " seeds");
        for (std::uint64_t s = *first; s <= *last; ++s)
            seeds.push_back(static_cast<std::uint32_t>(s));
    }
    auto sorted = seeds;
    std::sort(sorted.begin(), sorted.end());
    if (const auto twice = std::adjacent_find(sorted.begin(), sorted.end()); twice != sorted.end())
        throw BadInput(std::to_string(*twice) + " is given twice");
    return seeds;
}

} // namespace korvane
