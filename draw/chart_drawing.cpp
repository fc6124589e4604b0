#include "draw/chart_drawing.hpp"

#include "draw/map_drawing.hpp"

#include <QFontMetrics>
#include <QPolygon>

namespace korvane::draw {
namespace {

    constexpr int AxisLeft = 10;
    constexpr int AxisTop = 30;
    constexpr int Baseline = ChartHeight - 20;
    constexpr int AxisRight = ChartWidth - 10;
    const QColor Navy(0, 0, 128);

    QFont ChartFont(int pixelSize)
    {
        QFont font;
        font.setFamilies({ "Times New Roman", "Liberation Serif", "DejaVu Serif" });
        font.setStyleHint(QFont::Serif);
        font.setBold(true);
        font.setPixelSize(pixelSize);
        return font;
    }

    /// Text whose text cell has its top-left corner at (x, y), the cell in the brush colour.
    void DrawText(QPainter &painter, int x, int y, const QString &text, const QFont &font,
        const QColor &colour, const QColor &brush)
    {
        painter.setFont(font);
        const QFontMetrics metrics(font);
        painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), brush);
        painter.setPen(colour);
        painter.drawText(QPoint(x, y + metrics.ascent()), text);
    }

    void DrawAxes(QPainter &painter)
    {
        painter.fillRect(QRect(AxisLeft, AxisTop, 1, Baseline - AxisTop), Qt::black);
        painter.fillRect(QRect(AxisLeft, Baseline, AxisRight - AxisLeft, 1), Qt::black);
    }

} // namespace

void DrawChartFrame(QPainter &painter)
{
    DrawFrameRect(painter, BeyondArea(painter), Qt::black, Qt::white);
    DrawText(painter, ChartWidth / 2 - 50, 2, "Evolution Process", ChartFont(15), Navy, Qt::white);
    DrawAxes(painter);
    const QFont label = ChartFont(13);
    DrawText(painter, 10, 16, "frequency", label, Qt::black, Qt::white);
    DrawText(painter, ChartWidth / 2 - 30, ChartHeight - 15, "Round", label, Qt::black, Qt::white);
}

QRect DrawRound(QPainter &painter, const World &world, std::int32_t iRound)
{
    const int c = ColumnOf(iRound);
    QRect changed;
    if (c == 1) {
        const QRect plot(QPoint(AxisLeft, AxisTop), QPoint(AxisRight - 1, Baseline - 1));
        painter.fillRect(plot, Qt::white);
        DrawAxes(painter);
        changed = QRect(QPoint(AxisLeft, AxisTop), QPoint(AxisRight, Baseline));
    }
    const std::int32_t population = world.Shape.Population;
    const int xL = 8 * (c - 1) + AxisLeft;
    const int xR = 8 * c + AxisLeft;
    int tPrev = 0;
    int tNow = 0;
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t k = KindCount; k >= 1; --k) {
        const int now = world.KindTotals[k];
        const int prev = world.PrevKindTotals[k];
        if (now <= 0 && prev <= 0)
            continue;
        const QPoint p1(xL, TotalY(tPrev, population));
        const QPoint p2(xR, TotalY(tNow, population));
        tNow += now;
        tPrev += prev;
        const QPoint p3(xR, TotalY(tNow, population));
        const QPoint p4(xL, TotalY(tPrev, population));
        painter.setPen(QPen(KindColor[k], 0));
        painter.setBrush(KindColor[k]);
        painter.drawPolygon(QPolygon({ p1, p2, p3, p4 }));
    }
    painter.setBrush(Qt::NoBrush);
    return changed.united(QRect(QPoint(xL, TotalY(0, population)), QPoint(xR, Baseline + 1)));
}

} // namespace korvane::draw
