#include "tests/support/recording_display.hpp"

namespace korvane::testing {

void RecordingDisplay::ShowRound(std::int32_t n)
{
    calls.push_back("ShowRound " + std::to_string(n));
}
void RecordingDisplay::ShowStep(std::int32_t n)
{
    calls.push_back("ShowStep " + std::to_string(n));
}
void RecordingDisplay::AppendLog(std::string_view line)
{
    calls.push_back("AppendLog " + std::string(line));
    log.emplace_back(line);
}
void RecordingDisplay::ClearMap() { calls.push_back("ClearMap"); }
void RecordingDisplay::DrawAllCells() { calls.push_back("DrawAllCells"); }
void RecordingDisplay::DrawCell(std::int32_t x, std::int32_t y)
{
    calls.push_back("DrawCell " + std::to_string(x) + " " + std::to_string(y));
}
void RecordingDisplay::DrawChartFrame() { calls.push_back("DrawChartFrame"); }
void RecordingDisplay::DrawRound(std::int32_t iRound)
{
    calls.push_back("DrawRound " + std::to_string(iRound));
}

} // namespace korvane::testing
