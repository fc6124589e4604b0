#include "app/seed_option.hpp"

#include "text/seed_list.hpp"

#include <string_view>

namespace korvane {

SeedOption ReadSeedOption(int argc, const char *const *argv)
{
    constexpr std::string_view name = "--seed";
    SeedOption option;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        std::string_view value;
        if (argument == name) {
            if (i + 1 == argc) {
                option.error =
                    "korvane: --seed needs a value, a whole number 0.." + std::to_string(SeedLimit);
                return option;
            }
            value = argv[++i];
        } else if (argument.starts_with("--seed=")) {
            value = argument.substr(name.size() + 1);
        } else {
            continue;
        }
        option.seed = ParseSeed(value);
        if (!option.seed) {
            option.error = "korvane: --seed: " + NotASeed(value);
            return option;
        }
    }
    return option;
}

} // namespace korvane
