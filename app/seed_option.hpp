#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvane {

/// The window's --seed S (or --seed=S): the seed of every reseed of every run.
struct SeedOption
{
    std::optional<std::uint32_t> seed; ///< absent: each run draws its seed from the clock
    std::string error; ///< non-empty when the option is malformed: one line for stderr
};

/// Looks for --seed among the arguments; the last one given counts. Other arguments are left
/// to Qt.
SeedOption ReadSeedOption(int argc, const char *const *argv);

} // namespace korvane
