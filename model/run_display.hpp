#pragma once

#include <cstdint>
#include <string_view>

namespace korvane {

/// What the run needs of a display. The controller and the agent steps call these at the
/// moments the run defines; an implementation must have each drawing on screen when the call
/// returns, because no event loop runs during a run.
class RunDisplay
{
public:
    virtual ~RunDisplay() = default;

    /// Writes the round number into the round counter and shows it at once.
    virtual void ShowRound(std::int32_t n) = 0;
    /// Writes the step number into the step counter and shows it at once.
    virtual void ShowStep(std::int32_t n) = 0;
    /// Adds a line at the end of the run log.
    virtual void AppendLog(std::string_view line) = 0;
    /// Paints the whole map black.
    virtual void ClearMap() = 0;
    /// Draws every cell of the grid.
    virtual void DrawAllCells() = 0;
    /// Draws cell (x, y) in the colour of the kind the grid holds there now.
    virtual void DrawCell(std::int32_t x, std::int32_t y) = 0;
    /// Draws the empty chart.
    virtual void DrawChartFrame() = 0;
    /// Draws the column of round iRound from `KindTotals` and `PrevKindTotals`.
    virtual void DrawRound(std::int32_t iRound) = 0;
};

/// A display that shows nothing.
class NullDisplay : public RunDisplay
{
public:
    void ShowRound(std::int32_t) override { }
    void ShowStep(std::int32_t) override { }
    void AppendLog(std::string_view) override { }
    void ClearMap() override { }
    void DrawAllCells() override { }
    void DrawCell(std::int32_t, std::int32_t) override { }
    void DrawChartFrame() override { }
    void DrawRound(std::int32_t) override { }
};

} // namespace korvane
