#pragma once

#include "sweep/stop_signals.hpp"

#include <array>
#include <string>

namespace korvane::batch {

/// How korvane-batch ends: the exit codes it returns, and nothing else.
enum class ExitCode : int {
    Done = 0,
    Failed = 1,
    BadInput = 2,
    Stopped = 128, ///< plus the number of the signal that stopped it
};

/// One exit code, for the `--help` footer and the man page.
struct ExitCodeInfo
{
    ExitCode code;
    const char *name; ///< one word, as the program's own developer calls it
    const char *meaning; ///< when korvane-batch ends with it, as a sentence
};

/// Every exit code, in increasing order.
inline constexpr std::array<ExitCodeInfo, 4> ExitCodes { {
    { ExitCode::Done, "done", "Every run done." },
    { ExitCode::Failed, "failed",
        "An output could not be written, or --video finds no ffmpeg on the PATH (both said "
        "before any run starts), or some runs of a sweep failed, or another command holds the "
        "lock of a file to write (which may clear: the same command may be tried again), or "
        "--verify found a run that its replay does not give." },
    { ExitCode::BadInput, "bad-input",
        "A bad option, value, list, range, shard, design file or start file, outputs that are "
        "each other's or an input's files, an output named as a file that holds recorded runs "
        "(a summary, a rounds table, a descriptor), a summary of another sweep (or its rounds "
        "table or descriptor), or a file that is no summary, rounds table or descriptor of "
        "korvane-batch; nothing is written." },
    { ExitCode::Stopped, "stopped",
        "Stopped by a signal: 128 + its number (SIGINT 130, SIGPIPE 141, SIGTERM 143); the same "
        "command resumes a sweep." },
} };

/// The value a program returns for the code.
constexpr int Code(ExitCode code) { return static_cast<int>(code); }

// A stop ends korvane-batch as the sweep's stop signals end a program.
static_assert(sweep::StoppedCode(0) == Code(ExitCode::Stopped));

/// The code as --help and the man page show it: its number, "128+N" for a stop.
inline std::string ShownCode(ExitCode code)
{
    return std::to_string(Code(code)) + (code == ExitCode::Stopped ? "+N" : "");
}

} // namespace korvane::batch
