#include "model/random.hpp"

#include <chrono>

namespace korvane {

void Reseed(RandomSource &random)
{
    random.seed = random.fixedSeed ? *random.fixedSeed : ClockSeed();
}

std::uint32_t ClockSeed()
{
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ticks));
}

} // namespace korvane
