#include "draw/picture_display.hpp"

#include "draw/chart_drawing.hpp"
#include "draw/map_drawing.hpp"

#include <QBuffer>
#include <QByteArray>
#include <stdexcept>

namespace korvane::draw {

PictureDisplay::PictureDisplay(const World &world)
    : world_(world)
    , map_(MapSideFor(world.Shape.Size), MapSideFor(world.Shape.Size), QImage::Format_RGB32)
    , chart_(ChartAreaWidth, ChartAreaHeight, QImage::Format_RGB32)
{
    map_.fill(Qt::black);
    chart_.fill(Qt::white);
}

void PictureDisplay::ClearMap()
{
    QPainter painter(&map_);
    draw::ClearMap(painter);
}

void PictureDisplay::DrawAllCells()
{
    QPainter painter(&map_);
    draw::DrawAllCells(painter, world_);
}

void PictureDisplay::DrawCell(std::int32_t x, std::int32_t y)
{
    QPainter painter(&map_);
    draw::DrawCell(painter, world_, x, y);
}

void PictureDisplay::DrawChartFrame()
{
    QPainter painter(&chart_);
    draw::DrawChartFrame(painter);
}

void PictureDisplay::DrawRound(std::int32_t iRound)
{
    QPainter painter(&chart_);
    draw::DrawRound(painter, world_, iRound);
}

void WritePng(const QImage &image, std::ostream &out)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("cannot encode a PNG image");
    out.write(bytes.constData(), bytes.size());
}

} // namespace korvane::draw
