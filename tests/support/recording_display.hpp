#pragma once

#include "model/run_display.hpp"

#include <string>
#include <vector>

namespace korvane::testing {

/// Records every display call as a line: "ShowRound 3", "DrawCell 10 20", "AppendLog #1 : 0  ".
class RecordingDisplay : public RunDisplay
{
public:
    void ShowRound(std::int32_t n) override;
    void ShowStep(std::int32_t n) override;
    void AppendLog(std::string_view line) override;
    void ClearMap() override;
    void DrawAllCells() override;
    void DrawCell(std::int32_t x, std::int32_t y) override;
    void DrawChartFrame() override;
    void DrawRound(std::int32_t iRound) override;

    std::vector<std::string> calls;
    std::vector<std::string> log;
};

} // namespace korvane::testing
