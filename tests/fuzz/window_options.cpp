// The window's command line as far as korvane reads it itself (--seed, the world's options and
// --start among arguments that are otherwise Qt's), read as before Qt looks for a display and as
// from what Qt leaves. The input's bytes, split at NUL bytes, are the arguments; each read takes
// them or refuses them in one line, and a world taken is one the model can hold. An input that
// names --start is left out: the fuzzer opens no file that an input names.

#include "app/window_options.hpp"

#include "options/options.hpp"
#include "tests/fuzz/command_line.hpp"
#include "tests/fuzz/require.hpp"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using korvane::fuzz::Require;
    const korvane::fuzz::CommandLine line("korvane", data, size);
    for (int i = 1; i < line.argc(); ++i) {
        const std::string_view argument = line.argv()[i];
        if (argument == "--start" || argument.starts_with("--start="))
            return -1;
    }
    for (const auto others :
        { korvane::OtherArguments::QtOptions, korvane::OtherArguments::Refused }) {
        const korvane::WindowOptions options =
            korvane::ReadWindowOptions(line.argc(), line.argv(), others);
        if (!options.error.empty()) {
            Require(options.error.starts_with("korvane: "), "refused naming the program",
                options.error);
            Require(options.error.find('\n') == std::string::npos, "refused in one line",
                options.error);
        } else {
            Require(!korvane::ProblemOf(options.selection), "a world taken can be played");
        }
    }
    return 0;
}
