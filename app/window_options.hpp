#pragma once

#include "model/init.hpp"
#include "options/options.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace korvane {

/// The window's own options: --seed, the options beyond its groups (the world it shows:
/// --size, --agents, --shares), or --start FILE, whose grid sets the size and the population.
struct WindowOptions
{
    std::optional<std::uint32_t> seed; ///< absent: each run draws its seed from the clock
    /// The options beyond the window's groups as given, the rest at their defaults.
    OptionSelection selection;
    std::shared_ptr<const Start> start; ///< the start every population restores, if given
    std::string startName; ///< the start file as given
    std::string error; ///< non-empty when an option is unknown or malformed: one line for stderr
};

/// What to make of an argument that is not one of the window's options.
enum class OtherArguments {
    /// Qt's own options (such as -platform NAME, with one dash or two) skipped with their
    /// values, anything else an error: before Qt has taken its own out of argv
    QtOptions,
    Refused, ///< an error, as korvane-batch refuses it: once Qt has taken its own
};

/// Reads the window's options. Each takes its value as the next argument or after "=", and is
/// given once. The program reads them twice: before Qt looks for a display (so that a bad
/// argument is refused without one, exit code 2), and from what Qt has left.
WindowOptions ReadWindowOptions(int argc, const char *const *argv, OtherArguments others);

} // namespace korvane
