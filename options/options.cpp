#include "options/options.hpp"

#include "model/impact.hpp"
#include "model/ring_geometry.hpp"
#include "text/plain_number.hpp"
#include "text/quoted.hpp"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <type_traits>

namespace korvane {
namespace {

    /// An enumerator as an item's value: its place in the enumeration.
    template <class Enum> constexpr std::int32_t Code(Enum e)
    {
        return static_cast<std::int32_t>(e);
    }

    /// The search's value for "Global": the whole grid, its radius left at the default (it is
    /// not consulted).
    constexpr std::int32_t GlobalSearch = 0;

    constexpr std::array<OptionItem, 4> RoundsItems { {
        { "50", 50 },
        { "100", 100 },
        { "150", 150 },
        { "500", 500 },
    } };
    constexpr std::array<OptionItem, 3> PlayModeItems { {
        { "move change", Code(PlayMode::MoveChange) },
        { "move", Code(PlayMode::Move) },
        { "change", Code(PlayMode::Change) },
    } };
    constexpr std::array<OptionItem, 4> SearchItems { {
        { "3", 3 },
        { "6", 6 },
        { "9", 9 },
        { "Global", GlobalSearch },
    } };
    constexpr std::array<OptionItem, 5> ImpactItems { {
        { "d^2", Code(ImpactShape::Square) },
        { "d", Code(ImpactShape::Linear) },
        { "d^1/2", Code(ImpactShape::SquareRoot) },
        { "d^1/4", Code(ImpactShape::FourthRoot) },
        { "R U", Code(ImpactShape::RU) },
    } };
    // "nb" and "0" are both exponent 0.
    constexpr std::array<OptionItem, 6> DistanceItems { {
        { "nb", 0 },
        { "0", 0 },
        { "1", 1 },
        { "2", 2 },
        { "3", 3 },
        { "4", 4 },
    } };
    constexpr std::array<OptionItem, 6> ThresholdItems { {
        { "0.1", 0.1 },
        { "0.3", 0.3 },
        { "0.5", 0.5 },
        { "0.7", 0.7 },
        { "1.0", 1.0 },
        { "2.0", 2.0 },
    } };

    constexpr Rgb Cream { 255, 251, 240 };
    constexpr Rgb MedGray { 160, 160, 164 };

    constexpr std::int32_t MostAgents = MaxWorldSize * MaxWorldSize - 1;

    /// The value as a field of `RunOptions` holds it.
    template <class Field> void Assign(Field &field, const OptionValue &value)
    {
        if constexpr (std::is_enum_v<Field>)
            field = static_cast<Field>(std::get<std::int32_t>(value));
        else if constexpr (std::is_arithmetic_v<Field>)
            field = std::get<Field>(value);
        else {
            const Numbers &numbers = std::get<Numbers>(value);
            for (std::size_t i = 0; i < field.size(); ++i)
                field[i] = static_cast<typename Field::value_type>(numbers.values[i]);
        }
    }

    /// A field of `RunOptions` as a value.
    template <class Field> OptionValue ValueOfField(const Field &field)
    {
        if constexpr (std::is_enum_v<Field>)
            return static_cast<std::int32_t>(field);
        else if constexpr (std::is_arithmetic_v<Field>)
            return field;
        else {
            Numbers numbers;
            numbers.count = static_cast<std::int32_t>(field.size());
            for (std::size_t i = 0; i < field.size(); ++i)
                numbers.values[i] = static_cast<double>(field[i]);
            return numbers;
        }
    }

    /// The member of `RunOptions` that the path of members reaches (`&RunOptions::Shape,
    /// &WorldShape::Size`), as an option's field.
    template <auto... Path>
    constexpr OptionField Member {
        [](RunOptions &options, const OptionValue &value) { Assign((options.*....*Path), value); },
        [](const RunOptions &options) { return ValueOfField((options.*....*Path)); },
    };

    /// The search's rings, or `GlobalSearch` for the whole grid.
    constexpr OptionField Search {
        [](RunOptions &options, const OptionValue &value) {
            const std::int32_t rings = std::get<std::int32_t>(value);
            options.SearchGlobal = rings == GlobalSearch;
            options.SearchRadius = options.SearchGlobal ? RunOptions {}.SearchRadius : rings;
        },
        [](const RunOptions &options) -> OptionValue {
            return options.SearchGlobal ? GlobalSearch : options.SearchRadius;
        },
    };

