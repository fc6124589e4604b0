#pragma once

#include "model/init.hpp"
#include "model/world.hpp"

#include <cstdint>
#include <memory>

namespace korvane {

enum class PlayMode { MoveChange, Move, Change };

/// The "impact(dist)" shapes, in the order of their option indices 0..4.
enum class ImpactShape { Square, Linear, SquareRoot, FourthRoot, RU };

/// Largest round limit of a phase.
inline constexpr std::int32_t MaxRoundLimit = 1'000'000;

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
    WorldShape Shape {}; ///< the world's size, population and kind shares
    /// A chosen start that every initialisation restores instead of drawing a population; its
    /// size and population are then the world's (`Shape` should agree), and the shares unused.
    std::shared_ptr<const Start> start {};
};

} // namespace korvane
