// Plays seeded runs with random option combinations through the straightforward and the fast
// evaluation and reports every difference in log, per-round totals, final grid or number of
// random draws. Run by hand: a full run of the reference takes minutes, so each run is cut after
// a few rounds (the move phase of "move change" then never reaches its change phase: the change
// runs cover that step).
//
//   korvane_exactness [runs=200] [rounds=2] [first seed=1]

#include "tests/support/worlds.hpp"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    using namespace korvane;
    const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    const auto firstSeed = static_cast<std::uint32_t>(argc > 3 ? std::atoll(argv[3]) : 1);
    RandomSource pick;
    pick.seed = firstSeed;
    int differences = 0;
    for (int run = 0; run < runs; ++run) {
        OptionSelection selection;
        for (const OptionInfo &option : Options())
            if (const OptionInfo *info = &option; InWindow(*info))
                selection[*info] = ItemValue(
                    *info, UniformRandom(pick, static_cast<std::int32_t>(info->items.size())));
        const std::uint32_t seed = firstSeed + static_cast<std::uint32_t>(run);
        const auto reference = testing::PlayRun(selection, seed, EvaluationPath::Reference, rounds);
        const auto fast = testing::PlayRun(selection, seed, EvaluationPath::Fast, rounds);
        const bool same = reference == fast;
        differences += same ? 0 : 1;
        std::printf("run %3d seed %u", run + 1, seed);
        for (const OptionInfo &info : Options())
            if (InWindow(info))
                std::printf(" | %s", OptionText(selection, info).c_str());
        std::printf(" | %s\n", same ? "same" : "DIFFERENT");
        std::fflush(stdout);
    }
    std::printf("%d runs, %d with differences\n", runs, differences);
    return differences == 0 ? 0 : 1;
}