    std::optional<std::string> PopulationProblem(const RunOptions &options)
    {
        const WorldShape &shape = options.Shape;
        if (shape.Population < shape.Cells())
            return std::nullopt;
        const std::string side = std::to_string(shape.Size);
        return std::to_string(shape.Population) + " agents leave no empty cell in a " + side + " x "
            + side + " world of " + std::to_string(shape.Cells()) + " cells: its population is 1.."
            + std::to_string(shape.Cells() - 1);
    }

    /// "four" for 4: how many numbers a value holds, in a message.
    std::string CountWord(std::int32_t count)
    {
        static constexpr std::array<std::string_view, 10> Words { "no", "one", "two", "three",
            "four", "five", "six", "seven", "eight", "nine" };
        return count >= 0 && count < static_cast<std::int32_t>(Words.size())
            ? std::string(Words[static_cast<std::size_t>(count)])
            : std::to_string(count);
    }

    std::string NotOneOfItems(const OptionInfo &info, std::string_view given)
    {
        return NotOneOf(info, given);
    }

    /// "0..1000000": the range of a number or of each of several, in a message.
    std::string NumberRange(const OptionInfo &info)
    {
        return "0.." + std::to_string(static_cast<std::int64_t>(info.most));
    }

    std::string NotAThreshold(const OptionInfo &info, std::string_view text)
    {
        return Quoted(text) + " is not a threshold: a number " + NumberRange(info)
            + " such as 0.25, or one of " + AcceptedValues(info);
    }

    std::string NotSocialDistances(const OptionInfo &info, std::string_view text)
    {
        return Quoted(text) + " is not " + CountWord(info.count) + " social distances "
            + std::string(info.placeholder) + ", each a number " + NumberRange(info) + ", such as "
            + ValueText(info, info.initial);
    }

    std::string NotRings(const OptionInfo &info, std::string_view text)
    {
        return Quoted(text) + " is not a number of rings: a whole number "
            + std::to_string(info.first) + ".." + std::to_string(info.last);
    }

    /// The most rings a world can hold: those of the widest one.
    constexpr std::int32_t MostRings = (MaxWorldSize - 1) / 2;
    static_assert(SmallestSideFor(MostRings) <= MaxWorldSize);

    /// A world too narrow for the rings, blamed on the impact's where they are the widest.
    std::optional<std::string> ImpactReach(const RunOptions &options)
    {
        if (options.ImpactRings < options.SupportRings)
            return std::nullopt;
        return ReachProblem(options);
    }

    /// The same, blamed on the support's rings otherwise.
    std::optional<std::string> SupportReach(const RunOptions &options)
    {
        return ReachProblem(options);
    }

    std::string NotARoundLimit(const OptionInfo &info, std::string_view text)
    {
        return Quoted(text) + " is not a round limit: a whole number " + std::to_string(info.first)
            + ".." + std::to_string(info.last) + " such as 1000, or one of " + AcceptedValues(info);
    }

    std::string NotASize(const OptionInfo &info, std::string_view text)
    {
        return Quoted(text) + " is not a size " + std::to_string(info.first) + ".."
            + std::to_string(info.last) + " (on a smaller torus a ring of "
            + std::to_string(SupportRadius) + " cells would meet itself)";
    }

    std::string NotAPopulation(const OptionInfo &info, std::string_view text)
    {
        return Quoted(text) + " is not a population " + std::to_string(info.first) + ".."
            + std::string(info.lastShown) + " (a whole number, at least one cell left empty)";
    }

    std::string NotShares(const OptionInfo &info, std::string_view text)
    {
        return Quoted(text) + " is not " + CountWord(info.count) + " shares "
            + std::string(info.placeholder) + " in whole percent summing to "
            + std::to_string(info.sum) + ", such as " + ValueText(info, info.initial);
    }

    constexpr Numbers WindowShares()
    {
        Numbers shares;
        const KindShares window = WorldShape {}.Shares;
        for (std::size_t k = 0; k < window.size(); ++k)
            shares.values[k] = window[k];
        shares.count = KindCount;
        return shares;
    }

