#pragma once

#include "model/world.hpp"

#include <QPainter>
#include <QRect>

namespace korvane::draw {

inline constexpr int ChartAreaWidth = 251;
inline constexpr int ChartAreaHeight = 352;
inline constexpr int ChartWidth = 220; ///< the geometry of the chart is computed from these two
inline constexpr int ChartHeight = 350;
inline constexpr int ColumnsPerPage = 25;

/// Vertical position of a running total of t of the population's agents: the whole population
/// at the baseline (y 330), 0 at y 80; for 2500 agents one pixel for 10 agents.
constexpr int TotalY(int t, std::int32_t population = AgentCount)
{
    constexpr int height = AgentCount / 10;
    return (ChartHeight - 20) - height
        + static_cast<int>(std::int64_t { t } * height / std::int64_t { population });
}

/// Column of round iRound on its page, 1..25.
constexpr int ColumnOf(int iRound)
{
    const int c = iRound % ColumnsPerPage;
    return c == 0 ? ColumnsPerPage : c;
}

/// The empty chart: white over the whole area with a black top and left edge, title, axes, labels.
void DrawChartFrame(QPainter &painter);

/// The column of round iRound from `KindTotals` and `PrevKindTotals`; the first round of a page
/// blanks the plot first. Returns the pixels it may have changed.
QRect DrawRound(QPainter &painter, const World &world, std::int32_t iRound);

} // namespace korvane::draw
