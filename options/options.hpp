#pragma once

#include "model/run_options.hpp"
#include "model/world.hpp"
#include "text/bad_input.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace korvane {

/// A value of an option of captions alone: which of its items, by its place among them (from 0).
/// "nb" and "0" of the distance exponent are two items of one exponent, and two values.
struct Item
{
    std::int32_t index = 0;

    friend bool operator==(const Item &, const Item &) = default;
    friend bool operator<(const Item &a, const Item &b) { return a.index < b.index; }
};

/// Several numbers that are one value, given as "49,22,20,9": the kinds' shares. Only the first
/// `count` are used; the rest stay 0.
struct Numbers
{
    static constexpr std::size_t Capacity = 8;
    std::array<double, Capacity> values {};
    std::int32_t count = 0;

    friend bool operator==(const Numbers &, const Numbers &) = default;
    friend bool operator<(const Numbers &a, const Numbers &b)
    {
        return a.count != b.count ? a.count < b.count : a.values < b.values;
    }
};

/// An option's value, in the type that its row's kind gives it (`ValueKind`).
using OptionValue = std::variant<Item, std::int32_t, double, Numbers>;

/// What an option's values are, which decides how its text is read, written and checked, and
/// which type its `OptionValue` holds.
enum class ValueKind {
    Captions, ///< one of its items (mode, search, impact, distance): an `Item`
    Number, ///< any number >= 0, its items' captions among them (threshold): a `double`
    WholeNumber, ///< a whole number first..last in digits, its items' captions among them if any
                 ///< (rounds, size, agents): a `std::int32_t`
    WholeNumbers, ///< `count` whole numbers first..last separated by commas, adding up to `sum`
                  ///< unless it is 0 (shares): `Numbers`
    Numbers, ///< `count` numbers >= 0 separated by commas: `Numbers`
};

/// One of an option's items: the window's caption and the value it stands for in the model's
/// terms (the number of a round limit, a threshold or an exponent; an enumerator's place, a
/// search's rings). An option of captions alone stores the item itself (`Item`), so that two
/// captions of one value stay two values.
struct OptionItem
{
    std::string_view caption;
    OptionValue value;
};

/// A colour of the window, 0..255 each.
struct Rgb
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

/// The two Japanese Gothic faces of the window, 13 pixels, bold in a group's caption and items.
enum class GroupFace {
    Fixed, ///< "ＭＳ ゴシック"
    Proportional, ///< "ＭＳ Ｐゴシック"
};

/// How the window and the page show an option that is one of the window's groups; an option
/// beyond the window has none (an empty `caption`).
struct GroupLayout
{
    std::string_view caption; ///< the group's caption, "impact(dist)"
    std::string_view name; ///< the window's control, "RadioGroup6"
    std::int32_t order = 0; ///< place among the groups in the window's stacking and tab order
    std::int32_t left = 0; ///< position and size in the window's client area, in pixels
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t columns = 1; ///< the items fill the columns top to bottom, the first one first
    GroupFace face = GroupFace::Proportional;
    Rgb backdrop; ///< the group's background
    std::int32_t panelRow = 1; ///< the page's panel: a grid of two rows of three, from 1
    std::int32_t panelColumn = 1;
};

/// Where an option's value lands in the run's options, and where it is read back from them: a
/// member of `RunOptions` (or of its `Shape`), the value in the model's terms (`ModelValue`).
struct OptionField
{
    void (*land)(RunOptions &options, const OptionValue &value) = nullptr;
    OptionValue (*read)(const RunOptions &options) = nullptr;
};

/// What a start file (`--start`) does to an option's value.
enum class ByStart {
    Free, ///< nothing: the option keeps its value
    Set, ///< the start sets it (the world's size and population), and it is refused beside one
    Unused, ///< the start leaves it unused (the shares of a drawn population), and it is refused
            ///< beside one
};

/// Which of a list's values is hardest for the checks of the options together: the one a
/// sweep is checked with before any run (a population the largest, a world the smallest).
enum class Worst { None, Least, Most };

