// Every "Worked:" line of docs/MODEL.md, computed with the model's functions and compared with the
// number as the text gives it, so that the description and the program cannot drift apart.
#include "model/impact.hpp"
#include "model/init.hpp"
#include "model/logarithm.hpp"
#include "model/measures.hpp"
#include "model/random.hpp"
#include "model/run_controller.hpp"
#include "model/segregation.hpp"
#include "model/world.hpp"
#include "tests/support/recording_display.hpp"
#include "tests/support/worlds.hpp"

#include <array>
#include <charconv>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {
namespace {
    using namespace testing;

    using Args = std::vector<std::string>;

    std::string Shortest(double v)
    {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
        return std::string(buffer, result.ptr);
    }

    std::string Trim(std::string s)
    {
        const auto begin = s.find_first_not_of(' ');
        const auto end = s.find_last_not_of(' ');
        return begin == std::string::npos ? std::string {} : s.substr(begin, end - begin + 1);
    }

    Args Split(const std::string &text)
    {
        Args args;
        std::stringstream in(text);
        for (std::string part; std::getline(in, part, ',');)
            args.push_back(Trim(part));
        return args;
    }

    std::int32_t Int(const std::string &s) { return std::stoi(s); }

    ImpactShape Shape(const std::string &caption)
    {
        static const std::map<std::string, ImpactShape> shapes { { "d^2", ImpactShape::Square },
            { "d", ImpactShape::Linear }, { "d^1/2", ImpactShape::SquareRoot },
            { "d^1/4", ImpactShape::FourthRoot }, { "R U", ImpactShape::RU } };
        return shapes.at(caption);
    }

    std::string Cell(const Agent &a)
    {
        return "(" + std::to_string(a.x) + ", " + std::to_string(a.y) + ") kind "
            + std::to_string(a.kind);
    }

    std::unique_ptr<World> SeededWorld(std::uint32_t seed)
    {
        auto world = std::make_unique<World>();
        RandomSource random;
        random.fixedSeed = seed;
        DefaultValues(*world, random, 0.5);
        return world;
    }

    /// A grid of rows from the top, separated by '/', a digit a cell.
    struct RowGrid
    {
        std::vector<std::uint8_t> kinds;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    RowGrid GridOf(const std::string &rows)
    {
        RowGrid g;
        std::stringstream in(rows);
        for (std::string row; std::getline(in, row, '/');) {
            g.width = static_cast<std::int32_t>(row.size());
            ++g.height;
            for (const char c : row)
                g.kinds.push_back(static_cast<std::uint8_t>(c - '0'));
        }
        return g;
    }

    std::string MeasuresOf(const std::string &rows)
    {
        const RowGrid g = GridOf(rows);
        const PatternMeasures m = MeasurePattern(g.kinds, g.width, g.height);
        std::string out = "like";
        for (std::int32_t k = 1; k <= KindCount; ++k) {
            const auto i = static_cast<std::size_t>(k - 1);
            out += " "
                + (m.occupiedNeighbours[i] == 0
                        ? std::string("-")
                        : SixDigitShare(m.likeNeighbours[i], m.occupiedNeighbours[i]));
        }
        out += "; clusters";
        for (const auto c : m.clusters)
            out += " " + std::to_string(c);
        out += "; largest";
        for (const auto c : m.largest)
            out += " " + std::to_string(c);
        return out + "; unlike " + std::to_string(m.unlikePairs);
    }

    // The blocks' side, then the rows.
    std::string SegregationOf(const Args &a)
    {
        const RowGrid g = GridOf(a[1]);
        const SegregationIndices m = MeasureSegregation(g.kinds, g.width, g.height, Int(a[0]));
        const auto show = [](const std::optional<double> &v) { return v ? Shortest(*v) : "-"; };
        const auto kinds = [&](const std::array<std::optional<double>, KindCount> &values) {
            std::string out;
            for (const auto &v : values)
                out += " " + show(v);
            return out;
        };
        return "D" + kinds(m.dissimilarity) + "; H " + show(m.entropy) + "; xPx"
            + kinds(m.isolation) + "; I" + kinds(m.moran);
    }

    // Every cell within the radius of (28, 28) holds the kind (0 empty), shape d, the exponent.
    std::string MoveImpactAllOfKind(const Args &a)
    {
        auto world = EmptyWorld();
        FillRings(
            *world, { 28, 28 }, ImpactRadius, [&](CellPos, std::int32_t) { return Int(a[0]); });
        SetKind(*world, { 28, 28 }, 1);
        return Shortest(
            MoveImpact(*world, ImpactOptions(Shape(a[1]), Int(a[2])), { 28, 28 }, 28, 28, 1));
    }

    std::string SupportAllOfKind1(const Args &a)
    {
        auto world = EmptyWorld();
        FillRings(*world, { 28, 28 }, SupportRadius, [](CellPos, std::int32_t) { return 1; });
        SetKind(*world, { 28, 28 }, 1);
        FillKindDistance(*world);
        world->Threshold = std::stod(a[1]);
        return Shortest(
            ChangeSupport(*world, ImpactOptions(ImpactShape::Linear, 4), 28, 28, Int(a[0])));
    }

