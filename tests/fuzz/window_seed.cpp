// The window's command line as far as korvane reads it itself: --seed S or --seed=S among
// arguments that are otherwise Qt's. The input's bytes, split at NUL bytes, are the arguments;
// a malformed seed is one line for stderr.

#include "app/seed_option.hpp"
#include "tests/fuzz/command_line.hpp"
#include "tests/fuzz/require.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using korvane::fuzz::Require;
    const korvane::fuzz::CommandLine line("korvane", data, size);
    const korvane::SeedOption option = korvane::ReadSeedOption(line.argc(), line.argv());
    if (!option.error.empty()) {
        Require(
            option.error.starts_with("korvane: --seed"), "refused naming the option", option.error);
        Require(option.error.find('\n') == std::string::npos, "refused in one line", option.error);
    }
    return 0;
}
