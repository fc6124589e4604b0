#include "options/options.hpp"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace korvane {
namespace {

    constexpr std::array<std::string_view, 4> RoundsItems { "50", "100", "150", "500" };
    constexpr std::array<std::string_view, 3> PlayModeItems { "move change", "move", "change" };
    constexpr std::array<std::string_view, 4> SearchDistItems { "3", "6", "9", "Global" };
    constexpr std::array<std::string_view, 5> ImpactItems { "d^2", "d", "d^1/2", "d^1/4", "R U" };
    constexpr std::array<std::string_view, 6> DistanceParItems { "nb", "0", "1", "2", "3", "4" };
    constexpr std::array<std::string_view, 6> ThresholdItems { "0.1", "0.3", "0.5", "0.7", "1.0",
        "2.0" };

    constexpr std::array<std::int32_t, 3> SearchRadii { 3, 6, 9 };
    constexpr std::array<std::int32_t, 6> Exponents { 0, 0, 1, 2, 3, 4 };
    constexpr std::array<double, 6> Thresholds { 0.1, 0.3, 0.5, 0.7, 1.0, 2.0 };

    constexpr std::int32_t MostAgents = MaxWorldSize * MaxWorldSize - 1;

    std::string NotOneOfItems(const OptionInfo &info, std::string_view given)
    {
        return NotOneOf(info.group, given);
    }

    std::string NotAThreshold(const OptionInfo &info, std::string_view text)
    {
        return Quoted(text) + " is not a threshold: a number >= 0 such as 0.25, or one of "
            + AcceptedValues(info.group);
    }

    std::string NotARoundLimit(const OptionInfo &info, std::string_view text)
    {
        return Quoted(text) + " is not a round limit: a whole number " + std::to_string(info.first)
            + ".." + std::to_string(info.last) + " such as 1000, or one of "
            + AcceptedValues(info.group);
    }

    std::string NotASize(const OptionInfo &info, std::string_view text)
    {
        return Quoted(text) + " is not a size " + std::to_string(info.first) + ".."
            + std::to_string(info.last)
            + " (on a smaller torus a ring of 17 cells would meet itself)";
    }

    std::string NotAPopulation(const OptionInfo &, std::string_view text)
    {
        return Quoted(text)
            + " is not a population 1..N^2 - 1 (a whole number, at least one cell left empty)";
    }

    std::string NotShares(const OptionInfo &, std::string_view text)
    {
        return Quoted(text)
            + " is not four shares P1,P2,P3,P4 in whole percent summing to 100, such as "
              "49,22,20,9";
    }

