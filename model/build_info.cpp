#include "model/build_info.hpp"

#include "model/numeric.hpp"

namespace korvane {
namespace {

#define KORVANE_TEXT(x) #x
#define KORVANE_NUMBER(x) KORVANE_TEXT(x)

    constexpr const char *Compiler =
#if defined(__EMSCRIPTEN__)
        "emscripten " KORVANE_NUMBER(__EMSCRIPTEN_major__) "." KORVANE_NUMBER(
            __EMSCRIPTEN_minor__) "." KORVANE_NUMBER(__EMSCRIPTEN_tiny__);
#elif defined(__clang__)
        "clang " __clang_version__;
#elif defined(__GNUC__)
        "g++ " __VERSION__;
#else
        "an unknown compiler";
#endif

    constexpr const char *Processor =
#if defined(__x86_64__) || defined(_M_X64)
        "x86_64";
#elif defined(__i386__)
        "i386";
#elif defined(__aarch64__)
        "aarch64";
#elif defined(__wasm64__)
        "wasm64";
#elif defined(__wasm32__)
            "wasm32";
#else
            "an unknown processor";
#endif

    constexpr const char *System =
#if defined(__EMSCRIPTEN__)
        "WebAssembly";
#elif defined(_WIN32)
        "Windows";
#elif defined(__APPLE__)
        "macOS";
#elif defined(__linux__)
        "Linux";
#else
        "an unknown system";
#endif

#undef KORVANE_NUMBER
#undef KORVANE_TEXT

} // namespace

BuildInfo ThisBuild() { return { ExtendedName, Compiler, std::string(Processor) + " " + System }; }

std::string BuildLine(const BuildInfo &build)
{
    return "arithmetic " + build.extended + ", " + build.compiler + ", " + build.platform;
}

} // namespace korvane
