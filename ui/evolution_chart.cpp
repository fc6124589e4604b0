#include "ui/evolution_chart.hpp"

#include "ui/chart_drawing.hpp"

#include <QApplication>

namespace korvane::ui {

EvolutionChart::EvolutionChart(const World &world, QWidget *parent)
    : PictureWidget(QSize(ChartAreaWidth, ChartAreaHeight),
        QApplication::palette().color(QPalette::Window), parent)
    , world_(world)
{
}

void EvolutionChart::DrawChartFrame()
{
    {
        QPainter painter(&image());
        ui::DrawChartFrame(painter);
    }
    Flush(image().rect());
}

void EvolutionChart::DrawRound(std::int32_t iRound)
{
    QRect changed;
    {
        QPainter painter(&image());
        changed = ui::DrawRound(painter, world_, iRound);
    }
    Flush(changed);
}

} // namespace korvane::ui