    SocialDistances DistancesFrom(const Args &a, std::size_t first)
    {
        SocialDistances distances {};
        for (std::size_t i = 0; i < distances.size(); ++i)
            distances[i] = std::stod(a[first + i]);
        return distances;
    }

    // Every cell within R of (28, 28) holds the kind: MoveImpactOver(kind, shape, exponent, R,
    // E, D12, D13, D14, D23, D24, D34) for the impact rings R and that table.
    std::string MoveImpactOver(const Args &a)
    {
        RunOptions options = ImpactOptions(Shape(a[1]), Int(a[2]));
        options.ImpactRings = Int(a[3]);
        options.SocialDistances = DistancesFrom(a, 4);
        auto world = EmptyWorld();
        FillKindDistance(*world, options.SocialDistances);
        FillRings(*world, { 28, 28 }, options.ImpactRings,
            [&](CellPos, std::int32_t) { return Int(a[0]); });
        SetKind(*world, { 28, 28 }, 1);
        return Shortest(MoveImpact(*world, options, { 28, 28 }, 28, 28, 1));
    }

    // Every cell within R of (28, 28) and the centre hold kind 1, shape d, exponent 4:
    // SupportOverRings(R, k, threshold) for the support rings R.
    std::string SupportOverRings(const Args &a)
    {
        RunOptions options = ImpactOptions(ImpactShape::Linear, 4);
        options.SupportRings = Int(a[0]);
        auto world = EmptyWorld();
        FillRings(
            *world, { 28, 28 }, options.SupportRings, [](CellPos, std::int32_t) { return 1; });
        SetKind(*world, { 28, 28 }, 1);
        world->Threshold = std::stod(a[2]);
        return Shortest(ChangeSupport(*world, options, 28, 28, Int(a[1])));
    }

    std::string StartAgent(const Args &a)
    {
        Start start;
        start.size = MinWorldSize;
        start.kinds.assign(static_cast<std::size_t>(start.size * start.size), 0);
        const auto at = [&](std::int32_t x, std::int32_t y) -> std::uint8_t & {
            return start.kinds[static_cast<std::size_t>((y - 1) * start.size + (x - 1))];
        };
        at(2, 1) = 3;
        at(35, 1) = 4;
        at(1, 2) = 1;
        World world;
        RandomSource random;
        random.fixedSeed = 0;
        StartValues(world, random, 0.5, start);
        return Cell(AgentAt(world, Int(a[0])));
    }

    // Round r with c1 changes after a round with c2, under the round limit.
    std::string StopsAfter(const Args &a)
    {
        auto world = EmptyWorld();
        world->KindTotals = { 0, 1, 1, 0, 0 };
        PushChange(*world, Int(a[2]));
        RoundState state;
        state.RoundNo = Int(a[0]);
        state.ChangeCount = Int(a[1]);
        state.RoundLimit = Int(a[3]);
        RecordingDisplay display;
        FinishRound(*world, state, display);
        return state.StopRequested ? "yes" : "no";
    }

