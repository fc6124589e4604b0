#pragma once

#include "model/options.hpp"

#include <cstdint>
#include <string>

namespace korvane {

/// The korvane-batch command line that plays the run of these options and this seed again, as
/// a POSIX shell takes it: "korvane-batch --seed 5 --mode \"move change\" --rounds 100 ...".
std::string RepeatCommand(const OptionSelection &selection, std::uint32_t seed);

} // namespace korvane
