// Times rounds of the straightforward evaluation against the fast one, side by side in one
// process, on fixed seeds and options. Both paths play the very same rounds (their results are
// identical), so round n of one is the same work as round n of the other. Round 1 is left out
// of the figures: it includes building the population. Run by hand: not a test.
//
//   korvane_bench [rounds]        (default 3: rounds 2 and 3 are timed)
//   korvane_bench [rounds] fast   the fast evaluation alone, one line per scenario and round, for
//                                 comparing builds (scripts/bench-extended.sh)

#include "model/run_controller.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

/// Seconds taken by each round after the first.
std::vector<double> TimeRounds(
    const RunOptions &options, std::uint32_t seed, EvaluationPath path, int rounds)
{
    auto world = std::make_unique<World>();
    RandomSource random;
    random.fixedSeed = seed;
    NullDisplay display;
    RunSetup setup;
    setup.evaluation = path;
    std::vector<double> seconds;
    Clock::time_point last;
    int played = 0;
    setup.roundFinished = [&](const RoundState &, const World &) {
        const auto now = Clock::now();
        if (played > 0)
            seconds.push_back(std::chrono::duration<double>(now - last).count());
        last = now;
        ++played;
    };
    setup.goOn = [&](const RoundState &) { return played < rounds; };
    StartRun(*world, random, options, display, setup);
    return seconds;
}

struct Scenario
{
    const char *name;
    PlayMode mode;
    std::int32_t searchRadius;
    bool global;
    double required;
};

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 3;
    const bool fastOnly = argc > 2 && std::string(argv[2]) == "fast";
    const Scenario scenarios[] = {
        { "Global move round", PlayMode::Move, 9, true, 300 },
        { "\"9\" move round", PlayMode::Move, 9, false, 100 },
        { "\"3\" move round", PlayMode::Move, 3, false, 0 },
        { "change round", PlayMode::Change, 9, false, 20 },
    };
    if (!fastOnly)
        std::printf("%-20s %6s %14s %14s %9s %9s\n", "scenario", "round", "reference ms", "fast ms",
            "ratio", "needed");
    for (const Scenario &s : scenarios) {
        RunOptions options; // the window's initial choices: "d", exponent 4, threshold 0.5
        options.PlayMode = s.mode;
        options.SearchRadius = s.searchRadius;
        options.SearchGlobal = s.global;
        if (fastOnly) {
            const auto fast = TimeRounds(options, 1, EvaluationPath::Fast, rounds);
            for (std::size_t i = 0; i < fast.size(); ++i)
                std::printf("%s\t%zu\t%.3f\n", s.name, i + 2, fast[i] * 1e3);
            continue;
        }
        const auto reference = TimeRounds(options, 1, EvaluationPath::Reference, rounds);
        const auto fast = TimeRounds(options, 1, EvaluationPath::Fast, rounds);
        double sumReference = 0, sumFast = 0;
        for (std::size_t i = 0; i < reference.size() && i < fast.size(); ++i) {
            std::printf("%-20s %6zu %14.3f %14.3f %9.1f\n", s.name, i + 2, reference[i] * 1e3,
                fast[i] * 1e3, reference[i] / fast[i]);
            sumReference += reference[i];
            sumFast += fast[i];
        }
        const std::string needed =
            s.required > 0 ? ">= " + std::to_string(static_cast<int>(s.required)) : "-";
        std::printf("%-20s %6s %14.3f %14.3f %9.1f %9s\n\n", s.name, "all", sumReference * 1e3,
            sumFast * 1e3, sumReference / sumFast, needed.c_str());
    }
    return 0;
}
