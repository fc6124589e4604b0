// Plays every one of the 8640 option combinations for a few rounds and reports every broken
// invariant of the world, the totals, the change counts and the log. Run by hand.
//
//   korvane_invariants [rounds=2] [seed=1]

#include "options/options.hpp"
#include "tests/support/invariants.hpp"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    using namespace korvane;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2;
    const auto seed = static_cast<std::uint32_t>(argc > 2 ? std::atoll(argv[2]) : 1);
    std::vector<const OptionInfo *> groups;
    for (const OptionInfo &info : Options())
        if (InWindow(info))
            groups.push_back(&info);
    std::size_t combinations = 1;
    for (const OptionInfo *info : groups)
        combinations *= info->items.size();
    std::size_t violated = 0;
    for (std::size_t c = 0; c < combinations; ++c) {
        OptionSelection selection;
        std::size_t rest = c;
        for (const OptionInfo *info : groups) {
            selection[*info] =
                ItemValue(*info, static_cast<std::int32_t>(rest % info->items.size()));
            rest /= info->items.size();
        }
        const auto violations = testing::CheckRun(
            ToRunOptions(selection), seed + static_cast<std::uint32_t>(c), rounds);
        if (!violations.empty()) {
            ++violated;
            std::printf("combination %zu:", c);
            for (const OptionInfo *info : groups)
                std::printf(" %s |", OptionText(selection, *info).c_str());
            std::printf(
                " %zu violations, first: %s\n", violations.size(), violations.front().c_str());
        }
        if ((c + 1) % 1000 == 0) {
            std::fprintf(stderr, "%zu of %zu\n", c + 1, combinations);
        }
    }
    std::printf(
        "%zu combinations, %d rounds each, %zu with violations\n", combinations, rounds, violated);
    return violated == 0 ? 0 : 1;
}
