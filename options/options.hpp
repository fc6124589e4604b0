#pragma once

#include "model/init.hpp"
#include "model/run_options.hpp"
#include "model/world.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

/// The six option groups of the window, in the order in which `OptionSelection` holds them. A
/// sweep's runs are numbered in this order too, the first group varying slowest.
enum class OptionGroup { Rounds, PlayMode, SearchDist, ImpactDist, DistancePar, Threshold };
inline constexpr std::size_t OptionGroupCount = 6;

/// What an option's values are, which decides how its text is read, written and checked.
enum class ValueKind {
    Captions, ///< one of its captions (mode, search, impact, distance)
    Number, ///< any number >= 0, its captions among them (threshold)
    WholeNumber, ///< a whole number first..last in digits, its captions among them if any
    Shares, ///< four whole percentages summing to 100: the kinds' shares
};

struct OptionSelection;

/// One option: a group of the window or an option of the world, an option of korvane-batch, a
/// column of a design file and of the tables, a keyword argument in Python, a parameter of the
/// page's address. Every front end reads and writes its values through `TrySetOption` and
/// `OptionText`, which follow the row's kind.
///
/// The rule for a text that reads as a number equal to a caption's ("9.0" for 9, "1" for 1.0,
/// "100.0" for 100): it is that caption, wherever the text comes from.
struct OptionInfo
{
    std::string_view keyword; ///< korvane-batch's --keyword and Python's keyword: "impact"
    std::string_view caption {}; ///< the window's group caption ("impact(dist)"); empty beyond it
    std::span<const std::string_view> items {}; ///< the values' captions, in index order
    ValueKind kind;
    std::int32_t first = 0; ///< a whole number's range
    std::int32_t last = 0;
    std::int32_t initialIndex = 0; ///< the window's initial choice, and every program's default
    std::string_view help; ///< what the option chooses: "shape of the impact of distance"
    std::string_view placeholder; ///< the value's name in --help: "VALUE", "N"
    /// Separates the values of a list: "/" for shares, whose value holds commas.
    char listSeparator = ',';
    /// The text for a value that the option does not take, without the option's name.
    std::string (*refusal)(const OptionInfo &info, std::string_view given) = nullptr;
    /// The window's group, for an option that is one (`inWindow`).
    OptionGroup group = OptionGroup::Rounds;
    bool inWindow = false;
    /// Where a whole number beyond the window sits in the selection's world (size, agents).
    std::int32_t WorldShape::*shapeField = nullptr;
};

using OptionGroupInfo = OptionInfo;
using WorldOptionInfo = OptionInfo;

/// Every option: the window's groups in `OptionGroup` order, then the world's (size, agents,
/// shares), which a sweep varies after the groups.
std::span<const OptionInfo> Options();

/// The window's groups: the first `OptionGroupCount` rows of `Options()`.
std::span<const OptionInfo, OptionGroupCount> OptionGroups();

/// The options beyond the window's groups, which only korvane-batch, Python and the page set.
std::span<const OptionInfo> WorldOptions();

/// Options beyond the window's groups.
inline constexpr std::size_t WorldOptionCount = 3;
/// Every option.
inline constexpr std::size_t OptionCount = OptionGroupCount + WorldOptionCount;

const OptionInfo &GroupInfo(OptionGroup group);

/// The position of the option in `Options()`.
std::size_t OptionIndex(const OptionInfo &info);

/// The window's groups in the order in which a command line and Python's `run` name them (the
/// mode first); the world's options follow them there in `WorldOptions` order.
std::span<const OptionInfo *const, OptionGroupCount> CommandOrder();

/// The option with this keyword ("impact", "size"), if there is one.
const OptionInfo *FindOption(std::string_view keyword);

/// The world option with this keyword, if there is one.
const OptionInfo *FindWorldOption(std::string_view keyword);

/// The world option that holds this field of the shape (`WorldField(&WorldShape::Size)`).
const OptionInfo &WorldField(std::int32_t WorldShape::*field);

/// The selected index (0-based) of each option group, and what the options beyond the window's
/// captions set: the world's shape, and a value of a group that is none of its captions.
struct OptionSelection
{
    /// The initial choices.
    OptionSelection();
    explicit OptionSelection(const std::array<std::int32_t, OptionGroupCount> &indices)
        : index(indices)
    {
    }

    /// A group's index is -1 for a value that is none of its captions (a threshold, a round
    /// limit), held in `other`; `TrySetOption` keeps the two in step.
    std::array<std::int32_t, OptionGroupCount> index;
    /// The value of each group whose index is -1, else 0.
    std::array<double, OptionGroupCount> other {};
    WorldShape shape;

    std::int32_t &operator[](OptionGroup g) { return index[static_cast<std::size_t>(g)]; }
    std::int32_t operator[](OptionGroup g) const { return index[static_cast<std::size_t>(g)]; }
    friend bool operator==(const OptionSelection &, const OptionSelection &) = default;
};

/// Maps the selection to the values that the model sees. Indices must be in range.
RunOptions ToRunOptions(const OptionSelection &selection);

