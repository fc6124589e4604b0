#pragma once

#include "model/world.hpp"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <array>

namespace korvane::draw {

inline constexpr int MapWidth = 440; ///< the window's map
inline constexpr int MapHeight = 440;
inline constexpr int CellPixels = 8; ///< a cell of the window's map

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
inline const std::array<QColor, 6> KindColor { QColor(0, 0, 0), QColor(0, 0, 255),
    QColor(166, 202, 240), QColor(0, 255, 255), QColor(255, 255, 0), QColor(255, 0, 0) };

/// The rectangle (x1, y1)..(x2, y2), x2 and y2 excluded: its outer ring of pixels in the pen
/// colour and the inside in the brush colour.
void DrawFrameRect(QPainter &painter, const QRect &rect, const QColor &pen, const QColor &brush);

/// The pixels of cell (x, y) of the grid of the window's world.
QRect CellRect(std::int32_t x, std::int32_t y);

/// The pixels of cell (x, y) of the world's grid.
QRect CellRect(const World &world, std::int32_t x, std::int32_t y);

/// Paints the whole map black: a rectangle that reaches beyond the area's right and bottom edges.
void ClearMap(QPainter &painter);

/// A rectangle from the area's top-left corner reaching beyond its right and bottom edges.
QRect BeyondArea(const QPainter &painter);

/// Cell (x, y) in the colour of its kind inside a black 1-pixel frame; black when empty. A cell
/// of less than three pixels has no room for a frame and is its colour all over.
void DrawCell(QPainter &painter, const World &world, std::int32_t x, std::int32_t y);

/// Every cell, column by column from the left, each column from the top.
void DrawAllCells(QPainter &painter, const World &world);

} // namespace korvane::draw
