#include "app/seed_option.hpp"

#include <charconv>
#include <string_view>

namespace korvane {
namespace {

    std::optional<std::uint32_t> ParseSeed(std::string_view text)
    {
        std::uint32_t value = 0;
        const char *end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        if (text.empty() || ec != std::errc {} || ptr != end)
            return std::nullopt;
        return value;
    }

} // namespace

SeedOption ReadSeedOption(int argc, const char *const *argv)
{
    constexpr std::string_view name = "--seed";
    SeedOption option;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        std::string_view value;
        if (argument == name) {
            if (i + 1 == argc) {
                option.error = "korvane: --seed needs a value, a whole number 0..4294967295";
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
            option.error = "korvane: --seed: \"" + std::string(value)
                + "\" is not a seed (a whole number 0..4294967295)";
            return option;
        }
    }
    return option;
}

} // namespace korvane
