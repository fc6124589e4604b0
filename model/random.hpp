#pragma once

#include <cstdint>
#include <optional>

namespace korvane {

/// The model's one pseudo-random source: a 32-bit linear congruential generator.
struct RandomSource
{
    std::uint32_t seed = 0; ///< current state of the generator
    /// When set, every `Reseed` puts the generator back to this value, so that a run repeats.
    std::optional<std::uint32_t> fixedSeed;
    std::uint64_t draws = 0; ///< number of `UniformRandom` calls so far
};

/// An integer in 0..n-1, n >= 1: advances the seed, then takes the upper half of seed * n.
inline std::int32_t UniformRandom(RandomSource &random, std::int32_t n)
{
    random.seed = random.seed * 134775813u + 1u;
    ++random.draws;
    const std::uint64_t product = std::uint64_t { random.seed } * static_cast<std::uint64_t>(n);
    return static_cast<std::int32_t>(product >> 32);
}

/// Sets the seed from `fixedSeed` if there is one, else from a high-resolution clock.
void Reseed(RandomSource &random);

/// The low 32 bits of a high-resolution clock counter.
std::uint32_t ClockSeed();

} // namespace korvane