    /// The rows, made on first use (`RunOptions`' defaults are no constants).
    const auto &Table()
    {
        static const std::array rows {
            OptionInfo { .keyword = "rounds",
                .kind = ValueKind::WholeNumber,
                .items = RoundsItems,
                .initial = RunOptions {}.RoundLimit,
                .first = 1,
                .last = MaxRoundLimit,
                .help = "round limit of each phase",
                .placeholder = "VALUE",
                .refusal = NotARoundLimit,
                .field = Member<&RunOptions::RoundLimit>,
                .window = { .caption = "Rounds",
                    .name = "RadioGroup1",
                    .order = 0,
                    .left = 212,
                    .top = 529,
                    .width = 125,
                    .height = 60,
                    .columns = 2,
                    .face = GroupFace::Fixed,
                    .backdrop = Cream,
                    .panelRow = 1,
                    .panelColumn = 1 } },
            OptionInfo { .keyword = "mode",
                .kind = ValueKind::Captions,
                .items = PlayModeItems,
                .initial = Item { 0 },
                .help = "play mode",
                .more = "a move phase, then a change phase; or one of them",
                .placeholder = "VALUE",
                .refusal = NotOneOfItems,
                .field = Member<&RunOptions::PlayMode>,
                .commandFirst = true,
                .window = { .caption = "Play Mode",
                    .name = "RadioGroup3",
                    .order = 1,
                    .left = 345,
                    .top = 529,
                    .width = 133,
                    .height = 60,
                    .columns = 1,
                    .face = GroupFace::Proportional,
                    .backdrop = Cream,
                    .panelRow = 1,
                    .panelColumn = 2 } },
            OptionInfo { .keyword = "search",
                .kind = ValueKind::Captions,
                .items = SearchItems,
                .initial = Item { 2 },
                .help = "search distance of a move",
                .more = "in rings, or the whole grid (Global)",
                .placeholder = "VALUE",
                .refusal = NotOneOfItems,
                .field = Search,
                .window = { .caption = "SearchDist",
                    .name = "RadioGroup9",
                    .order = 5,
                    .left = 345,
                    .top = 600,
                    .width = 133,
                    .height = 60,
                    .columns = 2,
                    .face = GroupFace::Proportional,
                    .backdrop = Cream,
                    .panelRow = 2,
                    .panelColumn = 2 } },
            OptionInfo { .keyword = "impact",
                .kind = ValueKind::Captions,
                .items = ImpactItems,
                .initial = Item { 1 },
                .help = "shape of the impact of distance",
                .placeholder = "VALUE",
                .refusal = NotOneOfItems,
                .field = Member<&RunOptions::ImpactShape>,
                .window = { .caption = "impact(dist)",
                    .name = "RadioGroup6",
                    .order = 3,
                    .left = 486,
                    .top = 597,
                    .width = 156,
                    .height = 63,
                    .columns = 2,
                    .face = GroupFace::Proportional,
                    .backdrop = MedGray,
                    .panelRow = 2,
                    .panelColumn = 3 } },
            OptionInfo { .keyword = "distance",
                .kind = ValueKind::Captions,
                .items = DistanceItems,
                .initial = Item { 5 },
                .help = "distance exponent",
                .placeholder = "VALUE",
                .refusal = NotOneOfItems,
                .field = Member<&RunOptions::DistanceExponent>,
                .window = { .caption = "Distance Par",
                    .name = "RadioGroup5",
                    .order = 2,
                    .left = 486,
                    .top = 529,
                    .width = 156,
                    .height = 63,
                    .columns = 2,
                    .face = GroupFace::Proportional,
                    .backdrop = Cream,
                    .panelRow = 1,
                    .panelColumn = 3 } },
            OptionInfo { .keyword = "threshold",
                .kind = ValueKind::Number,
                .items = ThresholdItems,
                .initial = RunOptions {}.Threshold,
                .most = MaxThreshold,
                .help = "switching threshold",
                .more = "the switching-cost factor",
                .placeholder = "VALUE",
                .refusal = NotAThreshold,
                .field = Member<&RunOptions::Threshold>,
                .window = { .caption = "Threshold",
                    .name = "RadioGroup7",
                    .order = 4,
                    .left = 212,
                    .top = 597,
                    .width = 125,
                    .height = 63,
                    .columns = 2,
                    .face = GroupFace::Proportional,
                    .backdrop = MedGray,
                    .panelRow = 2,
                    .panelColumn = 1 } },
            OptionInfo { .keyword = "size",
                .kind = ValueKind::WholeNumber,
                .initial = WorldShape {}.Size,
                .first = MinWorldSize,
                .last = MaxWorldSize,
                .help = "side of the torus in cells",
                .placeholder = "N",
                .refusal = NotASize,
                .field = Member<&RunOptions::Shape, &WorldShape::Size>,
                .worst = Worst::Least,
                .byStart = ByStart::Set,
                .columns = "world" },
            OptionInfo { .keyword = "agents",
                .kind = ValueKind::WholeNumber,
                .initial = WorldShape {}.Population,
                .first = 1,
                .last = MostAgents,
                .lastShown = "N^2 - 1",
                .help = "population",
                .more = "at least one cell stays empty",
                .placeholder = "A",
                .refusal = NotAPopulation,
                .field = Member<&RunOptions::Shape, &WorldShape::Population>,
                .problem = PopulationProblem,
                .worst = Worst::Most,
                .byStart = ByStart::Set,
                .columns = "world" },
            OptionInfo { .keyword = "shares",
                .kind = ValueKind::WholeNumbers,
                .initial = WindowShares(),
                .first = 0,
                .last = 100,
                .count = KindCount,
                .sum = 100,
                .help = "the kinds' shares of the kind draw in whole percent",
                .placeholder = "P1,P2,P3,P4",
                .listSeparator = '/',
                .refusal = NotShares,
                .field = Member<&RunOptions::Shape, &WorldShape::Shares>,
                .byStart = ByStart::Unused,
                .columns = "world" },
            OptionInfo { .keyword = "social_distances",
                .kind = ValueKind::Numbers,
                .initial = Member<&RunOptions::SocialDistances>.read(RunOptions {}),
                .count = std::tuple_size_v<SocialDistances>,
                .most = MaxSocialDistance,
                .help = "social distance of an empty cell, then of the kinds 1-2, 1-3, 1-4, 2-3, "
                        "2-4 and 3-4",
                .more = "each pair's both ways; a kind is at 0 from itself",
                .placeholder = "E,D12,D13,D14,D23,D24,D34",
                .listSeparator = '/',
                .refusal = NotSocialDistances,
                .field = Member<&RunOptions::SocialDistances> },
            OptionInfo { .keyword = "impact_rings",
                .kind = ValueKind::WholeNumber,
                .initial = RunOptions {}.ImpactRings,
                .first = 1,
                .last = MostRings,
                .help = "rings of a cell's impact",
                .more = "a world is at least 2R + 1 cells wide",
                .placeholder = "R",
                .refusal = NotRings,
                .field = Member<&RunOptions::ImpactRings>,
                .problem = ImpactReach,
                .worst = Worst::Most },
            OptionInfo { .keyword = "support_rings",
                .kind = ValueKind::WholeNumber,
                .initial = RunOptions {}.SupportRings,
                .first = 1,
                .last = MostRings,
                .help = "rings of a kind's switching support",
                .more = "a world is at least 2R + 1 cells wide",
                .placeholder = "R",
                .refusal = NotRings,
                .field = Member<&RunOptions::SupportRings>,
                .problem = SupportReach,
                .worst = Worst::Most },
        };
        return rows;
    }

