#pragma once

#include "model/run_display.hpp"
#include "model/world.hpp"

#include <QImage>
#include <ostream>

namespace korvane::draw {

/// A display that draws map and chart into images, with no window: for pictures of a run.
class PictureDisplay : public NullDisplay
{
public:
    /// Pictures of the world, whose shape is that of the run: the map as large as its grid needs.
    explicit PictureDisplay(const World &world);

    void ClearMap() override;
    void DrawAllCells() override;
    void DrawCell(std::int32_t x, std::int32_t y) override;
    void DrawChartFrame() override;
    void DrawRound(std::int32_t iRound) override;

    const QImage &map() const { return map_; }
    const QImage &chart() const { return chart_; }

private:
    const World &world_;
    QImage map_;
    QImage chart_;
};

/// Writes the image as PNG; throws std::runtime_error if it cannot be encoded.
void WritePng(const QImage &image, std::ostream &out);

} // namespace korvane::draw
