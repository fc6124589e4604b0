// korvane-batch's command line: the input's bytes, split at NUL bytes, are the arguments.
// ParseArguments never throws; it accepts them, or prints help or the version (exit code 0), or
// refuses them in one line (exit code 2).

#include "batch/batch_options.hpp"
#include "batch/picture_outputs.hpp"
#include "tests/fuzz/command_line.hpp"
#include "tests/fuzz/require.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using korvane::fuzz::Require;
    const korvane::fuzz::CommandLine line("korvane-batch", data, size);
    static const korvane::batch::OutputTable outputs(korvane::batch::PictureOutputs());
    const auto result = korvane::batch::ParseArguments(line.argc(), line.argv(), outputs);
    if (result.options) {
        Require(result.exitCode == 0 && result.message.empty(), "accepted with exit code 0");
    } else if (result.exitCode != 0) {
        Require(result.exitCode == 2, "refused with exit code 2", result.message);
        Require(result.message.starts_with("korvane-batch: "), "refused naming the program",
            result.message);
        Require(
            result.message.find('\n') == std::string::npos, "refused in one line", result.message);
    }
    return 0;
}
