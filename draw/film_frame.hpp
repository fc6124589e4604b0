#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>

namespace korvane::draw {

/// A film frame shows the map and the chart where the window has them, cut to the two: the
/// window puts the map at (30, 46) and the chart at (486, 142). A larger map moves the chart to
/// the right by as much as it is wider, and makes the frame as tall as it.
inline constexpr QPoint FrameMapAt { 0, 0 };
inline constexpr QPoint FrameChartAt { 456, 96 };
inline constexpr int FrameWidth = 707; ///< to the chart's right edge
inline constexpr int FrameHeight = 448; ///< to the chart's bottom edge

/// The window's face around the two pictures.
inline const QColor FrameBackground(240, 240, 240);

/// The frame of map (440 x 440 in the window's world) and chart (251 x 352) side by side, as
/// the window shows them.
QImage FilmFrame(const QImage &map, const QImage &chart);

} // namespace korvane::draw
