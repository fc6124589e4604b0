#include "draw/map_drawing.hpp"

namespace korvane::draw {

void DrawFrameRect(QPainter &painter, const QRect &rect, const QColor &pen, const QColor &brush)
{
    painter.fillRect(rect, pen);
    const QRect inside = rect.adjusted(1, 1, -1, -1);
    if (inside.isValid())
        painter.fillRect(inside, brush);
}

QRect CellRect(std::int32_t x, std::int32_t y)
{
    return QRect(CellPixels * (x - 1), CellPixels * (y - 1), CellPixels, CellPixels);
}

QRect CellRect(const World &world, std::int32_t x, std::int32_t y)
{
    const int pixels = CellPixelsFor(world.Shape.Size);
    return QRect(pixels * (x - 1), pixels * (y - 1), pixels, pixels);
}

QRect BeyondArea(const QPainter &painter)
{
    const QPaintDevice *device = painter.device();
    return QRect(0, 0, device->width() + 1, device->height() + 1);
}

void ClearMap(QPainter &painter)
{
    DrawFrameRect(painter, BeyondArea(painter), Qt::black, Qt::black);
}

void DrawCell(QPainter &painter, const World &world, std::int32_t x, std::int32_t y)
{
    const auto kind = static_cast<std::size_t>(KindAt(world, x, y));
    const QRect cell = CellRect(world, x, y);
    if (cell.width() < FramedCellPixels)
        painter.fillRect(cell, KindColor[kind]);
    else
        DrawFrameRect(painter, cell, Qt::black, KindColor[kind]);
}

void DrawAllCells(QPainter &painter, const World &world)
{
    for (std::int32_t x = 1; x <= world.Shape.Size; ++x)
        for (std::int32_t y = 1; y <= world.Shape.Size; ++y)
            DrawCell(painter, world, x, y);
}

} // namespace korvane::draw
