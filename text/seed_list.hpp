#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

/// Seeds run 0..SeedLimit.
inline constexpr std::uint32_t SeedLimit = 4294967295u;

/// Most seeds a list may hold.
inline constexpr std::uint64_t MaxSeeds = 10'000'000;

/// The text for something that is not a seed: "x" is not a seed (a whole number 0..4294967295).
std::string NotASeed(std::string_view given);

/// A seed in plain decimal, nothing else.
std::optional<std::uint32_t> ParseSeed(std::string_view text);

/// A seed list: "5", "1..100", "5,9,20..29"; each seed 0..4294967295, none twice. Throws
/// `BadInput` saying what is wrong with the text.
std::vector<std::uint32_t> ParseSeeds(std::string_view text);

/// Throws `BadInput` for the smallest seed that the list holds twice: "5 is given twice".
void CheckSeedsOnce(const std::vector<std::uint32_t> &seeds);

} // namespace korvane
