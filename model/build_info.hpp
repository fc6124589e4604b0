#pragma once

#include <string>

namespace korvane {

/// What a build of the program is, as `--version`, the Python package and the descriptors of
/// the files report it: a result is the same on every build, and these say which one made it.
struct BuildInfo
{
    std::string extended; ///< the working precision: "x87" or "software"
    std::string compiler; ///< "g++ 12.2.0", "clang 14.0.6", "emscripten 3.1.6"
    std::string platform; ///< the processor and the system: "x86_64 Linux"
};

/// This build's.
BuildInfo ThisBuild();

/// The build in one line: "arithmetic x87, g++ 12.2.0, x86_64 Linux".
std::string BuildLine(const BuildInfo &build = ThisBuild());

} // namespace korvane
