// Times rounds of the fast evaluation in a world of a given size at the window's density (2500
// agents in 3025 cells), and reports the process's peak resident set. One world and one kind of
// round a process, so that the peak belongs to it alone. Round 1 is left out of the figures: it
// includes building the population and the phase's sums. Run by hand (scripts/bench-worlds.sh
// runs every size and kind of round and works out how the cost grows): not a test.
//
//   korvane_world_bench SIZE ROUND [ROUNDS [AGENTS]]
//     ROUND: 3, 9 or global (a move round with that search), or change (a change round)
//     ROUNDS: rounds played, default 3 (rounds 2 and 3 are timed)
//     AGENTS: the population instead of the window's density (2500 at 1000: a sparse world,
//             where most steps walk rings in the working precision)
//   prints: size agents round ms-per-round peak-rss-MiB

#include "model/run_controller.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

int Usage()
{
    std::fprintf(stderr, "usage: korvane_world_bench SIZE 3|9|global|change [ROUNDS [AGENTS]]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return Usage();
    const std::int32_t size = std::atoi(argv[1]);
    const std::string round = argv[2];
    const int rounds = argc > 3 ? std::max(2, std::atoi(argv[3])) : 3;
    if (size < MinWorldSize || size > MaxWorldSize)
        return Usage();

    RunOptions options; // the window's initial choices: "d", exponent 4, threshold 0.5
    options.Shape.Size = size;
    options.Shape.Population = argc > 4
        ? std::atoi(argv[4])
        : static_cast<std::int32_t>(
            std::lround(static_cast<double>(size) * size * AgentCount / CellCount));
    if (options.Shape.Population < 1 || options.Shape.Population >= size * size)
        return Usage();
    if (round == "change") {
        options.PlayMode = PlayMode::Change;
    } else if (round == "3" || round == "9" || round == "global") {
        options.PlayMode = PlayMode::Move;
        options.SearchGlobal = round == "global";
        options.SearchRadius = round == "3" ? 3 : 9;
    } else {
        return Usage();
    }

    auto world = std::make_unique<World>();
    RandomSource random;
    random.fixedSeed = 1;
    NullDisplay display;
    RunSetup setup;
    double seconds = 0;
    Clock::time_point last;
    int played = 0;
    setup.roundFinished = [&](const RoundState &, const World &) {
        const auto now = Clock::now();
        if (played > 0)
            seconds += std::chrono::duration<double>(now - last).count();
        last = now;
        ++played;
    };
    setup.goOn = [&](const RoundState &) { return played < rounds; };
    StartRun(*world, random, options, display, setup);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%d %d %s %.3f %.1f\n", size, options.Shape.Population, round.c_str(),
        played > 1 ? seconds / (played - 1) * 1e3 : 0.0,
        static_cast<double>(usage.ru_maxrss) / 1024);
    return 0;
}
