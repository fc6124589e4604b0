#include "draw/film_frame.hpp"

#include <QPainter>

namespace korvane::draw {

QImage FilmFrame(const QImage &map, const QImage &chart)
{
    QImage frame(FrameWidth, FrameHeight, QImage::Format_RGB32);
    frame.fill(FrameBackground);
    QPainter painter(&frame);
    painter.drawImage(FrameMapAt, map);
    painter.drawImage(FrameChartAt, chart);
    return frame;
}

} // namespace korvane::draw
