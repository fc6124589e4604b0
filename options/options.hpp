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

/// The six option groups, in the order in which `OptionSelection` holds them. A sweep's runs
/// are numbered in this order too, the first group varying slowest.
enum class OptionGroup { Rounds, PlayMode, SearchDist, ImpactDist, DistancePar, Threshold };
inline constexpr std::size_t OptionGroupCount = 6;

/// One option: a group of the window, an option of korvane-batch, a keyword argument in Python.
struct OptionGroupInfo
{
    OptionGroup group;
    std::string_view caption; ///< the window's group caption: "impact(dist)"
    std::string_view keyword; ///< korvane-batch's --keyword and Python's keyword: "impact"
    std::span<const std::string_view> items; ///< the values' captions, in index order
    std::int32_t initialIndex; ///< the window's initial choice, and every program's default
    std::string_view help; ///< what the option chooses: "shape of the impact of distance"
};

/// The table of the options, in `OptionGroup` order.
std::span<const OptionGroupInfo, OptionGroupCount> OptionGroups();

const OptionGroupInfo &GroupInfo(OptionGroup group);

/// The options in the order in which a command line and Python's `run` name them (the mode
/// first).
std::span<const OptionGroup, OptionGroupCount> CommandOrder();

/// The option with this keyword ("impact"), if there is one.
const OptionGroupInfo *FindOption(std::string_view keyword);

/// The selected index (0-based) of each option group, and what the options beyond the window's
/// groups set: the world's shape and a threshold that is none of the captions.
struct OptionSelection
{
    /// The initial choices.
    OptionSelection();
    explicit OptionSelection(const std::array<std::int32_t, OptionGroupCount> &indices)
        : index(indices)
    {
    }

    /// The threshold's index is -1 for a value that is none of the captions, held in
    /// `otherThreshold`; `SetThreshold` keeps the two in step.
    std::array<std::int32_t, OptionGroupCount> index;
    double otherThreshold = 0.0; ///< the threshold when its index is -1, else 0
    WorldShape shape;

    std::int32_t &operator[](OptionGroup g) { return index[static_cast<std::size_t>(g)]; }
    std::int32_t operator[](OptionGroup g) const { return index[static_cast<std::size_t>(g)]; }
    friend bool operator==(const OptionSelection &, const OptionSelection &) = default;
};

/// Maps the selected indices to the values that the model sees. Indices must be in range.
RunOptions ToRunOptions(const OptionSelection &selection);

/// Sets the threshold: the caption of that value if there is one (1 is "1.0"), else the value.
void SetThreshold(OptionSelection &selection, double value);

/// The threshold's text: its caption, or the shortest decimal that reads back as its value
/// ("0.25").
std::string ThresholdText(const OptionSelection &selection);

/// The text of the option of the keyword for the selection: a caption, a threshold, a size
/// ("110"), a population or shares ("40,30,20,10").
std::string OptionText(const OptionSelection &selection, std::string_view keyword);

/// Index of the item with exactly this caption in the group, if there is one.
std::optional<std::int32_t> FindItem(OptionGroup group, std::string_view caption);

/// Caption of the selected item of the group; not for a threshold that is none of the captions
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

/// The text for a value that the group does not have: "x" is not one of 50, 100, 150, 500.
std::string NotOneOf(OptionGroup group, std::string_view given);

/// The index of the item whose caption is `text` in any case ("global"), if there is one.
std::optional<std::int32_t> MatchItem(OptionGroup group, std::string_view text);

/// The same, or throws `BadInput` with `NotOneOf`'s text.
std::int32_t ParseItem(OptionGroup group, std::string_view text);

/// A comma-separated list of the group's captions, each at most once; throws `BadInput`.
std::vector<std::int32_t> ParseItems(OptionGroup group, std::string_view text);

/// The options beyond the window's groups, which only korvane-batch, Python and the page set.
struct WorldOptionInfo
{
    std::string_view keyword; ///< "size"
    std::string_view help; ///< what it sets and accepts, for --help
    std::string_view placeholder; ///< the value's name in --help: "N"
    /// Separates the values of a list: "/" for shares, whose value holds commas.
    char listSeparator;
};

/// size, agents, shares, in the order in which a sweep varies them (after the groups).
std::span<const WorldOptionInfo> WorldOptions();

/// The world option with this keyword, if there is one.
const WorldOptionInfo *FindWorldOption(std::string_view keyword);

/// The world options whose text for the selection is not the window's, in `WorldOptions` order,
/// with those texts: ("size", "110").
std::vector<std::pair<std::string_view, std::string>> WorldBeyondWindow(
    const OptionSelection &selection);

/// A threshold: a caption in any case, or a number >= 0 ("0.25", "1e-3"); throws `BadInput`.
double ParseThreshold(std::string_view text);

/// A list of thresholds, each at most once (by value); throws `BadInput`.
std::vector<double> ParseThresholds(std::string_view text);

/// "49,22,20,9".
std::string SharesText(const KindShares &shares);

/// Sets the world option of the keyword from its text; throws `BadInput` without the name.
void SetWorldOption(OptionSelection &selection, std::string_view keyword, std::string_view text);

/// A list of one world option's values (separated by its `listSeparator`), each at most once,
/// each as `OptionText` writes it; throws `BadInput`.
std::vector<std::string> ParseWorldOptionList(std::string_view keyword, std::string_view text);

/// Throws `BadInput` unless the world has an empty cell; the message blames the population and
/// leaves out the option's name, as the parsers do.
void CheckShape(const WorldShape &shape);

/// The same without exceptions, for a build that has none (the page): what is wrong with the
/// text as a value of the option of the keyword (a threshold or a world option), the message
/// `BadInput` would carry, or nothing if the option takes it, set into the selection.
std::optional<std::string> TrySetOption(
    OptionSelection &selection, std::string_view keyword, std::string_view text);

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

/// The text with its control characters written out (a line break as \n, others as \xNN), so
/// that a message that shows it stays one line.
std::string OneLine(std::string_view text);

/// Most characters of a value that a message shows.
inline constexpr std::size_t QuotedLimit = 100;

/// Text in double quotes, as the messages show what was given, in one line (`OneLine`); past
/// `QuotedLimit` characters cut, with "..." and its length in bytes after it.
std::string Quoted(std::string_view text);

} // namespace korvane
