// Times the segregation indices (blocks of 5) after the rounds of a move phase at the window's
// density (2500 agents in 3025 cells) and initial options ("9" search), against the rounds
// themselves and the pattern measures of the same grids, in the same process. Each grid is
// measured several times over, so that small times are not lost in the clock's. Run by hand:
// not a test.
//
//   korvane_segregation_bench [SIZE...] [--rounds N] [--blocks B]
//     default: sizes 55 220 880, 4 rounds (rounds 2 to 4 timed), blocks of 5
//   prints per size: agents, ms per round, ms per measuring of the pattern and of the indices,
//   the indices' share of a round, and their ns per cell

#include "model/measures.hpp"
#include "model/numeric.hpp"
#include "model/run_controller.hpp"
#include "model/segregation.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

struct Times
{
    double round = 0; ///< seconds per round after the first
    double measures = 0; ///< seconds per MeasurePattern
    double indices = 0; ///< seconds per MeasureSegregation
    double check = 0; ///< the entropy index summed over the rounds timed
};

/// Where every timed call leaves a result, so that none is left out.
volatile std::int64_t sink = 0;

/// Seconds per call of f on average, calling it until at least 50 ms have gone.
template <class F> double PerCall(F &&f)
{
    int calls = 0;
    const auto start = Clock::now();
    double seconds = 0;
    do {
        f();
        ++calls;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.05);
    return seconds / calls;
}

Times TimeSize(std::int32_t size, int rounds, std::int32_t blocks)
{
    RunOptions options;
    options.PlayMode = PlayMode::Move;
    options.Shape.Size = size;
    options.Shape.Population = static_cast<std::int32_t>(
        std::lround(static_cast<double>(size) * size * AgentCount / CellCount));
    auto world = std::make_unique<World>();
    RandomSource random;
    random.fixedSeed = 1;
    NullDisplay display;
    RunSetup setup;
    Times t;
    Clock::time_point last;
    int played = 0;
    setup.roundFinished = [&](const RoundState &, const World &w) {
        const auto now = Clock::now();
        if (played > 0) {
            t.round += std::chrono::duration<double>(now - last).count();
            t.measures += PerCall([&] { sink = sink + MeasurePattern(w).unlikePairs; });
            t.indices +=
                PerCall([&] { sink = sink + MeasureSegregation(w, blocks).entropy.has_value(); });
            t.check += MeasureSegregation(w, blocks).entropy.value_or(0);
        }
        ++played;
        last = Clock::now();
    };
    setup.goOn = [&](const RoundState &) { return played < rounds; };
    StartRun(*world, random, options, display, setup);
    const double n = played - 1;
    t.round /= n;
    t.measures /= n;
    t.indices /= n;
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::int32_t> sizes;
    int rounds = 4;
    std::int32_t blocks = DefaultBlockSide;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(2, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--blocks") == 0 && i + 1 < argc)
            blocks = std::max(1, std::atoi(argv[++i]));
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = { 55, 220, 880 };
    std::printf("arithmetic %s, blocks of %d, rounds 2 to %d\n", ExtendedName, blocks, rounds);
    std::printf("%6s %8s %11s %12s %11s %8s %8s\n", "size", "agents", "round ms", "measures ms",
        "indices ms", "share", "ns/cell");
    for (const std::int32_t size : sizes) {
        if (size < MinWorldSize || size > MaxWorldSize) {
            std::fprintf(stderr, "korvane_segregation_bench: size %d outside %d..%d\n", size,
                MinWorldSize, MaxWorldSize);
            return 2;
        }
        const Times t = TimeSize(size, rounds, blocks);
        std::printf("%6d %8ld %11.3f %12.4f %11.4f %7.2f%% %8.2f   (H summed %.6f)\n", size,
            std::lround(static_cast<double>(size) * size * AgentCount / CellCount), 1e3 * t.round,
            1e3 * t.measures, 1e3 * t.indices, 100 * t.indices / t.round,
            1e9 * t.indices / (static_cast<double>(size) * size), t.check);
    }
}
