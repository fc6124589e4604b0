// Times rounds of the straightforward evaluation against the fast one, side by side in one
// process, on fixed seeds and options. Both paths play the very same rounds (their results are
// identical), so round n of one is the same work as round n of the other. Round 1 is timed from
// the start of the run: it includes building the population and preparing the evaluation (for the
// fast one, building every cell's sums). Each repetition plays both paths once; each figure is
// min/median/max over the repetitions, a ratio that of one repetition's two times. Run by hand:
// not a test.
//
//   korvane_bench [rounds] [repeats]   (default 3 rounds, 3 repetitions)
//   korvane_bench [rounds] fast        the fast evaluation alone, rounds 2.. one line per scenario
//                                      and round, for comparing builds (scripts/bench-extended.sh)

#include "model/run_controller.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

/// Seconds taken by each round, round 1 from the start of the run.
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
    Clock::time_point last = Clock::now();
    int played = 0;
    setup.roundFinished = [&](const RoundState &, const World &) {
        const auto now = Clock::now();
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

std::string Spread(std::vector<double> v, const char *format)
{
    std::sort(v.begin(), v.end());
    std::string out;
    for (const double x : { v.front(), v[v.size() / 2], v.back() }) {
        char text[32];
        std::snprintf(text, sizeof text, format, x);
        out += (out.empty() ? "" : "/") + std::string(text);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 3;
    const bool fastOnly = argc > 2 && std::string(argv[2]) == "fast";
    const int repeats = argc > 2 && !fastOnly ? std::max(1, std::atoi(argv[2])) : 3;
    const Scenario scenarios[] = {
        { "Global move round", PlayMode::Move, 9, true, 1000 },
        { "\"9\" move round", PlayMode::Move, 9, false, 100 },
        { "\"3\" move round", PlayMode::Move, 3, false, 0 },
        { "change round", PlayMode::Change, 9, false, 20 },
    };
    if (!fastOnly)
        std::printf("%-20s %6s %26s %22s %20s %9s\n", "scenario", "round",
            "reference ms (min/med/max)", "fast ms (min/med/max)", "ratio (min/med/max)", "needed");
    for (const Scenario &s : scenarios) {
        RunOptions options; // the window's initial choices: "d", exponent 4, threshold 0.5
        options.PlayMode = s.mode;
        options.SearchRadius = s.searchRadius;
        options.SearchGlobal = s.global;
        if (fastOnly) {
            const auto fast = TimeRounds(options, 1, EvaluationPath::Fast, rounds);
            for (std::size_t i = 1; i < fast.size(); ++i)
                std::printf("%s\t%zu\t%.3f\n", s.name, i + 1, fast[i] * 1e3);
            continue;
        }
        // By round, then by repetition.
        std::vector<std::vector<double>> reference(static_cast<std::size_t>(rounds));
        std::vector<std::vector<double>> fast(static_cast<std::size_t>(rounds));
        std::vector<std::vector<double>> ratio(static_cast<std::size_t>(rounds));
        for (int r = 0; r < repeats; ++r) {
            const auto slow = TimeRounds(options, 1, EvaluationPath::Reference, rounds);
            const auto quick = TimeRounds(options, 1, EvaluationPath::Fast, rounds);
            for (std::size_t i = 0; i < slow.size() && i < quick.size(); ++i) {
                reference[i].push_back(slow[i] * 1e3);
                fast[i].push_back(quick[i] * 1e3);
                ratio[i].push_back(slow[i] / quick[i]);
            }
        }
        const std::string needed =
            s.required > 0 ? ">= " + std::to_string(static_cast<int>(s.required)) : "-";
        for (std::size_t i = 0; i < reference.size() && !reference[i].empty(); ++i)
            std::printf("%-20s %6zu %26s %22s %20s %9s\n", s.name, i + 1,
                Spread(reference[i], "%.1f").c_str(), Spread(fast[i], "%.2f").c_str(),
                Spread(ratio[i], "%.0f").c_str(), needed.c_str());
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
