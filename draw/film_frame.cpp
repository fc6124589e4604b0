#include "draw/film_frame.hpp"

#include "draw/picture_layout.hpp"

#include <QPainter>
#include <algorithm>

namespace korvane::draw {

QImage FilmFrame(const QImage &map, const QImage &chart)
{
    const int wider = std::max(0, map.width() - MapWidth);
    const QPoint chartAt = FrameChartAt + QPoint(wider, 0);
    QImage frame(FrameWidth + wider, std::max(FrameHeight, map.height()), QImage::Format_RGB32);
    frame.fill(FrameBackground);
    QPainter painter(&frame);
    painter.drawImage(FrameMapAt, map);
    painter.drawImage(chartAt, chart);
    return frame;
}

} // namespace korvane::draw
