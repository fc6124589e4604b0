#pragma once

#include "draw/picture_layout.hpp"
#include "model/world.hpp"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <array>

namespace korvane::draw {

/// `KindRgb` as Qt's colours.
inline const std::array<QColor, 6> KindColor = [] {
    std::array<QColor, 6> colours;
    for (std::size_t k = 0; k < colours.size(); ++k)
        colours[k] = QColor(KindRgb[k].red, KindRgb[k].green, KindRgb[k].blue);
    return colours;
}();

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
