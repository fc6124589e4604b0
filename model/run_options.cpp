#include "model/run_options.hpp"

#include "model/ring_geometry.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace korvane {

std::int32_t LargestRing(const RunOptions &options)
{
    const std::int32_t search = options.SearchGlobal ? 0 : options.SearchRadius;
    return std::max({ options.ImpactRings, options.SupportRings, search });
}

std::optional<std::string> ReachProblem(const RunOptions &options)
{
    if (options.ImpactRings < 1)
        return "the impact needs at least one ring, not " + std::to_string(options.ImpactRings);
    if (options.SupportRings < 1)
        return "the support needs at least one ring, not " + std::to_string(options.SupportRings);
    static constexpr std::array<std::string_view, 7> names { "an empty cell", "the kinds 1 and 2",
        "the kinds 1 and 3", "the kinds 1 and 4", "the kinds 2 and 3", "the kinds 2 and 4",
        "the kinds 3 and 4" };
    for (std::size_t i = 0; i < names.size(); ++i) {
        const double s = options.SocialDistances[i];
        if (!(s >= 0 && s <= MaxSocialDistance))
            return "the social distance of " + std::string(names[i])
                + " is not a number 0..1000000";
    }
    const std::int32_t size = options.start ? options.start->size : options.Shape.Size;
    const std::int32_t rings = LargestRing(options);
    if (size < SmallestSideFor(rings))
        return "a world of " + std::to_string(size) + " cells a side is too small for "
            + std::to_string(rings) + " rings: they need a side of at least "
            + std::to_string(SmallestSideFor(rings));
    return std::nullopt;
}

} // namespace korvane
