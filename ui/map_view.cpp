// The map view. The picture lives in the widget's image; each operation draws into it and then
// flushes exactly the pixels it changed, so that the screen follows the run cell by cell while
// the run holds the event loop. The whole map is drawn only at start-up, on a repaint of the
// area and when a phase starts from a new population.

#include "ui/map_view.hpp"

#include "draw/map_drawing.hpp"

namespace korvane::ui {

MapView::MapView(const World &world, QWidget *parent)
    : PictureWidget(QSize(draw::MapWidth, draw::MapHeight), Qt::black, parent)
    , world_(world)
{
}

void MapView::ClearMap()
{
    {
        QPainter painter(&image());
        draw::ClearMap(painter);
    }
    Flush(image().rect());
}

void MapView::DrawAllCells()
{
    {
        QPainter painter(&image());
        draw::DrawAllCells(painter, world_);
    }
    Flush(image().rect());
}

void MapView::DrawCell(std::int32_t x, std::int32_t y)
{
    {
        QPainter painter(&image());
        draw::DrawCell(painter, world_, x, y);
    }
    Flush(draw::CellRect(world_, x, y));
}

} // namespace korvane::ui