/// What is wrong with the text as a value of the option, the message `BadInput` would carry
/// (without the option's name), or nothing if the option takes it, set into the selection. The
/// one reader of every option's text; without exceptions, for the page's build.
std::optional<std::string> TrySetOption(
    OptionSelection &selection, const OptionInfo &info, std::string_view text);

/// The same; throws `BadInput` without the option's name.
void SetOption(OptionSelection &selection, const OptionInfo &info, std::string_view text);

/// The text of the option for the selection, as the tables and the repeat command write it: a
/// caption, a number that is none ("0.25", "1000"), a size ("110") or shares ("40,30,20,10").
/// `TrySetOption` reads it back as the same value.
std::string OptionText(const OptionSelection &selection, const OptionInfo &info);

/// A list of the option's values separated by its `listSeparator`, each at most once (by
/// value), each as `OptionText` writes it; throws `BadInput` without the option's name.
std::vector<std::string> ParseOptionList(const OptionInfo &info, std::string_view text);

/// The values given, each as `OptionText` writes it, each at most once (by value): every front
/// end's lists go through it. Throws `BadInput` without the option's name for a value the option
/// does not take and for a value given twice (the second, as given).
std::vector<std::string> OptionValues(
    const OptionInfo &info, const std::vector<std::string> &given);

/// Whether the option's value in the two selections is the same.
bool SameOption(const OptionSelection &a, const OptionSelection &b, const OptionInfo &info);

/// Sets the option in `to` to its value in `from`.
void CopyOption(OptionSelection &to, const OptionSelection &from, const OptionInfo &info);

/// The keyword forms of the above, for an option named by a keyword that is one.
std::optional<std::string> TrySetOption(
    OptionSelection &selection, std::string_view keyword, std::string_view text);
std::string OptionText(const OptionSelection &selection, std::string_view keyword);

/// The threshold's text (`OptionText`).
std::string ThresholdText(const OptionSelection &selection);

/// Sets the threshold: the caption of that value if there is one (1 is "1.0"), else the value.
void SetThreshold(OptionSelection &selection, double value);

/// Index of the item with exactly this caption in the group, if there is one.
std::optional<std::int32_t> FindItem(OptionGroup group, std::string_view caption);

/// Caption of the selected item of the group; not for a value that is none of the captions
/// (see `OptionText`).
std::string_view SelectedCaption(const OptionSelection &selection, OptionGroup group);

/// A value, a list or a seed that no option accepts: `what()` says why in one line, without
/// the option's name, which the caller puts in front in its own way ("--impact: ", "impact: ").
class BadInput : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

/// A caption as the messages show it: in double quotes if it holds a blank ("move change").
std::string ShownCaption(std::string_view caption);

/// Every program's text for the values of a group: d^2, d, d^1/2, d^1/4, "R U".
std::string AcceptedValues(OptionGroup group);

/// What the option takes beyond its captions, for --help: " or any number >= 0", " or any whole
/// number 1..1000000"; empty for an option of captions only.
std::string BeyondCaptions(const OptionInfo &info);

/// The world options whose text for the selection is not the window's, in `WorldOptions` order,
/// with those texts: ("size", "110").
std::vector<std::pair<std::string_view, std::string>> WorldBeyondWindow(
    const OptionSelection &selection);

/// The text for a value that the group does not have: "x" is not one of 50, 100, 150, 500.
std::string NotOneOf(OptionGroup group, std::string_view given);

/// "49,22,20,9".
std::string SharesText(const KindShares &shares);

/// Throws `BadInput` unless the world has an empty cell; the message blames the population and
/// leaves out the option's name, as the parsers do.
void CheckShape(const WorldShape &shape);

/// The option that `CheckShape` blames for a world without an empty cell: the population.
const OptionInfo &CrowdedShapeOption();

/// What is wrong with the shape (`CheckShape`'s message), or nothing.
std::optional<std::string> ShapeProblem(const WorldShape &shape);

/// Seeds run 0..SeedLimit.
inline constexpr std::uint32_t SeedLimit = 4294967295u;

/// The text for something that is not a seed: "x" is not a seed (a whole number 0..4294967295).
std::string NotASeed(std::string_view given);

/// A seed in plain decimal, nothing else.
std::optional<std::uint32_t> ParseSeed(std::string_view text);

/// Most seeds a list may hold.
inline constexpr std::uint64_t MaxSeeds = 10'000'000;

/// A seed list: "5", "1..100", "5,9,20..29"; each seed 0..4294967295, none twice. Throws
/// `BadInput` saying what is wrong with the text.
std::vector<std::uint32_t> ParseSeeds(std::string_view text);

/// Throws `BadInput` for the smallest seed that the list holds twice: "5 is given twice".
void CheckSeedsOnce(const std::vector<std::uint32_t> &seeds);

/// The text with its control characters written out (a line break as \n, others as \xNN), so
/// that a message that shows it stays one line.
std::string OneLine(std::string_view text);

/// Most characters of a value that a message shows.
inline constexpr std::size_t QuotedLimit = 100;

/// Text in double quotes, as the messages show what was given, in one line (`OneLine`); past
/// `QuotedLimit` characters cut, with "..." and its length in bytes after it.
std::string Quoted(std::string_view text);

} // namespace korvane
