#pragma once

// The map's and the chart's layout in numbers: sizes, positions, colours and texts, which the
// window, korvane-batch's pictures and the page all draw by. Nothing of a toolkit here, so that
// the page's build, which has no Qt, takes them from this one place too.

#include "model/world.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane::draw {

struct Rgb
{
    int red;
    int green;
    int blue;
};

inline constexpr int MapWidth = 440; ///< the window's map
inline constexpr int MapHeight = 440;
inline constexpr int CellPixels = 8; ///< a cell of the window's map
/// From this side on, a cell has a black 1-pixel frame around its colour.
inline constexpr int FramedCellPixels = 3;

/// The side of a cell in pixels on the map of a world of the size: 8 pixels while the map fits
/// the window's, smaller cells above it, at least one pixel.
constexpr int CellPixelsFor(std::int32_t size)
{
    const int fitting = MapWidth / size;
    return fitting >= CellPixels ? CellPixels : fitting < 1 ? 1 : fitting;
}

/// The side of the map of a world of the size, in pixels.
constexpr int MapSideFor(std::int32_t size) { return size * CellPixelsFor(size); }

/// Colours of empty (0), the four kinds (1..4), and "no kind" (5, never drawn).
inline constexpr std::array<Rgb, 6> KindRgb { {
    { 0, 0, 0 },
    { 0, 0, 255 },
    { 166, 202, 240 },
    { 0, 255, 255 },
    { 255, 255, 0 },
    { 255, 0, 0 },
} };

inline constexpr int ChartAreaWidth = 251;
inline constexpr int ChartAreaHeight = 352;
inline constexpr int ChartWidth = 220; ///< the axes and the baseline are placed from these two
inline constexpr int ChartHeight = 350;
inline constexpr int ColumnsPerPage = 25;
inline constexpr int ColumnWidth = 8; ///< a round's column, in pixels
inline constexpr int AxisLeft = 10;
inline constexpr int AxisTop = 30;
inline constexpr int Baseline = ChartHeight - 20;
inline constexpr int AxisRight = ChartWidth - 10;

/// Vertical position of a running total of t of the population's agents: the whole population
/// at the baseline (y 330), 0 at y 80; for 2500 agents one pixel for 10 agents.
constexpr int TotalY(int t, std::int32_t population = AgentCount)
{
    constexpr int height = AgentCount / 10;
    return Baseline - height
        + static_cast<int>(std::int64_t { t } * height / std::int64_t { population });
}

/// Column of round iRound on its page, 1..25.
constexpr int ColumnOf(int iRound)
{
    const int c = iRound % ColumnsPerPage;
    return c == 0 ? ColumnsPerPage : c;
}

/// The left edge of the chart's column c (1..25); the column ends at the next one's.
constexpr int ColumnLeft(int c) { return ColumnWidth * (c - 1) + AxisLeft; }

/// The bands of the column of the round that has just ended, kind 4 on top: for each kind with
/// agents now or in the round before, visit(kind, leftTop, rightTop, rightBottom, leftBottom),
/// the y of its band's corners, the left edge being the round before and the right edge this
/// one.
template <class Visit> void ForEachBand(const World &world, Visit &&visit)
{
    const std::int32_t population = world.Shape.Population;
    int tPrev = 0;
    int tNow = 0;
    for (std::size_t k = KindCount; k >= 1; --k) {
        const int now = world.KindTotals[k];
        const int prev = world.PrevKindTotals[k];
        if (now <= 0 && prev <= 0)
            continue;
        const int leftTop = TotalY(tPrev, population);
        const int rightTop = TotalY(tNow, population);
        tNow += now;
        tPrev += prev;
        visit(k, leftTop, rightTop, TotalY(tNow, population), TotalY(tPrev, population));
    }
}

/// A text of the chart's frame: the top-left corner of its text cell (filled white under it),
/// its height in pixels and its colour, in a bold face of `ChartFaces`.
struct ChartText
{
    int x;
    int y;
    std::string_view text;
    int pixelSize;
    Rgb colour;
};

/// The faces of the chart's texts, the first one present, else any serif face.
inline constexpr std::array<std::string_view, 3> ChartFaces { "Times New Roman", "Liberation Serif",
    "DejaVu Serif" };

/// Drawn before the axes.
inline constexpr ChartText ChartTitle { ChartWidth / 2 - 50, 2, "Evolution Process", 15,
    { 0, 0, 128 } };
/// Drawn after the axes.
inline constexpr std::array<ChartText, 2> ChartLabels { {
    { 10, 16, "frequency", 13, { 0, 0, 0 } },
    { ChartWidth / 2 - 30, ChartHeight - 15, "Round", 13, { 0, 0, 0 } },
} };

} // namespace korvane::draw
