#include "text/seed_list.hpp"

#include "text/bad_input.hpp"
#include "text/plain_number.hpp"
#include "text/quoted.hpp"

#include <algorithm>

namespace korvane {

std::string NotASeed(std::string_view given)
{
    return Quoted(given) + " is not a seed (a whole number 0.." + std::to_string(SeedLimit) + ")";
}

std::optional<std::uint32_t> ParseSeed(std::string_view text)
{
    const auto value = PlainDigits(text, 0, SeedLimit);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::vector<std::uint32_t> ParseSeeds(std::string_view text)
{
    std::vector<std::uint32_t> seeds;
    for (const std::string_view part : Split(text)) {
        const auto dots = part.find("..");
        if (dots == std::string_view::npos) {
            const auto seed = ParseSeed(part);
            if (!seed)
                throw BadInput(NotASeed(part));
            seeds.push_back(*seed);
            continue;
        }
        const auto first = ParseSeed(part.substr(0, dots));
        const auto last = ParseSeed(part.substr(dots + 2));
        if (!first || !last || *first > *last)
            throw BadInput(Quoted(part) + " is not a range FIRST..LAST of seeds 0.."
                + std::to_string(SeedLimit) + " with FIRST <= LAST");
        if (seeds.size() + (std::uint64_t { *last } - *first + 1) > MaxSeeds)
            throw BadInput(
                Quoted(part) + " holds more than " + std::to_string(MaxSeeds) + " seeds");
        for (std::uint64_t s = *first; s <= *last; ++s)
            seeds.push_back(static_cast<std::uint32_t>(s));
    }
    CheckSeedsOnce(seeds);
    return seeds;
}

void CheckSeedsOnce(const std::vector<std::uint32_t> &seeds)
{
    auto sorted = seeds;
    std::sort(sorted.begin(), sorted.end());
    if (const auto twice = std::adjacent_find(sorted.begin(), sorted.end()); twice != sorted.end())
        throw BadInput(std::to_string(*twice) + " is given twice");
}

} // namespace korvane