    constexpr std::array<OptionInfo, OptionCount> Table { {
        { .keyword = "rounds",
            .caption = "Rounds",
            .items = RoundsItems,
            .kind = ValueKind::WholeNumber,
            .first = 1,
            .last = MaxRoundLimit,
            .initialIndex = 1,
            .help = "round limit of each phase",
            .placeholder = "VALUE",
            .refusal = NotARoundLimit,
            .group = OptionGroup::Rounds,
            .inWindow = true },
        { .keyword = "mode",
            .caption = "Play Mode",
            .items = PlayModeItems,
            .kind = ValueKind::Captions,
            .initialIndex = 0,
            .help = "play mode",
            .placeholder = "VALUE",
            .refusal = NotOneOfItems,
            .group = OptionGroup::PlayMode,
            .inWindow = true },
        { .keyword = "search",
            .caption = "SearchDist",
            .items = SearchDistItems,
            .kind = ValueKind::Captions,
            .initialIndex = 2,
            .help = "search distance of a move",
            .placeholder = "VALUE",
            .refusal = NotOneOfItems,
            .group = OptionGroup::SearchDist,
            .inWindow = true },
        { .keyword = "impact",
            .caption = "impact(dist)",
            .items = ImpactItems,
            .kind = ValueKind::Captions,
            .initialIndex = 1,
            .help = "shape of the impact of distance",
            .placeholder = "VALUE",
            .refusal = NotOneOfItems,
            .group = OptionGroup::ImpactDist,
            .inWindow = true },
        { .keyword = "distance",
            .caption = "Distance Par",
            .items = DistanceParItems,
            .kind = ValueKind::Captions,
            .initialIndex = 5,
            .help = "distance exponent",
            .placeholder = "VALUE",
            .refusal = NotOneOfItems,
            .group = OptionGroup::DistancePar,
            .inWindow = true },
        { .keyword = "threshold",
            .caption = "Threshold",
            .items = ThresholdItems,
            .kind = ValueKind::Number,
            .initialIndex = 2,
            .help = "switching threshold",
            .placeholder = "VALUE",
            .refusal = NotAThreshold,
            .group = OptionGroup::Threshold,
            .inWindow = true },
        { .keyword = "size",
            .kind = ValueKind::WholeNumber,
            .first = MinWorldSize,
            .last = MaxWorldSize,
            .help = "side of the torus in cells, 35..2000 (default 55)",
            .placeholder = "N",
            .refusal = NotASize,
            .shapeField = &WorldShape::Size },
        { .keyword = "agents",
            .kind = ValueKind::WholeNumber,
            .first = 1,
            .last = MostAgents,
            .help = "population, 1..N^2 - 1 (default 2500)",
            .placeholder = "A",
            .refusal = NotAPopulation,
            .shapeField = &WorldShape::Population },
        { .keyword = "shares",
            .kind = ValueKind::Shares,
            .help = "the kinds' shares of the kind draw in whole percent, P1,P2,P3,P4 summing to "
                    "100; a list separates them with / (default 49,22,20,9)",
            .placeholder = "P1,P2,P3,P4",
            .listSeparator = '/',
            .refusal = NotShares },
    } };

    /// Each option's values in the model's terms, where the captions are numbers.
    constexpr std::array<std::int32_t, 4> RoundLimits { 50, 100, 150, 500 };

    constexpr std::array<const OptionInfo *, OptionGroupCount> Command { &Table[1], &Table[0],
        &Table[2], &Table[3], &Table[4], &Table[5] };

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

namespace {

