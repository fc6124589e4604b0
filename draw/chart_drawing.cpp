#include "draw/chart_drawing.hpp"

#include "draw/map_drawing.hpp"

#include <QFontMetrics>
#include <QPolygon>
#include <QStringList>
#include <string_view>

namespace korvane::draw {
namespace {

    QFont ChartFont(int pixelSize)
    {
        QFont font;
        QStringList faces;
        for (const std::string_view face : ChartFaces)
            faces.append(QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size())));
        font.setFamilies(faces);
        font.setStyleHint(QFont::Serif);
        font.setBold(true);
        font.setPixelSize(pixelSize);
        return font;
    }

    /// The text, its text cell white.
    void DrawText(QPainter &painter, const ChartText &chartText)
    {
        const QFont font = ChartFont(chartText.pixelSize);
        const QString text =
            QString::fromUtf8(chartText.text.data(), static_cast<qsizetype>(chartText.text.size()));
        painter.setFont(font);
        const QFontMetrics metrics(font);
        painter.fillRect(
            QRect(chartText.x, chartText.y, metrics.horizontalAdvance(text), metrics.height()),
            Qt::white);
        const Rgb colour = chartText.colour;
        painter.setPen(QColor(colour.red, colour.green, colour.blue));
        painter.drawText(QPoint(chartText.x, chartText.y + metrics.ascent()), text);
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
    DrawText(painter, ChartTitle);
    DrawAxes(painter);
    for (const ChartText &label : ChartLabels)
        DrawText(painter, label);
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
    const int xL = ColumnLeft(c);
    const int xR = ColumnLeft(c + 1);
    painter.setRenderHint(QPainter::Antialiasing, false);
    ForEachBand(
        world, [&](std::size_t k, int leftTop, int rightTop, int rightBottom, int leftBottom) {
            painter.setPen(QPen(KindColor[k], 0));
            painter.setBrush(KindColor[k]);
            painter.drawPolygon(QPolygon({ QPoint(xL, leftTop), QPoint(xR, rightTop),
                QPoint(xR, rightBottom), QPoint(xL, leftBottom) }));
        });
    painter.setBrush(Qt::NoBrush);
    return changed.united(
        QRect(QPoint(xL, TotalY(0, world.Shape.Population)), QPoint(xR, Baseline + 1)));
}

} // namespace korvane::draw
