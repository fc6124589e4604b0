#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korvane {

enum class PlayMode { MoveChange, Move, Change };

/// The "impact(dist)" shapes, in the order of their option indices 0..4.
enum class ImpactShape { Square, Linear, SquareRoot, FourthRoot, RU };

/// The values that the six option groups select; the model reads nothing else.
struct RunOptions
{
    std::int32_t RoundLimit = 100; ///< 50, 100, 150 or 500 rounds a phase
    korvane::PlayMode PlayMode = korvane::PlayMode::MoveChange;
    std::int32_t SearchRadius = 9; ///< 3, 6 or 9 rings; not consulted when `SearchGlobal`
    bool SearchGlobal = false; ///< "Global": the move search scans the whole grid
    korvane::ImpactShape ImpactShape = korvane::ImpactShape::Linear;
    std::int32_t DistanceExponent = 4; ///< power of the ring radius, 0..4
    double Threshold = 0.5; ///< switching-cost factor
};

/// The six option groups, in the order in which `OptionSelection` holds them.
enum class OptionGroup { Rounds, PlayMode, SearchDist, ImpactDist, DistancePar, Threshold };
inline constexpr std::size_t OptionGroupCount = 6;

/// One option group: its caption, its items' captions in index order, its initial index.
struct OptionGroupInfo
{
    std::string_view caption;
    std::span<const std::string_view> items;
    std::int32_t initialIndex;
};

const OptionGroupInfo &GroupInfo(OptionGroup group);

/// The selected index (0-based) of each option group.
struct OptionSelection
{
    std::array<std::int32_t, OptionGroupCount> index { 1, 0, 2, 1, 5, 2 };

    std::int32_t &operator[](OptionGroup g) { return index[static_cast<std::size_t>(g)]; }
    std::int32_t operator[](OptionGroup g) const { return index[static_cast<std::size_t>(g)]; }
    friend bool operator==(const OptionSelection &, const OptionSelection &) = default;
};

/// Maps the selected indices to the values that the model sees. Indices must be in range.
RunOptions ToRunOptions(const OptionSelection &selection);

/// Index of the item with this caption in the group, if there is one.
std::optional<std::int32_t> FindItem(OptionGroup group, std::string_view caption);

/// Caption of the selected item of the group.
std::string_view SelectedCaption(const OptionSelection &selection, OptionGroup group);

} // namespace korvane
