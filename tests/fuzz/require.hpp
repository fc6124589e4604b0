#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace korvane::fuzz {

/// A broken promise of the code under test: said on stderr and reported to libFuzzer as a
/// crash, so that the input is saved.
inline void Require(bool holds, std::string_view promise, std::string_view detail = {})
{
    if (holds)
        return;
    std::fprintf(stderr, "broken: %.*s\n%.*s\n", static_cast<int>(promise.size()), promise.data(),
        static_cast<int>(detail.size()), detail.data());
    std::abort();
}

} // namespace korvane::fuzz
