#pragma once

#include "model/world.hpp"
#include "ui/picture_widget.hpp"

namespace korvane::ui {

/// The chart area: the kinds' totals per round as stacked bands, 25 rounds a page.
class EvolutionChart : public PictureWidget
{
public:
    EvolutionChart(const World &world, QWidget *parent);

    /// The empty chart (the window's `ProcessFrame`).
    void DrawChartFrame();
    /// The column of a round (the window's `DrawProcess`).
    void DrawRound(std::int32_t iRound);

private:
    const World &world_;
};

} // namespace korvane::ui
