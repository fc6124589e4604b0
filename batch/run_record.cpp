#include "batch/run_record.hpp"

#include <cstdio>

namespace korvane::batch {

void RunRecord::Add(const RoundState &state, const World &world)
{
    rounds.push_back(
        { state.Phase, state.RoundNo, state.ChangeCount, world.KindTotals, MeasurePattern(world) });
    if (state.StopRequested)
        phases.push_back({ state.Phase, state.RoundNo, state.StopReasons });
}

std::string_view PhaseName(Phase phase) { return phase == Phase::MovePhase ? "move" : "change"; }

std::string_view StopReasonText(const StopReasons &reasons)
{
    if (reasons.roundLimit)
        return "round limit";
    if (reasons.noChange)
        return "no change";
    if (reasons.oneKind)
        return "one kind";
    return "";
}

void WriteGrid(std::ostream &out, const World &world)
{
    const std::int32_t size = world.Shape.Size;
    for (std::int32_t y = 1; y <= size; ++y) {
        std::string line;
        for (std::int32_t x = 1; x <= size; ++x)
            line += static_cast<char>('0' + KindAt(world, x, y));
        out << line << '\n';
    }
}

std::uint64_t GridHash(const World &world)
{
    std::uint64_t hash = 14695981039346656037ull;
    const std::int32_t size = world.Shape.Size;
    for (std::int32_t x = 1; x <= size; ++x) {
        for (std::int32_t y = 1; y <= size; ++y) {
            hash ^= static_cast<std::uint8_t>(KindAt(world, x, y));
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

std::string HexHash(std::uint64_t hash)
{
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

} // namespace korvane::batch
