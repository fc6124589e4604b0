#pragma once

#include "model/init.hpp"
#include "model/world.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace korvane {

enum class PlayMode { MoveChange, Move, Change };

/// The "impact(dist)" shapes, in the order of their option indices 0..4.
enum class ImpactShape { Square, Linear, SquareRoot, FourthRoot, RU };

/// Largest round limit of a phase.
inline constexpr std::int32_t MaxRoundLimit = 1'000'000;

inline constexpr std::int32_t ImpactRadius = 15; ///< rings `MoveImpact` sums by default (480 cells)
inline constexpr std::int32_t SupportRadius = 17; ///< rings `ChangeSupport` sums by default (612)

/// The values that the options select; the model reads nothing else.
struct RunOptions
{
    std::int32_t RoundLimit =
        100; ///< rounds a phase, 1..MaxRoundLimit (the window: 50, 100, 150, 500)
    korvane::PlayMode PlayMode = korvane::PlayMode::MoveChange;
    std::int32_t SearchRadius = 9; ///< 3, 6 or 9 rings; not consulted when `SearchGlobal`
    bool SearchGlobal = false; ///< "Global": the move search scans the whole grid
    korvane::ImpactShape ImpactShape = korvane::ImpactShape::Linear;
    std::int32_t DistanceExponent = 4; ///< power of the ring radius, 0..4
    double Threshold = 0.5; ///< switching-cost factor
    /// The social distances that each initialisation puts into `KindDistance`.
    korvane::SocialDistances SocialDistances = DefaultSocialDistances;
    std::int32_t ImpactRings = ImpactRadius; ///< rings 1..ImpactRings of `MoveImpact`, >= 1
    std::int32_t SupportRings = SupportRadius; ///< rings 1..SupportRings of `ChangeSupport`, >= 1
    WorldShape Shape {}; ///< the world's size, population and kind shares
    /// A chosen start that every initialisation restores instead of drawing a population; its
    /// size and population are then the world's (`Shape` should agree), and the shares unused.
    std::shared_ptr<const Start> start {};
};

/// The widest rings a run of the options looks at: those of the impact, of the support and of a
/// search that is not "Global", whatever the play mode.
std::int32_t LargestRing(const RunOptions &options);

/// What makes the options' reach unplayable, as a message, or nothing: a number of rings below 1,
/// a social distance outside 0..`MaxSocialDistance`, or a world narrower than `SmallestSideFor` its
/// largest ring (the message names the world's side and the rings).
std::optional<std::string> ReachProblem(const RunOptions &options);

} // namespace korvane
