#pragma once

#include <array>
#include <cstdint>

namespace korvane {

inline constexpr std::int32_t GridSize = 55; ///< cells per side; coordinates run 1..55
inline constexpr std::int32_t AgentCount = 2500; ///< agent numbers run 1..2500
inline constexpr std::int32_t KindCount = 4; ///< kinds run 1..4; kind 0 is an empty cell
inline constexpr std::int32_t CellCount = GridSize * GridSize;
inline constexpr std::int32_t EmptyCellCount = CellCount - AgentCount;
inline constexpr std::int32_t ChangeHistoryLength = 5;
/// Rows and columns of `KindDistance` that are reserved; only 0..KindCount are used.
inline constexpr std::int32_t KindDistanceStorage = 11;

/// A grid position, both coordinates 1..GridSize.
struct CellPos
{
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend constexpr bool operator==(CellPos, CellPos) = default;
};

struct Cell
{
    std::int32_t agent = 0; ///< number of the agent standing here, 0 when empty
    std::int32_t kind = 0; ///< kind of that agent, 0 when empty
};

struct Agent
{
    std::int32_t x = 0; ///< first grid index, 1..55 (horizontal on the map)
    std::int32_t y = 0; ///< second grid index, 1..55 (vertical on the map)
    std::int32_t kind = 0; ///< current kind, 1..4
};

/// The whole state of the simulation. Arrays are indexed from 1 as the model counts;
/// index 0 of every array is unused.
struct World
{
    /// `Grid[x][y]`, x and y 1..55.
    std::array<std::array<Cell, GridSize + 1>, GridSize + 1> Grid {};
    /// `Agents[i]`, i 1..2500.
    std::array<Agent, AgentCount + 1> Agents {};
    /// Social distance `[from][to]`, indices 0..KindCount (0 stands for an empty cell).
    std::array<std::array<double, KindDistanceStorage>, KindDistanceStorage> KindDistance {};
    /// Switching-cost factor, from the "Threshold" option at each initialisation.
    double Threshold = 0.0;
    /// Agents of kind k (k 1..4), as last recounted.
    std::array<std::int32_t, KindCount + 1> KindTotals {};
    /// `KindTotals` as they stood before the last end-of-round recount.
    std::array<std::int32_t, KindCount + 1> PrevKindTotals {};
    /// Change counts of the latest rounds, `ChangeHistory[1]` the most recent.
    std::array<std::int32_t, ChangeHistoryLength + 1> ChangeHistory {};
};

/// Brings a coordinate that has left 1..55 by at most one grid width back onto the torus.
constexpr std::int32_t Wrap(std::int32_t c)
{
    if (c <= 0)
        return c + GridSize;
    if (c > GridSize)
        return c - GridSize;
    return c;
}

/// Kind on cell (x, y), 0 when empty.
inline std::int32_t KindAt(const World &world, std::int32_t x, std::int32_t y)
{
    return world.Grid[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)].kind;
}

inline Cell &CellAt(World &world, CellPos p)
{
    return world.Grid[static_cast<std::size_t>(p.x)][static_cast<std::size_t>(p.y)];
}

inline const Cell &CellAt(const World &world, CellPos p)
{
    return world.Grid[static_cast<std::size_t>(p.x)][static_cast<std::size_t>(p.y)];
}

inline Agent &AgentAt(World &world, std::int32_t i)
{
    return world.Agents[static_cast<std::size_t>(i)];
}

inline const Agent &AgentAt(const World &world, std::int32_t i)
{
    return world.Agents[static_cast<std::size_t>(i)];
}

/// Counts the agents of each kind into `KindTotals`.
void RecountTotals(World &world);

/// Keeps the current totals in `PrevKindTotals`, then recounts.
void EndOfRoundTotals(World &world);

/// Shifts `ChangeHistory` one place towards the old end and puts n in front.
void PushChange(World &world, std::int32_t n);

} // namespace korvane
