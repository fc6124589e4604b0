#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace korvane {

inline constexpr std::int32_t GridSize = 55; ///< cells per side of the window's world
inline constexpr std::int32_t AgentCount = 2500; ///< agents of the window's world
inline constexpr std::int32_t KindCount = 4; ///< kinds run 1..4; kind 0 is an empty cell
inline constexpr std::int32_t CellCount = GridSize * GridSize;
inline constexpr std::int32_t EmptyCellCount = CellCount - AgentCount;
inline constexpr std::int32_t ChangeHistoryLength = 5;
/// Rows and columns of `KindDistance` that are reserved; only 0..KindCount are used.
inline constexpr std::int32_t KindDistanceStorage = 11;

/// The smallest side: a ring of 17 cells around a cell of a smaller torus would meet itself.
inline constexpr std::int32_t MinWorldSize = 35;
inline constexpr std::int32_t MaxWorldSize = 2000;

/// Each kind's share of the kind draw, in whole percent, kinds 1..4 at indices 0..3; they sum
/// to 100.
using KindShares = std::array<std::int32_t, KindCount>;

/// The social distances that fill `KindDistance`: at index 0 that of an empty cell, then those of
/// the kind pairs 1-2, 1-3, 1-4, 2-3, 2-4 and 3-4 (each pair both ways; a kind is at 0 from
/// itself); each a number 0..`MaxSocialDistance`.
using SocialDistances = std::array<double, 7>;

/// The largest social distance: every impact of it, and every sum of them over the rings of the
/// largest world, stays far within a double's range under every shape.
inline constexpr double MaxSocialDistance = 1e6;

/// The window's table: 1 to an empty cell, 2 to a neighbouring kind, 4 to the opposite kind (1 and
/// 4, 2 and 3).
inline constexpr SocialDistances DefaultSocialDistances { 1, 2, 2, 4, 4, 2, 2 };

/// What world a run plays in: the side of the torus, its population and the kinds' shares.
struct WorldShape
{
    std::int32_t Size = GridSize; ///< cells per side, MinWorldSize..MaxWorldSize
    std::int32_t Population = AgentCount; ///< agents, 1..Size² - 1
    KindShares Shares { 49, 22, 20, 9 };

    std::int32_t Cells() const { return Size * Size; }
    friend bool operator==(const WorldShape &, const WorldShape &) = default;
};

/// A grid position, both coordinates 1..Size.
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

    friend bool operator==(const Cell &, const Cell &) = default;
};

struct Agent
{
    std::int32_t x = 0; ///< first grid index, 1..Size (horizontal on the map)
    std::int32_t y = 0; ///< second grid index, 1..Size (vertical on the map)
    std::int32_t kind = 0; ///< current kind, 1..4

    friend bool operator==(const Agent &, const Agent &) = default;
};

/// The whole state of the simulation. Arrays are indexed from 1 as the model counts;
/// index 0 of every array is unused.
struct World
{
    WorldShape Shape; ///< change it only through `Reshape`
    /// Cell (x, y) at `x * (Size + 1) + y`, x and y 1..Size; reach it through `CellAt`.
    std::vector<Cell> Grid = std::vector<Cell>((GridSize + 1) * (GridSize + 1));
    /// `Agents[i]`, i 1..Population; reach it through `AgentAt`.
    std::vector<Agent> Agents = std::vector<Agent>(AgentCount + 1);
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

/// Gives the world the shape: an empty grid of its size and room for its agents, all cleared,
/// unless it has that shape already, when nothing changes.
void Reshape(World &world, const WorldShape &shape);

/// Brings a coordinate that has left 1..size by at most one grid width back onto the torus.
constexpr std::int32_t Wrap(std::int32_t c, std::int32_t size)
{
    if (c <= 0)
        return c + size;
    if (c > size)
        return c - size;
    return c;
}

inline std::size_t GridIndex(const World &world, std::int32_t x, std::int32_t y)
{
    return static_cast<std::size_t>(x) * static_cast<std::size_t>(world.Shape.Size + 1)
        + static_cast<std::size_t>(y);
}

/// Kind on cell (x, y), 0 when empty.
inline std::int32_t KindAt(const World &world, std::int32_t x, std::int32_t y)
{
    return world.Grid[GridIndex(world, x, y)].kind;
}

inline Cell &CellAt(World &world, CellPos p) { return world.Grid[GridIndex(world, p.x, p.y)]; }

inline const Cell &CellAt(const World &world, CellPos p)
{
    return world.Grid[GridIndex(world, p.x, p.y)];
}

inline Agent &AgentAt(World &world, std::int32_t i)
{
    return world.Agents[static_cast<std::size_t>(i)];
}

inline const Agent &AgentAt(const World &world, std::int32_t i)
{
    return world.Agents[static_cast<std::size_t>(i)];
}

/// The kinds of the grid, row y - 1 holding x = 1..Size (the order of the grid file).
std::vector<std::uint8_t> KindsByRow(const World &world);

/// Counts the agents of each kind into `KindTotals`.
void RecountTotals(World &world);

/// Keeps the current totals in `PrevKindTotals`, then recounts.
void EndOfRoundTotals(World &world);

/// Shifts `ChangeHistory` one place towards the old end and puts n in front.
void PushChange(World &world, std::int32_t n);

} // namespace korvane
