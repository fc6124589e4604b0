#pragma once

#include "options/options.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

/// The korvane-batch command line that plays the run of these options and this seed again, as
/// a POSIX shell takes it: "korvane-batch --seed 5 --mode \"move change\" --rounds 100 ...".
/// A run from a start file names it (`--start FILE`) in place of the world's options.
std::string RepeatCommand(
    const OptionSelection &selection, std::uint32_t seed, std::string_view startFile = {});

} // namespace korvane