    /// The index of the caption that the text names: the caption in any case, or a number equal
    /// to a caption's number ("9.0" for 9, "1" for 1.0).
    std::optional<std::int32_t> CaptionIndex(const OptionInfo &info, std::string_view text)
    {
        for (std::size_t i = 0; i < info.items.size(); ++i)
            if (SameInAnyCase(info.items[i], text))
                return static_cast<std::int32_t>(i);
        if (const auto value = PlainNumber(text))
            for (std::size_t i = 0; i < info.items.size(); ++i)
                if (PlainNumber(info.items[i]) == *value)
                    return static_cast<std::int32_t>(i);
        return std::nullopt;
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

    /// Sets a group to a value beyond its captions.
    void SetOther(OptionSelection &selection, OptionGroup group, double value)
    {
        selection[group] = -1;
        selection.other[static_cast<std::size_t>(group)] = value;
    }

    void SetCaption(OptionSelection &selection, OptionGroup group, std::int32_t index)
    {
        selection[group] = index;
        selection.other[static_cast<std::size_t>(group)] = 0.0;
    }

} // namespace

std::span<const OptionInfo> Options() { return Table; }

std::span<const OptionInfo, OptionGroupCount> OptionGroups()
{
    return std::span<const OptionInfo>(Table).first<OptionGroupCount>();
}

std::span<const OptionInfo> WorldOptions()
{
    return std::span<const OptionInfo>(Table).subspan(OptionGroupCount);
}

const OptionInfo &GroupInfo(OptionGroup group) { return Table[static_cast<std::size_t>(group)]; }

std::size_t OptionIndex(const OptionInfo &info)
{
    return static_cast<std::size_t>(&info - Table.data());
}

std::span<const OptionInfo *const, OptionGroupCount> CommandOrder() { return Command; }

const OptionInfo *FindOption(std::string_view keyword)
{
    for (const OptionInfo &info : Table)
        if (info.keyword == keyword)
            return &info;
    return nullptr;
}

const OptionInfo *FindWorldOption(std::string_view keyword)
{
    const OptionInfo *info = FindOption(keyword);
    return info && !info->inWindow ? info : nullptr;
}

const OptionInfo &WorldField(std::int32_t WorldShape::*field)
{
    for (const OptionInfo &info : WorldOptions())
        if (info.shapeField == field)
            return info;
    throw std::logic_error("no world option holds the field");
}

OptionSelection::OptionSelection()
{
    for (std::size_t g = 0; g < OptionGroupCount; ++g)
        index[g] = Table[g].initialIndex;
}

RunOptions ToRunOptions(const OptionSelection &s)
{
    const auto other = [&](OptionGroup g) { return s.other[static_cast<std::size_t>(g)]; };
    RunOptions o;
    o.RoundLimit = s[OptionGroup::Rounds] < 0
        ? static_cast<std::int32_t>(other(OptionGroup::Rounds))
        : RoundLimits[At(s, OptionGroup::Rounds)];
    o.PlayMode = static_cast<PlayMode>(At(s, OptionGroup::PlayMode));
    const auto search = At(s, OptionGroup::SearchDist);
    o.SearchGlobal = search == SearchRadii.size();
    o.SearchRadius = o.SearchGlobal ? SearchRadii.back() : SearchRadii[search];
    o.ImpactShape = static_cast<ImpactShape>(At(s, OptionGroup::ImpactDist));
    o.DistanceExponent = Exponents[At(s, OptionGroup::DistancePar)];
    o.Threshold = s[OptionGroup::Threshold] < 0 ? other(OptionGroup::Threshold)
                                                : Thresholds[At(s, OptionGroup::Threshold)];
    o.Shape = s.shape;
    return o;
}

std::optional<std::string> TrySetOption(
    OptionSelection &selection, const OptionInfo &info, std::string_view text)
{
    const auto refused = [&] { return info.refusal(info, text); };
    if (info.inWindow) {
        if (const auto index = CaptionIndex(info, text)) {
            SetCaption(selection, info.group, *index);
            return std::nullopt;
        }
    }
    switch (info.kind) {
    case ValueKind::Captions:
        return refused();
    case ValueKind::Number: {
        const auto value = PlainNumber(text);
        if (!value || *value < 0)
            return refused();
        SetOther(selection, info.group, *value == 0 ? 0.0 : *value); // -0 is 0
        return std::nullopt;
    }
    case ValueKind::WholeNumber: {
        const auto value = WholeNumber(text, info.first, info.last);
        if (!value)
            return refused();
        if (info.inWindow)
            SetOther(selection, info.group, *value);
        else
            selection.shape.*info.shapeField = *value;
        return std::nullopt;
    }
    case ValueKind::Shares: {
        const auto shares = SharesValue(text);
        if (!shares)
            return refused();
        selection.shape.Shares = *shares;
        return std::nullopt;
    }
    }
    return refused();
}

void SetOption(OptionSelection &selection, const OptionInfo &info, std::string_view text)
{
    if (const auto problem = TrySetOption(selection, info, text))
        throw BadInput(*problem);
}

std::string OptionText(const OptionSelection &selection, const OptionInfo &info)
{
    if (info.inWindow) {
        if (selection[info.group] >= 0)
            return std::string(SelectedCaption(selection, info.group));
        const double value = selection.other[static_cast<std::size_t>(info.group)];
        return info.kind == ValueKind::Number ? ShortestText(value)
                                              : std::to_string(static_cast<std::int64_t>(value));
    }
    if (info.kind == ValueKind::Shares)
        return SharesText(selection.shape.Shares);
    return std::to_string(selection.shape.*info.shapeField);
}

std::vector<std::string> ParseOptionList(const OptionInfo &info, std::string_view text)
{
    std::vector<std::string> parts;
    for (const std::string_view part : Split(text, info.listSeparator))
        parts.emplace_back(part);
    return OptionValues(info, parts);
}

std::vector<std::string> OptionValues(const OptionInfo &info, const std::vector<std::string> &given)
{
    std::vector<std::string> values;
    for (const std::string &part : given) {
        OptionSelection selection;
        SetOption(selection, info, part);
        std::string value = OptionText(selection, info);
        if (std::find(values.begin(), values.end(), value) != values.end())
            throw BadInput(Quoted(part) + " is given twice");
        values.push_back(std::move(value));
    }
    return values;
}

bool SameOption(const OptionSelection &a, const OptionSelection &b, const OptionInfo &info)
{
    return OptionText(a, info) == OptionText(b, info);
}

void CopyOption(OptionSelection &to, const OptionSelection &from, const OptionInfo &info)
{
    if (info.inWindow) {
        const auto g = static_cast<std::size_t>(info.group);
        to.index[g] = from.index[g];
        to.other[g] = from.other[g];
    } else if (info.kind == ValueKind::Shares)
        to.shape.Shares = from.shape.Shares;
    else
        to.shape.*info.shapeField = from.shape.*info.shapeField;
}

std::optional<std::string> TrySetOption(
    OptionSelection &selection, std::string_view keyword, std::string_view text)
{
    const OptionInfo *info = FindOption(keyword);
    assert(info);
    return TrySetOption(selection, *info, text);
}

std::string OptionText(const OptionSelection &selection, std::string_view keyword)
{
    const OptionInfo *info = FindOption(keyword);
    assert(info);
    return OptionText(selection, *info);
}

std::string ThresholdText(const OptionSelection &selection)
{
    return OptionText(selection, GroupInfo(OptionGroup::Threshold));
}

void SetThreshold(OptionSelection &selection, double value)
{
    const auto caption = std::find(Thresholds.begin(), Thresholds.end(), value);
    if (caption != Thresholds.end())
        SetCaption(selection, OptionGroup::Threshold,
            static_cast<std::int32_t>(caption - Thresholds.begin()));
    else
        SetOther(selection, OptionGroup::Threshold, value);
}

std::string BeyondCaptions(const OptionInfo &info)
{
    if (!info.inWindow || info.kind == ValueKind::Captions)
        return "";
    if (info.kind == ValueKind::Number)
        return " or any number >= 0";
    return " or any whole number " + std::to_string(info.first) + ".." + std::to_string(info.last);
}

std::vector<std::pair<std::string_view, std::string>> WorldBeyondWindow(
    const OptionSelection &selection)
{
    const OptionSelection window;
    std::vector<std::pair<std::string_view, std::string>> options;
    for (const OptionInfo &info : WorldOptions()) {
        std::string text = OptionText(selection, info);
        if (text != OptionText(window, info))
            options.emplace_back(info.keyword, std::move(text));
    }
    return options;
}

std::string SharesText(const KindShares &shares)
{
    std::string text;
    for (const std::int32_t share : shares)
        text += (text.empty() ? "" : ",") + std::to_string(share);
    return text;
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

const OptionInfo &CrowdedShapeOption()
{
    for (const OptionInfo &info : WorldOptions())
        if (info.shapeField == &WorldShape::Population)
            return info;
    throw std::logic_error("no world option holds the population");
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
    CheckSeedsOnce(seeds);
    return seeds;
}

void CheckSeedsOnce(const std::vector<std::uint32_t> &seeds)
{
    auto sorted = seeds;
    std::sort(sorted.begin(), sorted.end());
    if (const auto twice = std::adjacent_find(sorted.begin(), sorted.end()); twice != sorted.end())
        throw BadInput(std::to_string(*twice) + " is given twice");
}

} // namespace korvane
