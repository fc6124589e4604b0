#include "ui/picture_display.hpp"

#include "ui/chart_drawing.hpp"
#include "ui/map_drawing.hpp"

#include <QBuffer>
#include <QByteArray>
#include <stdexcept>

namespace korvane::ui {

PictureDisplay::PictureDisplay(const World &world)
    : world_(world)
    , map_(MapWidth, MapHeight, QImage::Format_RGB32)
    , chart_(ChartAreaWidth, ChartAreaHeight, QImage::Format_RGB32)
{
    map_.fill(Qt::black);
    chart_.fill(Qt::white);
}

void PictureDisplay::ClearMap()
{
    QPainter painter(&map_);
    ui::ClearMap(painter);
}

void PictureDisplay::DrawAllCells()
{
    QPainter painter(&map_);
    ui::DrawAllCells(painter, world_);
}

void PictureDisplay::DrawCell(std::int32_t x, std::int32_t y)
{
    QPainter painter(&map_);
    ui::DrawCell(painter, world_, x, y);
}

void PictureDisplay::DrawChartFrame()
{
    QPainter painter(&chart_);
    ui::DrawChartFrame(painter);
}

void PictureDisplay::DrawRound(std::int32_t iRound)
{
    QPainter painter(&chart_);
    ui::DrawRound(painter, world_, iRound);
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

} // namespace korvane::ui
