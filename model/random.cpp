#include "model/random.hpp"

#include <cassert>
#include <chrono>

namespace korvane {

std::int32_t UniformRandom(RandomSource& random, std::int32_t n)
{
    assert(n >= 1);
    random.seed = random.seed * 134775813u + 1u;
    ++random.draws;
    const std::uint64_t product = std::uint64_t { random.seed } * static_cast<std::uint64_t>(n);
    return static_cast<std::int32_t>(product >> 32);
}

void Reseed(RandomSource& random)
{
    random.seed = random.fixedSeed ? *random.fixedSeed : ClockSeed();
}

std::uint32_t ClockSeed()
{
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ticks));
}

} // namespace korvane