    /// The rows in the order of `order(a) < order(b)`, stable.
    template <class Before> std::vector<const OptionInfo *> Ordered(Before before)
    {
        std::vector<const OptionInfo *> rows;
        for (const OptionInfo &info : Table())
            rows.push_back(&info);
        std::stable_sort(rows.begin(), rows.end(), before);
        return rows;
    }

    bool SameInAnyCase(std::string_view a, std::string_view b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x))
                == std::tolower(static_cast<unsigned char>(y));
        });
    }

    std::optional<std::int32_t> WholeNumber(
        std::string_view text, std::int32_t first, std::int32_t last)
    {
        const auto value =
            PlainDigits(text, static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(last));
        if (!value)
            return std::nullopt;
        return static_cast<std::int32_t>(*value);
    }

    /// The item that the text names: its caption in any case, or a number equal to its
    /// caption's number ("9.0" for 9, "1" for 1.0).
    std::optional<std::int32_t> CaptionIndex(const OptionInfo &info, std::string_view text)
    {
        for (std::size_t i = 0; i < info.items.size(); ++i)
            if (SameInAnyCase(info.items[i].caption, text))
                return static_cast<std::int32_t>(i);
        if (const auto value = PlainNumber(text))
            for (std::size_t i = 0; i < info.items.size(); ++i)
                if (PlainNumber(info.items[i].caption) == *value)
                    return static_cast<std::int32_t>(i);
        return std::nullopt;
    }

    /// Several numbers separated by commas, as the option takes them.
    std::optional<Numbers> NumbersValue(const OptionInfo &info, std::string_view text)
    {
        const auto parts = Split(text);
        if (parts.size() != static_cast<std::size_t>(info.count)
            || parts.size() > Numbers::Capacity)
            return std::nullopt;
        Numbers numbers;
        numbers.count = info.count;
        double sum = 0;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            std::optional<double> number;
            if (info.kind == ValueKind::WholeNumbers) {
                if (const auto whole = WholeNumber(parts[k], info.first, info.last))
                    number = *whole;
            } else if (const auto plain = PlainNumber(parts[k]);
                       plain && *plain >= 0 && *plain <= info.most) {
                number = *plain == 0 ? 0.0 : *plain; // -0 is 0
            }
            if (!number)
                return std::nullopt;
            numbers.values[k] = *number;
            sum += *number;
        }
        if (info.sum != 0 && sum != info.sum)
            return std::nullopt;
        return numbers;
    }

} // namespace