/// One option: a group of the window or an option beyond it, an option of korvane-batch, a
/// column of a design file and of the tables, a keyword argument in Python, a parameter of the
/// page's address, a control of the page. Every front end reads and writes its values through
/// `ReadOption` and `ValueText`, which follow the row's kind, and the model sees them through
/// `field`.
///
/// The rule for a text that reads as a number equal to an item's caption ("9.0" for 9, "1" for
/// 1.0, "100.0" for 100): it is that item, wherever the text comes from.
struct OptionInfo
{
    std::string_view keyword; ///< korvane-batch's --keyword and Python's keyword: "impact"
    ValueKind kind = ValueKind::Captions;
    std::span<const OptionItem> items {}; ///< the window's items, in their order
    OptionValue initial; ///< the window's initial choice, and every program's default
    std::int32_t first = 0; ///< a whole number's range, or each of the whole numbers'
    std::int32_t last = 0;
    /// The range's end as --help shows it where another option decides it ("N^2 - 1"), else
    /// empty and `last` is shown.
    std::string_view lastShown {};
    std::int32_t count = 1; ///< the numbers of a value of several (`Numbers`)
    std::int32_t sum = 0; ///< what the whole numbers add up to; 0 for any sum
    /// The largest number of a `Number` value or of each of `Numbers` (their least is 0), so that
    /// every cost and sum of the model stays finite.
    double most = 0;
    std::string_view help; ///< what the option chooses: "shape of the impact of distance"
    /// More about it for the documentation (Python's docstrings), after the help: "a move
    /// phase, then a change phase; or one of them".
    std::string_view more {};
    std::string_view placeholder; ///< the value's name in --help: "VALUE", "N"
    /// Separates the values of a list: "/" for a value that holds commas.
    char listSeparator = ',';
    /// The text for a value that the option does not take, without the option's name.
    std::string (*refusal)(const OptionInfo &info, std::string_view given) = nullptr;
    OptionField field; ///< where the value lands in `RunOptions`
    /// What makes the run's options unplayable together, blamed on this option (a population
    /// without an empty cell), or nothing.
    std::optional<std::string> (*problem)(const RunOptions &options) = nullptr;
    Worst worst = Worst::None; ///< for the checks of a sweep's lists (`SweepProblem`)
    ByStart byStart = ByStart::Free; ///< what a start file does to it
    /// The options beyond the window whose columns the tables write together where one of them is
    /// off its default ("world": the size, the agents and the shares); empty for an option whose
    /// columns are written on their own.
    std::string_view columns {};
    bool commandFirst = false; ///< named first on a command line (the play mode)
    GroupLayout window {}; ///< the window's group, for an option that is one
};

/// Every option, in the order in which a selection holds them and a sweep numbers its runs (the
/// first varying slowest): the window's groups, then the options beyond the window.
std::span<const OptionInfo> Options();

/// The window's groups, in the window's order (`GroupLayout::order`).
std::span<const OptionInfo *const> WindowGroups();

/// The options in the order in which a command line and Python's signatures name them: those
/// named first (the mode), then the rest in `Options()` order.
std::span<const OptionInfo *const> CommandOrder();

/// Whether the option is one of the window's groups.
inline bool InWindow(const OptionInfo &info) { return !info.window.caption.empty(); }

/// The position of the option in `Options()`.
std::size_t OptionIndex(const OptionInfo &info);

/// The option with this keyword ("impact", "size"), if there is one.
const OptionInfo *FindOption(std::string_view keyword);

/// The option's flag on a command line: "--" and its keyword, an underscore written as a hyphen
/// ("--rounds"; "--a-b" for the keyword "a_b", which is a Python name and a column's).
std::string FlagOf(const OptionInfo &info);

/// The option of this flag ("--impact"), if there is one.
const OptionInfo *FindFlag(std::string_view flag);

/// The value of every option: the window's initial choices and world unless set otherwise.
struct OptionSelection
{
    /// Every option's initial value.
    OptionSelection();

    /// The options' values, in `Options()` order.
    std::vector<OptionValue> values;

    const OptionValue &operator[](const OptionInfo &info) const
    {
        return values[OptionIndex(info)];
    }
    OptionValue &operator[](const OptionInfo &info) { return values[OptionIndex(info)]; }

    friend bool operator==(const OptionSelection &, const OptionSelection &) = default;
    /// An order of selections, for a map of them.
    friend bool operator<(const OptionSelection &a, const OptionSelection &b)
    {
        return a.values < b.values;
    }
};

/// The value in the model's terms: an `Item`'s value in the row, any other value itself.
const OptionValue &ModelValue(const OptionInfo &info, const OptionValue &value);

/// The values that the model sees: each option's `ModelValue` landed where its row says.
RunOptions ToRunOptions(const OptionSelection &selection);

/// The same for a run from a start, if one is given, which every initialisation restores: the
/// world's size and population are then the start's.
RunOptions ToRunOptions(const OptionSelection &selection, std::shared_ptr<const Start> start);

/// The selection as a run from the start plays it: the options that the start sets
/// (`ByStart::Set`) take their values from it, as `ToRunOptions` gives them; without a start the
/// selection itself.
OptionSelection AsPlayed(OptionSelection selection, const std::shared_ptr<const Start> &start);

/// What a text reads as: a value of the option, or the reason it is none (`problem`).
struct OptionRead
{
    std::optional<OptionValue> value;
    std::string problem; ///< the message `BadInput` would carry, without the option's name
};

/// The value that the text names. The one reader of every option's text; without exceptions,
/// for the page's build.
OptionRead ReadOption(const OptionInfo &info, std::string_view text);

/// The same; throws `BadInput` without the option's name.
OptionValue ValueOf(const OptionInfo &info, std::string_view text);

/// The text of the value as the tables, the descriptor and the repeat command write it: a
/// caption, a number that is none ("0.25", "1000"), a size ("110") or shares ("40,30,20,10").
/// `ReadOption` reads it back as the same value.
std::string ValueText(const OptionInfo &info, const OptionValue &value);

/// What is wrong with the text as a value of the option, or nothing if the option takes it,
/// set into the selection (which is left as it was otherwise).
std::optional<std::string> TrySetOption(
    OptionSelection &selection, const OptionInfo &info, std::string_view text);

