#pragma once

#include "model/world.hpp"
#include "ui/picture_widget.hpp"

namespace korvane::ui {

/// The map area: the grid as 8 x 8-pixel squares in the kinds' colours.
class MapView : public PictureWidget
{
public:
    MapView(const World &world, QWidget *parent);

    /// Paints the whole map black (the window's `StrategyMap`).
    void ClearMap();
    /// Draws all 3025 cells (the window's `DrawMap`).
    void DrawAllCells();
    /// Draws one cell as the grid holds it now, on screen at once.
    void DrawCell(std::int32_t x, std::int32_t y);

private:
    const World &world_;
};

} // namespace korvane::ui
