#include "ui/evolution_chart.hpp"

#include "draw/chart_drawing.hpp"

#include <QApplication>

namespace korvane::ui {

EvolutionChart::EvolutionChart(const World &world, QWidget *parent)
    : PictureWidget(QSize(draw::ChartAreaWidth, draw::ChartAreaHeight),
        QApplication::palette().color(QPalette::Window), parent)
    , world_(world)
{
}

void EvolutionChart::DrawChartFrame()
{
    {
        QPainter painter(&image());
        draw::DrawChartFrame(painter);
    }
    Flush(image().rect());
}

void EvolutionChart::DrawRound(std::int32_t iRound)
{
    QRect changed;
    {
        QPainter painter(&image());
        changed = draw::DrawRound(painter, world_, iRound);
    }
    Flush(changed);
}

} // namespace korvane::ui
