// Times the measures of the pattern against the rounds they are taken after: the fast
// evaluation's rounds 2..N of the window's initial options for a "3", a "9" and a "Global" move
// round and a change round, and the measures of the grid after each of those rounds, in the same
// process. Run by hand: not a test.
//
//   korvane_measures_bench [rounds]        (default 6: rounds 2 to 6 are timed)

#include "model/measures.hpp"
#include "model/run_controller.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

struct Times
{
    double rounds = 0; ///< seconds of the rounds after the first
    double measures = 0; ///< seconds of the measures after those rounds
    std::int64_t check = 0; ///< a sum of the measures, so that none is left out
};

Times TimeRounds(const RunOptions &options, int rounds)
{
    auto world = std::make_unique<World>();
    RandomSource random;
    random.fixedSeed = 1;
    NullDisplay display;
    RunSetup setup;
    Times times;
    Clock::time_point last;
    int played = 0;
    setup.roundFinished = [&](const RoundState &, const World &w) {
        const auto now = Clock::now();
        if (played > 0) {
            times.rounds += std::chrono::duration<double>(now - last).count();
            const auto start = Clock::now();
            const PatternMeasures m = MeasurePattern(w);
            times.measures += std::chrono::duration<double>(Clock::now() - start).count();
            times.check += m.unlikePairs + m.clusters[0];
        }
        ++played;
        last = Clock::now();
    };
    setup.goOn = [&](const RoundState &) { return played < rounds; };
    StartRun(*world, random, options, display, setup);
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 6;
    struct
    {
        const char *name;
        PlayMode mode;
        std::int32_t radius;
        bool global;
    } scenarios[] = {
        { "\"3\" move", PlayMode::Move, 3, false },
        { "\"9\" move", PlayMode::Move, 9, false },
        { "\"Global\" move", PlayMode::Move, 9, true },
        { "change", PlayMode::Change, 9, false },
    };
    // The measures' storage is made once per thread; a sweep's thread measures many rounds.
    MeasurePattern(World {});
    std::printf("%-14s %12s %12s %9s\n", "round", "round ms", "measures ms", "share");
    for (const auto &s : scenarios) {
        RunOptions options;
        options.PlayMode = s.mode;
        options.SearchRadius = s.radius;
        options.SearchGlobal = s.global;
        const Times t = TimeRounds(options, rounds);
        const double n = rounds - 1;
        std::printf("%-14s %12.3f %12.4f %8.2f%%   (%lld)\n", s.name, 1000 * t.rounds / n,
            1000 * t.measures / n, 100 * t.measures / t.rounds, static_cast<long long>(t.check));
    }
}
