#pragma once

#include "draw/picture_layout.hpp"
#include "model/world.hpp"

#include <QPainter>
#include <QRect>

namespace korvane::draw {

/// The empty chart: white over the whole area with a black top and left edge, title, axes, labels.
void DrawChartFrame(QPainter &painter);

/// The column of round iRound from `KindTotals` and `PrevKindTotals`; the first round of a page
/// blanks the plot first. Returns the pixels it may have changed.
QRect DrawRound(QPainter &painter, const World &world, std::int32_t iRound);

} // namespace korvane::draw