/// The same; throws `BadInput` without the option's name.
void SetOption(OptionSelection &selection, const OptionInfo &info, std::string_view text);

/// The option's text for the selection (`ValueText`).
std::string OptionText(const OptionSelection &selection, const OptionInfo &info);

/// The values of a list separated by the option's `listSeparator`, each at most once (by
/// value); throws `BadInput` without the option's name.
std::vector<OptionValue> ReadList(const OptionInfo &info, std::string_view text);

/// The values of the texts, each at most once (by value): every front end's lists go through
/// it. Throws `BadInput` without the option's name for a text the option does not take and for
/// a value given twice (the second text, as given).
std::vector<OptionValue> ReadValues(const OptionInfo &info, const std::vector<std::string> &texts);

/// Whether the value is one of the option's: of its kind's type, an item it has, and a value
/// whose text reads back as it (a whole number in its range, a number >= 0, shares that sum to
/// 100). For values that come from elsewhere than a text (the page's controls).
bool IsValue(const OptionInfo &info, const OptionValue &value);

/// The item that shows the value, if one does: an `Item` itself, or an item of the same number.
std::optional<std::int32_t> ItemOf(const OptionInfo &info, const OptionValue &value);

/// The value of the option's item `index`.
OptionValue ItemValue(const OptionInfo &info, std::int32_t index);

/// The options beyond the window whose value in the selection is not the window's, in
/// `Options()` order, with their texts: ("size", "110").
std::vector<std::pair<std::string_view, std::string>> WorldBeyondWindow(
    const OptionSelection &selection);

/// The options beyond the window whose columns a sweep's tables write: each off its default in a
/// run of the sweep, with those written together with it (`OptionInfo::columns`).
class WorldColumns
{
public:
    WorldColumns() = default;
    /// Every option beyond the window (`true`) or none: a table that reads any file.
    explicit WorldColumns(bool all);
    /// The options that the selection needs, as `WorldBeyondWindow` lists them, with their groups.
    static WorldColumns Of(const OptionSelection &selection);
    /// The option's value, if it is beyond the window and off its default, with its group.
    void Add(const OptionInfo &info, const OptionValue &value);

    bool Has(const OptionInfo &info) const;
    bool Any() const { return bits_ != 0; }
    /// A bit per option, at its place in `Options()`: how Python keeps it.
    std::uint32_t Bits() const { return bits_; }
    static WorldColumns FromBits(std::uint32_t bits);

    WorldColumns &operator|=(const WorldColumns &other)
    {
        bits_ |= other.bits_;
        return *this;
    }
    friend bool operator==(const WorldColumns &, const WorldColumns &) = default;
    friend bool operator<(const WorldColumns &a, const WorldColumns &b)
    {
        return a.bits_ < b.bits_;
    }

private:
    std::uint32_t bits_ = 0;
};

/// A reason the options cannot be played together, and the option it is blamed on.
struct OptionProblem
{
    const OptionInfo *option = nullptr;
    std::string message; ///< without the option's name: "3025 agents leave no empty cell ..."
};

/// The first option, in `Options()` order, whose `problem` finds the run's options unplayable
/// together; nothing if none does.
std::optional<OptionProblem> ProblemOf(const RunOptions &options);

/// The same for the selection's options (`ToRunOptions`).
std::optional<OptionProblem> ProblemOf(const OptionSelection &selection);

/// `ProblemOf`'s problem, thrown: a `BadInput` without the option's name, which
/// `option()` gives.
class OptionsConflict : public BadInput
{
public:
    explicit OptionsConflict(const OptionProblem &problem)
        : BadInput(problem.message)
        , option_(problem.option)
    {
    }
    const OptionInfo &option() const { return *option_; }

private:
    const OptionInfo *option_;
};

/// Throws `OptionsConflict` for `ProblemOf`'s problem.
void CheckTogether(const RunOptions &options);
void CheckTogether(const OptionSelection &selection);

/// A caption as the messages show it: in double quotes if it holds a blank ("move change").
std::string ShownCaption(std::string_view caption);

/// Every program's text for the option's items: d^2, d, d^1/2, d^1/4, "R U".
std::string AcceptedValues(const OptionInfo &info);

/// The text for a value that is none of the option's items: "x" is not one of 50, 100, 150, 500.
std::string NotOneOf(const OptionInfo &info, std::string_view given);

/// What the option takes beyond its items, for --help: " or any number >= 0", " or any whole
/// number 1..1000000"; empty for an option of captions alone or one without items.
std::string BeyondCaptions(const OptionInfo &info);

/// The option's help with its range and default where it has no items to list ("side of the
/// torus in cells, 35..2000 (default 55)"), its help alone where it has: what the tables'
/// descriptions, Python's documentation and the page's fields say of it.
std::string Description(const OptionInfo &info);

/// The option's help as korvane-batch's --help gives it: with its items and its default
/// ("play mode: \"move change\", move, change (default \"move change\")"), or its `Description`.
std::string FlagHelp(const OptionInfo &info);

} // namespace korvane