    const std::map<std::string, std::function<std::string(const Args &)>> &Functions()
    {
        static const std::map<std::string, std::function<std::string(const Args &)>> functions {
            { "Wrap", [](const Args &a) { return std::to_string(Wrap(Int(a[0]), Int(a[1]))); } },
            { "KindDistance",
                [](const Args &a) {
                    World world;
                    FillKindDistance(world);
                    return Shortest(world.KindDistance[static_cast<std::size_t>(Int(a[0]))]
                                                      [static_cast<std::size_t>(Int(a[1]))]);
                } },
            { "KindDistanceFrom",
                [](const Args &a) {
                    World world;
                    FillKindDistance(world, DistancesFrom(a, 0));
                    return Shortest(world.KindDistance[static_cast<std::size_t>(Int(a[7]))]
                                                      [static_cast<std::size_t>(Int(a[8]))]);
                } },
            { "SmallestSideFor",
                [](const Args &a) { return std::to_string(SmallestSideFor(Int(a[0]))); } },
            { "MoveImpactOver", MoveImpactOver },
            { "SupportOverRings", SupportOverRings },
            { "RoundLine",
                [](const Args &a) { return "\"" + RoundLine(Int(a[0]), Int(a[1])) + "\""; } },
            { "KindForDraw", [](const Args &a) { return std::to_string(KindForDraw(Int(a[0]))); } },
            { "AgentOfSeed",
                [](const Args &a) {
                    return Cell(
                        AgentAt(*SeededWorld(static_cast<std::uint32_t>(Int(a[0]))), Int(a[1])));
                } },
            { "TotalsOfSeed",
                [](const Args &a) {
                    auto world = SeededWorld(static_cast<std::uint32_t>(Int(a[0])));
                    RecountTotals(*world);
                    std::string out;
                    for (std::int32_t k = 1; k <= KindCount; ++k)
                        out += (k > 1 ? " " : "")
                            + std::to_string(world->KindTotals[static_cast<std::size_t>(k)]);
                    return out;
                } },
            { "StartAgent", StartAgent },
            { "RingCellCount",
                [](const Args &a) { return std::to_string(RingCellCount(Int(a[0]))); } },
            { "Ring",
                [](const Args &a) {
                    std::string out;
                    for (const RingStep &s : RingCells(GridSize, Int(a[0]), Int(a[1]), Int(a[2])))
                        if (s.d == Int(a[2]))
                            out += (out.empty() ? "(" : " (") + std::to_string(s.cell.x) + ","
                                + std::to_string(s.cell.y) + ")";
                    return out;
                } },
            { "DistanceImpact",
                [](const Args &a) {
                    return Shortest(DistanceImpact(Shape(a[0]), std::stod(a[1])));
                } },
            { "RingTerm",
                [](const Args &a) {
                    return Shortest(static_cast<double>(
                        RingTerm(Shape(a[0]), Int(a[1]), std::stod(a[2]), Int(a[3]))));
                } },
            { "MoveImpactAllOfKind", MoveImpactAllOfKind },
            { "SwitchCost",
                [](const Args &a) {
                    World world;
                    FillKindDistance(world);
                    world.Threshold = std::stod(a[0]);
                    return Shortest(SwitchCost(world, Int(a[1]), Int(a[2])));
                } },
            { "SupportAllOfKind1", SupportAllOfKind1 },
            { "StopsAfter", StopsAfter },
            { "ShuffleOrder",
                [](const Args &a) {
                    RandomSource random;
                    random.seed = static_cast<std::uint32_t>(Int(a[0]));
                    RoundState state;
                    ShuffleOrder(state, random);
                    std::string out;
                    for (std::size_t i = 1; i <= 5; ++i)
                        out += (i > 1 ? " " : "") + std::to_string(state.Order[i]);
                    return out;
                } },
            { "UniformRandom",
                [](const Args &a) {
                    RandomSource random;
                    random.seed = static_cast<std::uint32_t>(std::stoul(a[0]));
                    return std::to_string(UniformRandom(random, Int(a[1])));
                } },
            { "Measures", [](const Args &a) { return MeasuresOf(a[0]); } },
            { "Segregation", SegregationOf },
            { "NaturalLog",
                [](const Args &a) {
                    return Shortest(static_cast<double>(NaturalLog(std::stoull(a[0]))));
                } },
        };
        return functions;
    }

    struct WorkedLine
    {
        std::size_t line = 0;
        std::string name, args, value;
    };

    /// A line of the form Worked: `NAME(ARGS) = VALUE`, NAME of letters and digits, read into
    /// `w`; false for any other line.
    bool ParseWorked(const std::string &text, WorkedLine &w)
    {
        constexpr std::string_view head = "Worked: `";
        if (text.rfind(head, 0) != 0 || text.size() < head.size() + 1 || text.back() != '`')
            return false;
        const std::string body = text.substr(head.size(), text.size() - head.size() - 1);
        const auto open = body.find('(');
        const auto close = body.rfind(") = ");
        if (open == std::string::npos || open == 0 || close == std::string::npos || close < open)
            return false;
        w.name = body.substr(0, open);
        if (w.name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                     "0123456789")
            != std::string::npos)
            return false;
        w.args = body.substr(open + 1, close - open - 1);
        w.value = body.substr(close + 4);
        return true;
    }

    std::vector<WorkedLine> ReadWorkedLines()
    {
        std::ifstream in(KORVANE_MODEL_DOC);
        EXPECT_TRUE(in) << "cannot read " << KORVANE_MODEL_DOC;
        std::vector<WorkedLine> lines;
        std::size_t number = 0;
        for (std::string text; std::getline(in, text);) {
            ++number;
            if (text.rfind("Worked:", 0) != 0)
                continue;
            WorkedLine w;
            w.line = number;
            EXPECT_TRUE(ParseWorked(text, w))
                << "line " << number
                << " is not of the form Worked: `NAME(ARGS) = VALUE`: " << text;
            if (!w.name.empty())
                lines.push_back(w);
        }
        return lines;
    }

    TEST(ModelDoc, EveryWorkedNumberIsTheModels)
    {
        const auto lines = ReadWorkedLines();
        std::set<std::string> used;
        for (const WorkedLine &w : lines) {
            const auto f = Functions().find(w.name);
            if (f == Functions().end()) {
                ADD_FAILURE() << "line " << w.line << ": no check for " << w.name;
                continue;
            }
            used.insert(w.name);
            // The measures' argument holds no comma; the others are comma-separated.
            const Args args = w.name == "Measures" ? Args { w.args } : Split(w.args);
            EXPECT_EQ(f->second(args), w.value) << "docs/MODEL.md line " << w.line;
        }
        for (const auto &[name, f] : Functions())
            EXPECT_TRUE(used.count(name)) << "docs/MODEL.md gives no worked number for " << name;
    }

} // namespace
} // namespace korvane
