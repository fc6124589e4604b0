#include "options/options.hpp"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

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

    constexpr std::array<WorldOptionInfo, 3> WorldOptionTable { {
        { "size", "side of the torus in cells, 35..2000 (default 55)", "N", ',' },
        { "agents", "population, 1..N^2 - 1 (default 2500)", "A", ',' },
        { "shares",
            "the kinds' shares of the kind draw in whole percent, P1,P2,P3,P4 summing to 100; a "
            "list separates them with / (default 49,22,20,9)",
            "P1,P2,P3,P4", '/' },
    } };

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

    std::vector<std::string_view> Split(std::string_view text, char separator = ',')
    {
        std::vector<std::string_view> parts;
        while (true) {
            const auto comma = text.find(separator);
            parts.push_back(text.substr(0, comma));
            if (comma == std::string_view::npos)
                return parts;
            text.remove_prefix(comma + 1);
        }
    }

    /// A number in plain decimal, with an exponent if need be ("0.25", "1e-3", ".5"), read in
    /// the classic locale whatever the program's is.
    std::optional<double> PlainNumber(std::string_view text)
    {
        const auto mantissa = text.substr(0, text.find_first_of("eE"));
        const auto digits = mantissa.find_first_of("0123456789");
        if (text.empty() || digits == std::string_view::npos
            || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos
            || mantissa.find_first_not_of("0123456789.") != std::string_view::npos
            || std::count(mantissa.begin(), mantissa.end(), '.') > 1)
            return std::nullopt;
        if (mantissa.size() < text.size()) {
            auto exponent = text.substr(mantissa.size() + 1);
            if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-'))
                exponent.remove_prefix(1);
            if (exponent.empty() || exponent.find_first_not_of("0123456789") != exponent.npos)
                return std::nullopt;
        }
        std::istringstream in { std::string(text) };
        in.imbue(std::locale::classic());
        double value = 0;
        in >> std::noskipws >> value;
        if (in.fail() || in.peek() != std::char_traits<char>::eof() || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

    /// A whole number in plain decimal digits, without a sign, within first..last.
    std::optional<std::uint64_t> Digits(
        std::string_view text, std::uint64_t first, std::uint64_t last)
    {
        std::uint64_t value = 0;
        const auto *end = text.data() + text.size();
        const auto result = std::from_chars(text.data(), end, value);
        if (text.empty() || result.ec != std::errc {} || result.ptr != end || value < first
            || value > last)
            return std::nullopt;
        return value;
    }

    std::optional<std::int32_t> WholeNumber(
        std::string_view text, std::int32_t first, std::int32_t last)
    {
        const auto value =
            Digits(text, static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(last));
        if (!value)
            return std::nullopt;
        return static_cast<std::int32_t>(*value);
    }

    std::string ShortestText(double value)
    {
        for (int precision = 1;; ++precision) {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
            if (precision >= 17 || PlainNumber(buffer) == value)
                return buffer;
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
    const auto threshold = s[OptionGroup::Threshold];
    o.Threshold = threshold < 0 ? s.otherThreshold : Thresholds[At(s, OptionGroup::Threshold)];
    o.Shape = s.shape;
    return o;
}

void SetThreshold(OptionSelection &selection, double value)
{
    const auto caption = std::find(Thresholds.begin(), Thresholds.end(), value);
    const bool isCaption = caption != Thresholds.end();
    selection[OptionGroup::Threshold] =
        isCaption ? static_cast<std::int32_t>(caption - Thresholds.begin()) : -1;
    selection.otherThreshold = isCaption ? 0.0 : value;
}

std::string ThresholdText(const OptionSelection &selection)
{
    if (selection[OptionGroup::Threshold] < 0)
        return ShortestText(selection.otherThreshold);
    return std::string(SelectedCaption(selection, OptionGroup::Threshold));
}

std::string OptionText(const OptionSelection &selection, std::string_view keyword)
{
    if (keyword == "threshold")
        return ThresholdText(selection);
    if (keyword == "size")
        return std::to_string(selection.shape.Size);
    if (keyword == "agents")
        return std::to_string(selection.shape.Population);
    if (keyword == "shares")
        return SharesText(selection.shape.Shares);
    const OptionGroupInfo *info = FindOption(keyword);
    assert(info);
    return std::string(SelectedCaption(selection, info->group));
}

std::span<const WorldOptionInfo> WorldOptions() { return WorldOptionTable; }

const WorldOptionInfo *FindWorldOption(std::string_view keyword)
{
    for (const WorldOptionInfo &info : WorldOptionTable)
        if (info.keyword == keyword)
            return &info;
    return nullptr;
}

std::vector<std::pair<std::string_view, std::string>> WorldBeyondWindow(
    const OptionSelection &selection)
{
    const OptionSelection window;
    std::vector<std::pair<std::string_view, std::string>> options;
    for (const WorldOptionInfo &info : WorldOptionTable) {
        std::string text = OptionText(selection, info.keyword);
        if (text != OptionText(window, info.keyword))
            options.emplace_back(info.keyword, std::move(text));
    }
    return options;
}

namespace {

    std::optional<double> ThresholdValue(std::string_view text)
    {
        if (const auto item = MatchItem(OptionGroup::Threshold, text))
            return Thresholds[static_cast<std::size_t>(*item)];
        const auto value = PlainNumber(text);
        if (!value || *value < 0)
            return std::nullopt;
        return *value == 0 ? 0.0 : *value; // -0 is 0
    }

    std::string NotAThreshold(std::string_view text)
    {
        return Quoted(text) + " is not a threshold: a number >= 0 such as 0.25, or one of "
            + AcceptedValues(OptionGroup::Threshold);
    }

    std::string NotASize(std::string_view text)
    {
        return Quoted(text) + " is not a size " + std::to_string(MinWorldSize) + ".."
            + std::to_string(MaxWorldSize)
            + " (on a smaller torus a ring of 17 cells would meet itself)";
    }

    std::string NotAPopulation(std::string_view text)
    {
        return Quoted(text)
            + " is not a population 1..N^2 - 1 (a whole number, at least one cell left empty)";
    }

    std::string NotShares(std::string_view text)
    {
        return Quoted(text)
            + " is not four shares P1,P2,P3,P4 in whole percent summing to 100, such as "
              "49,22,20,9";
    }

    std::optional<KindShares> SharesValue(std::string_view text)
    {
        const auto parts = Split(text);
        if (parts.size() != KindCount)
            return std::nullopt;
        KindShares shares {};
        std::int32_t sum = 0;
        for (std::size_t k = 0; k < shares.size(); ++k) {
            const auto share = WholeNumber(parts[k], 0, 100);
            if (!share)
                return std::nullopt;
            shares[k] = *share;
            sum += *share;
        }
        if (sum != 100)
            return std::nullopt;
        return shares;
    }

    constexpr std::int32_t MostAgents = MaxWorldSize * MaxWorldSize - 1;

} // namespace

double ParseThreshold(std::string_view text)
{
    if (const auto value = ThresholdValue(text))
        return *value;
    throw BadInput(NotAThreshold(text));
}

std::vector<double> ParseThresholds(std::string_view text)
{
    std::vector<double> values;
    for (const std::string_view part : Split(text)) {
        const double value = ParseThreshold(part);
        if (std::find(values.begin(), values.end(), value) != values.end())
            throw BadInput(Quoted(part) + " is given twice");
        values.push_back(value);
    }
    return values;
}

std::string SharesText(const KindShares &shares)
{
    std::string text;
    for (const std::int32_t share : shares)
        text += (text.empty() ? "" : ",") + std::to_string(share);
    return text;
}

void SetWorldOption(OptionSelection &selection, std::string_view keyword, std::string_view text)
{
    assert(FindWorldOption(keyword));
    if (const auto problem = TrySetOption(selection, keyword, text))
        throw BadInput(*problem);
}

std::optional<std::string> TrySetOption(
    OptionSelection &selection, std::string_view keyword, std::string_view text)
{
    if (keyword == "threshold") {
        const auto value = ThresholdValue(text);
        if (!value)
            return NotAThreshold(text);
        SetThreshold(selection, *value);
    } else if (keyword == "size") {
        const auto size = WholeNumber(text, MinWorldSize, MaxWorldSize);
        if (!size)
            return NotASize(text);
        selection.shape.Size = *size;
    } else if (keyword == "agents") {
        const auto agents = WholeNumber(text, 1, MostAgents);
        if (!agents)
            return NotAPopulation(text);
        selection.shape.Population = *agents;
    } else if (keyword == "shares") {
        const auto shares = SharesValue(text);
        if (!shares)
            return NotShares(text);
        selection.shape.Shares = *shares;
    } else {
        assert(false);
    }
    return std::nullopt;
}

std::vector<std::string> ParseWorldOptionList(std::string_view keyword, std::string_view text)
{
    const WorldOptionInfo *info = FindWorldOption(keyword);
    assert(info);
    std::vector<std::string> values;
    for (const std::string_view part : Split(text, info->listSeparator)) {
        OptionSelection selection;
        SetWorldOption(selection, keyword, part);
        std::string value = OptionText(selection, keyword);
        if (std::find(values.begin(), values.end(), value) != values.end())
            throw BadInput(Quoted(part) + " is given twice");
        values.push_back(std::move(value));
    }
    return values;
}

std::optional<std::string> ShapeProblem(const WorldShape &shape)
{
    if (shape.Population < shape.Cells())
        return std::nullopt;
    const std::string side = std::to_string(shape.Size);
    return std::to_string(shape.Population) + " agents leave no empty cell in a " + side + " x "
        + side + " world of " + std::to_string(shape.Cells()) + " cells: its population is 1.."
        + std::to_string(shape.Cells() - 1);
}

void CheckShape(const WorldShape &shape)
{
    if (const auto problem = ShapeProblem(shape))
        throw BadInput(*problem);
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

std::string Quoted(std::string_view text)
{
    // A value is cut after `QuotedLimit` characters, at a character's first byte so that a
    // UTF-8 character is never split, and its length said instead.
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xc0) != 0x80 && characters++ == QuotedLimit)
            return "\"" + OneLine(text.substr(0, at)) + "...\" (" + std::to_string(text.size())
                + " bytes)";
    return "\"" + OneLine(text) + "\"";
}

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
    const auto value = Digits(text, 0, SeedLimit);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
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
