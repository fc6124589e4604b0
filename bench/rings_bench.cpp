// Times a round of the fast evaluation against the straightforward one for several numbers of
// rings: the impact's (a move round, search 9 and Global) and the support's (a change round), in
// worlds of a given size at the window's density (2500 agents in 3025 cells), the window's other
// initial choices, seed 1. Run by hand: not a test.
//
// Round 1 is played by the fast evaluation and left out (it includes building the population and
// the sums). The fast evaluation's figure is the mean of rounds 2 and 3 played whole. The
// straightforward evaluation takes minutes to hours for one round in the larger worlds, so it is
// timed on the first steps of round 2 (on a copy of the run after round 1, so that it plays the
// very same steps) until it has taken `--reference-seconds`, and its round is that time per step
// times the agents. Each figure is given as min/median/max of the repetitions.
//
//   korvane_rings_bench [--repeats N] [--reference-seconds S] [SIZE...]   (default 3, 1, 61 220)
//   prints: size round rings ring-cells fast-ms reference-ms ratio, one line per case

#include "model/ring_geometry.hpp"
#include "model/run_controller.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

struct Times
{
    double fast = 0; ///< ms a round
    double reference = 0; ///< ms a round, from the steps timed
};

Times TimeCase(const RunOptions &options, double referenceSeconds)
{
    auto world = std::make_unique<World>();
    RandomSource random;
    random.fixedSeed = 1;
    NullDisplay display;
    RunStepper fast(*world, random, options, display);
    fast.PlayRound();

    // The straightforward evaluation on a copy of the run as round 1 left it.
    auto copyWorld = std::make_unique<World>(*world);
    RandomSource copyRandom = random;
    RunSetup reference;
    reference.evaluation = EvaluationPath::Reference;
    auto slow = fast.CopyOnto(*copyWorld, copyRandom, display, reference);
    Times times;
    {
        const auto start = Clock::now();
        std::int32_t steps = 0;
        while (
            steps < options.Shape.Population && (steps < 3 || Seconds(start) < referenceSeconds)) {
            slow->Step();
            ++steps;
        }
        times.reference = Seconds(start) / steps * options.Shape.Population * 1e3;
    }
    const auto start = Clock::now();
    int rounds = 0;
    while (rounds < 2 && !fast.Done() && fast.PlayRound())
        ++rounds;
    times.fast = rounds > 0 ? Seconds(start) / rounds * 1e3 : 0.0;
    return times;
}

std::string Spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.1f/%.1f/%.1f", v.front(), v[v.size() / 2], v.back());
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    int repeats = 3;
    double referenceSeconds = 1;
    std::vector<std::int32_t> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeats" && i + 1 < argc)
            repeats = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--reference-seconds" && i + 1 < argc)
            referenceSeconds = std::atof(argv[++i]);
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = { 61, 220 };

    struct Case
    {
        const char *round;
        PlayMode mode;
        bool global;
        std::int32_t rings;
    };
    const Case cases[] = {
        { "9", PlayMode::Move, false, 5 },
        { "9", PlayMode::Move, false, 15 },
        { "9", PlayMode::Move, false, 30 },
        { "global", PlayMode::Move, true, 5 },
        { "global", PlayMode::Move, true, 15 },
        { "global", PlayMode::Move, true, 30 },
        { "change", PlayMode::Change, false, 5 },
        { "change", PlayMode::Change, false, 17 },
        { "change", PlayMode::Change, false, 30 },
    };
    std::printf("%5s %7s %6s %6s %22s %28s %22s\n", "size", "round", "rings", "cells",
        "fast ms (min/med/max)", "reference ms (min/med/max)", "ratio (min/med/max)");
    for (const std::int32_t size : sizes) {
        for (const Case &c : cases) {
            RunOptions options; // the window's initial choices: "d", exponent 4, threshold 0.5
            options.Shape.Size = size;
            options.Shape.Population = static_cast<std::int32_t>(
                std::lround(static_cast<double>(size) * size * AgentCount / CellCount));
            options.PlayMode = c.mode;
            options.SearchGlobal = c.global;
            options.SearchRadius = 9;
            if (c.mode == PlayMode::Move)
                options.ImpactRings = c.rings;
            else
                options.SupportRings = c.rings;
            if (const auto problem = ReachProblem(options)) {
                std::printf("%5d %7s %6d  %s\n", size, c.round, c.rings, problem->c_str());
                continue;
            }
            std::vector<double> fast, reference, ratio;
            for (int r = 0; r < repeats; ++r) {
                const Times t = TimeCase(options, referenceSeconds);
                fast.push_back(t.fast);
                reference.push_back(t.reference);
                ratio.push_back(t.reference / t.fast);
            }
            std::printf("%5d %7s %6d %6d %22s %28s %22s\n", size, c.round, c.rings,
                RingCellCount(c.rings), Spread(fast).c_str(), Spread(reference).c_str(),
                Spread(ratio).c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