std::span<const OptionInfo> Options() { return Table(); }

std::span<const OptionInfo *const> WindowGroups()
{
    static const std::vector<const OptionInfo *> rows = [] {
        auto all = Ordered([](const OptionInfo *a, const OptionInfo *b) {
            return a->window.order < b->window.order;
        });
        std::erase_if(all, [](const OptionInfo *info) { return !InWindow(*info); });
        return all;
    }();
    return rows;
}

std::span<const OptionInfo *const> CommandOrder()
{
    static const std::vector<const OptionInfo *> rows = Ordered(
        [](const OptionInfo *a, const OptionInfo *b) { return a->commandFirst > b->commandFirst; });
    return rows;
}

std::size_t OptionIndex(const OptionInfo &info)
{
    return static_cast<std::size_t>(&info - Table().data());
}

const OptionInfo *FindOption(std::string_view keyword)
{
    for (const OptionInfo &info : Table())
        if (info.keyword == keyword)
            return &info;
    return nullptr;
}

std::string FlagOf(const OptionInfo &info)
{
    std::string flag = "--" + std::string(info.keyword);
    std::replace(flag.begin(), flag.end(), '_', '-');
    return flag;
}

const OptionInfo *FindFlag(std::string_view flag)
{
    for (const OptionInfo &info : Table())
        if (FlagOf(info) == flag)
            return &info;
    return nullptr;
}

OptionSelection::OptionSelection()
{
    for (const OptionInfo &info : Table())
        values.push_back(info.initial);
}

const OptionValue &ModelValue(const OptionInfo &info, const OptionValue &value)
{
    if (const Item *item = std::get_if<Item>(&value))
        return info.items[static_cast<std::size_t>(item->index)].value;
    return value;
}

RunOptions ToRunOptions(const OptionSelection &selection)
{
    RunOptions options;
    for (const OptionInfo &info : Table())
        info.field.land(options, ModelValue(info, selection[info]));
    return options;
}

RunOptions ToRunOptions(const OptionSelection &selection, std::shared_ptr<const Start> start)
{
    RunOptions options = ToRunOptions(selection);
    if (start) {
        options.Shape.Size = start->size;
        options.Shape.Population = start->Population();
        options.start = std::move(start);
    }
    return options;
}

OptionSelection AsPlayed(OptionSelection selection, const std::shared_ptr<const Start> &start)
{
    if (!start)
        return selection;
    const RunOptions options = ToRunOptions(selection, start);
    for (const OptionInfo &info : Table())
        if (info.byStart == ByStart::Set)
            selection[info] = info.field.read(options);
    return selection;
}

