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
    std::array<std::size_t, OptionGroupCount> sizes {};
    std::size_t combinations = 1;
    for (std::size_t g = 0; g < OptionGroupCount; ++g) {
        sizes[g] = GroupInfo(static_cast<OptionGroup>(g)).items.size();
        combinations *= sizes[g];
    }
    std::size_t violated = 0;
    for (std::size_t c = 0; c < combinations; ++c) {
        OptionSelection selection;
        std::size_t rest = c;
        for (std::size_t g = 0; g < OptionGroupCount; ++g) {
            selection.index[g] = static_cast<std::int32_t>(rest % sizes[g]);
            rest /= sizes[g];
        }
        const auto violations = testing::CheckRun(
            ToRunOptions(selection), seed + static_cast<std::uint32_t>(c), rounds);
        if (!violations.empty()) {
            ++violated;
            std::printf("combination %zu:", c);
            for (std::size_t g = 0; g < OptionGroupCount; ++g)
                std::printf(" %s |",
                    std::string(SelectedCaption(selection, static_cast<OptionGroup>(g))).c_str());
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
