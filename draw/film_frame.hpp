#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>

namespace korvane::draw {

/// A film frame shows the map and the chart where the window has them, cut to the two: the
/// window puts the map at (30, 46) and the chart at (486, 142).
inline constexpr QPoint FrameMapAt { 0, 0 };
inline constexpr QPoint FrameChartAt { 456, 96 };
inline constexpr int FrameWidth = 707; ///< to the chart's right edge
inline constexpr int FrameHeight = 448; ///< to the chart's bottom edge

/// The window's face around the two pictures.
inline const QColor FrameBackground(240, 240, 240);

/// The frame of map (440 x 440) and chart (251 x 352) side by side, as the window shows them.
QImage FilmFrame(const QImage &map, const QImage &chart);

} // namespace korvane::draw