OptionRead ReadOption(const OptionInfo &info, std::string_view text)
{
    const auto refused = [&] { return OptionRead { std::nullopt, info.refusal(info, text) }; };
    if (const auto index = CaptionIndex(info, text))
        return { ItemValue(info, *index), {} };
    switch (info.kind) {
    case ValueKind::Captions:
        return refused();
    case ValueKind::Number: {
        const auto value = PlainNumber(text);
        if (!value || *value < 0 || *value > info.most)
            return refused();
        return { *value == 0 ? 0.0 : *value, {} }; // -0 is 0
    }
    case ValueKind::WholeNumber: {
        const auto value = WholeNumber(text, info.first, info.last);
        if (!value)
            return refused();
        return { *value, {} };
    }
    case ValueKind::WholeNumbers:
    case ValueKind::Numbers: {
        const auto numbers = NumbersValue(info, text);
        if (!numbers)
            return refused();
        return { *numbers, {} };
    }
    }
    return refused();
}

OptionValue ValueOf(const OptionInfo &info, std::string_view text)
{
    OptionRead read = ReadOption(info, text);
    if (!read.value)
        throw BadInput(read.problem);
    return *read.value;
}

std::string ValueText(const OptionInfo &info, const OptionValue &value)
{
    if (const auto index = ItemOf(info, value))
        return std::string(info.items[static_cast<std::size_t>(*index)].caption);
    if (const auto *whole = std::get_if<std::int32_t>(&value))
        return std::to_string(*whole);
    if (const auto *number = std::get_if<double>(&value))
        return ShortestText(*number);
    const Numbers &numbers = std::get<Numbers>(value);
    std::string text;
    for (std::int32_t k = 0; k < numbers.count; ++k) {
        const double number = numbers.values[static_cast<std::size_t>(k)];
        text += (k == 0 ? "" : ",")
            + (info.kind == ValueKind::WholeNumbers
                    ? std::to_string(static_cast<std::int64_t>(number))
                    : ShortestText(number));
    }
    return text;
}

std::optional<std::string> TrySetOption(
    OptionSelection &selection, const OptionInfo &info, std::string_view text)
{
    OptionRead read = ReadOption(info, text);
    if (!read.value)
        return std::move(read.problem);
    selection[info] = *read.value;
    return std::nullopt;
}

void SetOption(OptionSelection &selection, const OptionInfo &info, std::string_view text)
{
    selection[info] = ValueOf(info, text);
}

std::string OptionText(const OptionSelection &selection, const OptionInfo &info)
{
    return ValueText(info, selection[info]);
}

std::vector<OptionValue> ReadList(const OptionInfo &info, std::string_view text)
{
    std::vector<std::string> parts;
    for (const std::string_view part : Split(text, info.listSeparator))
        parts.emplace_back(part);
    return ReadValues(info, parts);
}

std::vector<OptionValue> ReadValues(const OptionInfo &info, const std::vector<std::string> &texts)
{
    std::vector<OptionValue> values;
    for (const std::string &text : texts) {
        OptionValue value = ValueOf(info, text);
        if (std::find(values.begin(), values.end(), value) != values.end())
            throw BadInput(Quoted(text) + " is given twice");
        values.push_back(std::move(value));
    }
    return values;
}

bool IsValue(const OptionInfo &info, const OptionValue &value)
{
    switch (info.kind) {
    case ValueKind::Captions: {
        const Item *item = std::get_if<Item>(&value);
        return item && item->index >= 0
            && static_cast<std::size_t>(item->index) < info.items.size();
    }
    case ValueKind::Number:
        if (!std::holds_alternative<double>(value))
            return false;
        break;
    case ValueKind::WholeNumber:
        if (!std::holds_alternative<std::int32_t>(value))
            return false;
        break;
    case ValueKind::WholeNumbers:
    case ValueKind::Numbers:
        if (!std::holds_alternative<Numbers>(value))
            return false;
        break;
    }
    const OptionRead read = ReadOption(info, ValueText(info, value));
    return read.value == value;
}

std::optional<std::int32_t> ItemOf(const OptionInfo &info, const OptionValue &value)
{
    if (const Item *item = std::get_if<Item>(&value))
        return item->index;
    for (std::size_t i = 0; i < info.items.size(); ++i)
        if (info.items[i].value == value)
            return static_cast<std::int32_t>(i);
    return std::nullopt;
}

OptionValue ItemValue(const OptionInfo &info, std::int32_t index)
{
    assert(index >= 0 && static_cast<std::size_t>(index) < info.items.size());
    if (info.kind == ValueKind::Captions)
        return Item { index };
    return info.items[static_cast<std::size_t>(index)].value;
}

