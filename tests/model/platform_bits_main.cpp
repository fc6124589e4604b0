// Prints the texts of platform_bits.hpp, for the builds that have no tests (WebAssembly, Windows):
// scripts/check-indices-platforms.sh compares them with this machine's, byte for byte.

#include "tests/model/platform_bits.hpp"

#include <cstdio>

int main()
{
    std::fputs(korvane::testing::NaturalLogBits().c_str(), stdout);
    std::fputs("\n", stdout);
    std::fputs(korvane::testing::SegregationBits().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
