#include "play/run_record.hpp"

#include "options/options.hpp"
#include "play/input_file.hpp"
#include "text/quoted.hpp"

#include <cstdio>

namespace korvane::play {

void RunRecord::AddStart(const RoundState &state, const World &world)
{
    rounds.push_back({ state.Phase, 0, 0, world.KindTotals, MeasurePattern(world) });
}

void RunRecord::Add(const RoundState &state, const World &world)
{
    const std::int32_t tick = rounds.empty() ? 1 : rounds.back().tick + 1;
    rounds.push_back({ state.Phase, state.RoundNo, state.ChangeCount, world.KindTotals,
        MeasurePattern(world), tick });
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

std::uint64_t GridHash(const Start &start)
{
    std::uint64_t hash = 14695981039346656037ull;
    const auto size = static_cast<std::size_t>(start.size);
    for (std::size_t x = 0; x < size; ++x) {
        for (std::size_t y = 0; y < size; ++y) {
            hash ^= start.kinds[y * size + x];
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

namespace {

    /// Where a line ends at `at`: the length of its break ("\n" or "\r\n"), 0 if none does.
    std::size_t LineBreak(std::string_view text, std::size_t at)
    {
        if (at < text.size() && text[at] == '\n')
            return 1;
        if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n')
            return 2;
        return 0;
    }

} // namespace

Start ReadGrid(std::string_view text, std::string_view name)
{
    const auto fault = [&](std::size_t line, std::size_t column, const std::string &why) {
        return BadInput(std::string(name) + ": line " + std::to_string(line) + ", column "
            + std::to_string(column) + ": " + why);
    };
    const std::string range = std::to_string(MinWorldSize) + ".." + std::to_string(MaxWorldSize);
    Start start;
    std::size_t size = 0; // cells a line, from the first line
    std::size_t at = 0;
    std::size_t line = 1;
    std::size_t agents = 0;
    for (; at < text.size(); ++line) {
        if (size != 0 && line > size)
            throw fault(line, 1,
                "more lines than the " + std::to_string(size) + " of a grid of "
                    + std::to_string(size) + " cells a line");
        const std::size_t most = size != 0 ? size : static_cast<std::size_t>(MaxWorldSize);
        std::size_t column = 1;
        for (; at < text.size() && LineBreak(text, at) == 0; ++at, ++column) {
            if (column > most)
                throw fault(line, column,
                    size != 0
                        ? "the line goes on past the " + std::to_string(size) + " cells of line 1"
                        : "more than " + std::to_string(MaxWorldSize)
                            + " cells in a line; a grid has " + range);
            const char c = text[at];
            if (c < '0' || c > '4')
                throw fault(
                    line, column, Quoted(std::string_view(&text[at], 1)) + " is not a kind 0..4");
            start.kinds.push_back(static_cast<std::uint8_t>(c - '0'));
            agents += c != '0' ? 1 : 0;
        }
        const std::size_t cells = column - 1;
        if (size == 0) {
            if (cells < static_cast<std::size_t>(MinWorldSize))
                throw fault(line, column,
                    "the line ends after " + std::to_string(cells) + " cells; a grid has " + range
                        + " a line");
            size = cells;
            start.kinds.reserve(size * size);
        } else if (cells != size) {
            throw fault(line, column,
                "the line ends after " + std::to_string(cells) + " cells, line 1 has "
                    + std::to_string(size));
        }
        at += LineBreak(text, at);
    }
    if (size == 0)
        throw fault(
            1, 1, "the file is empty; a grid has " + range + " lines of " + range + " digits");
    if (line <= size)
        throw fault(line, 1,
            "the file ends after " + std::to_string(line - 1) + " lines; a grid of "
                + std::to_string(size) + " cells a line has " + std::to_string(size));
    // A grid without an agent or an empty cell is known only at its last cell.
    if (agents == 0)
        throw fault(size, size, "no cell holds an agent (1..4): a start needs one");
    if (agents == size * size)
        throw fault(size, size, "no cell is empty (0): a start needs room to move");
    start.size = static_cast<std::int32_t>(size);
    return start;
}

Start ReadGridFile(const std::string &path)
{
    return ReadGrid(ReadInput(path, path, MaxGridFileBytes + 1), path);
}

std::string HexHash(std::uint64_t hash)
{
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

} // namespace korvane::play