std::vector<std::pair<std::string_view, std::string>> WorldBeyondWindow(
    const OptionSelection &selection)
{
    std::vector<std::pair<std::string_view, std::string>> options;
    for (const OptionInfo &info : Table())
        if (!InWindow(info) && selection[info] != info.initial)
            options.emplace_back(info.keyword, OptionText(selection, info));
    return options;
}

WorldColumns::WorldColumns(bool all)
{
    if (all)
        for (const OptionInfo &info : Table())
            if (!InWindow(info))
                bits_ |= 1u << OptionIndex(info);
}

WorldColumns WorldColumns::Of(const OptionSelection &selection)
{
    WorldColumns columns;
    for (const OptionInfo &info : Table())
        columns.Add(info, selection[info]);
    return columns;
}

void WorldColumns::Add(const OptionInfo &info, const OptionValue &value)
{
    if (InWindow(info) || value == info.initial)
        return;
    bits_ |= 1u << OptionIndex(info);
    if (!info.columns.empty())
        for (const OptionInfo &other : Table())
            if (other.columns == info.columns)
                bits_ |= 1u << OptionIndex(other);
}

bool WorldColumns::Has(const OptionInfo &info) const
{
    return (bits_ >> OptionIndex(info) & 1u) != 0;
}

WorldColumns WorldColumns::FromBits(std::uint32_t bits)
{
    WorldColumns columns;
    columns.bits_ = bits & WorldColumns(true).bits_;
    return columns;
}

std::optional<OptionProblem> ProblemOf(const OptionSelection &selection)
{
    return ProblemOf(ToRunOptions(selection));
}

std::optional<OptionProblem> ProblemOf(const RunOptions &options)
{
    for (const OptionInfo &info : Table())
        if (info.problem)
            if (auto message = info.problem(options))
                return OptionProblem { &info, std::move(*message) };
    return std::nullopt;
}

void CheckTogether(const RunOptions &options)
{
    if (const auto problem = ProblemOf(options))
        throw OptionsConflict(*problem);
}

void CheckTogether(const OptionSelection &selection) { CheckTogether(ToRunOptions(selection)); }

std::string ShownCaption(std::string_view caption)
{
    return caption.find(' ') != std::string_view::npos ? Quoted(caption) : std::string(caption);
}

std::string AcceptedValues(const OptionInfo &info)
{
    std::string text;
    for (const OptionItem &item : info.items) {
        if (!text.empty())
            text += ", ";
        text += ShownCaption(item.caption);
    }
    return text;
}

std::string NotOneOf(const OptionInfo &info, std::string_view given)
{
    return Quoted(given) + " is not one of " + AcceptedValues(info);
}

std::string BeyondCaptions(const OptionInfo &info)
{
    if (info.items.empty())
        return "";
    switch (info.kind) {
    case ValueKind::Number:
        return " or any number " + NumberRange(info);
    case ValueKind::WholeNumber:
        return " or any whole number " + std::to_string(info.first) + ".."
            + std::to_string(info.last);
    default:
        return "";
    }
}

std::string Description(const OptionInfo &info)
{
    std::string text(info.help);
    if (!info.items.empty())
        return text;
    switch (info.kind) {
    case ValueKind::WholeNumber:
        text += ", " + std::to_string(info.first) + ".."
            + (info.lastShown.empty() ? std::to_string(info.last) : std::string(info.lastShown));
        break;
    case ValueKind::Number:
        text += ", any number " + NumberRange(info);
        break;
    case ValueKind::WholeNumbers:
    case ValueKind::Numbers:
        text += ", " + std::string(info.placeholder);
        if (info.kind == ValueKind::Numbers)
            text += " each " + NumberRange(info);
        if (info.sum != 0)
            text += " summing to " + std::to_string(info.sum);
        break;
    case ValueKind::Captions:
        break;
    }
    if (info.listSeparator != ',')
        text += std::string("; a list separates them with ") + info.listSeparator;
    return text + " (default " + ValueText(info, info.initial) + ")";
}

std::string FlagHelp(const OptionInfo &info)
{
    if (info.items.empty())
        return Description(info);
    return std::string(info.help) + ": " + AcceptedValues(info) + BeyondCaptions(info)
        + " (default " + ShownCaption(ValueText(info, info.initial)) + ")";
}

} // namespace korvane
