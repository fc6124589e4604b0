#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace korvane::sweep {

/// The flag that stops every run within its step: set by SIGTERM, SIGINT and SIGPIPE once
/// `CatchStopSignals` has run, and by anything else that must stop a sweep.
std::atomic<bool> &StopFlag();

/// How long a stop may take, from its first signal. Another stop signal within it is the same
/// stop (GNU timeout signals the program and then its process group, a group kill reaches it
/// once for every process).
inline constexpr std::chrono::milliseconds StopGrace { 1000 };

/// From now on SIGTERM, SIGINT and SIGPIPE set `StopFlag` and are remembered. A program still
/// running `StopGrace` after the first (a write blocked on a pipe that nobody reads) is ended
/// then, and so is one that receives SIGTERM or SIGINT later than that: the process groups of
/// the `ChildGroup`s are killed, the `Unfinished` files removed, `ReportStop` says the stop,
/// and the exit code is 128 + the signal. `stopLine(signal)` is the stop's line on stderr.
void CatchStopSignals(std::function<std::string(int signal)> stopLine);

/// The signal that set `StopFlag`, 0 if none did.
int StopSignal();

/// Writes the stop's line on stderr unless it has been written, and returns the stop's exit
/// code, 128 + `StopSignal()`.
int ReportStop();

/// The exit code of a program that a stop signal ended: 128 + the signal, as a shell reports a
/// program that the signal killed.
constexpr int StoppedCode(int signal) { return 128 + signal; }

/// "SIGTERM", "SIGINT", "SIGPIPE".
const char *SignalName(int signal);

/// A file or folder being written (a partial file, a temporary folder): removed if the program
/// is ended by a stop while this lives. Nothing for an empty path.
class Unfinished
{
public:
    explicit Unfinished(std::filesystem::path path);
    Unfinished(const Unfinished &) = delete;
    Unfinished &operator=(const Unfinished &) = delete;
    ~Unfinished();

private:
    std::filesystem::path path_;
};

/// A child process that leads a process group of its own: the group is killed if the program is
/// ended by a stop while this lives.
class ChildGroup
{
public:
    explicit ChildGroup(int pid);
    ChildGroup(const ChildGroup &) = delete;
    ChildGroup &operator=(const ChildGroup &) = delete;
    ~ChildGroup();

private:
    int pid_;
};

} // namespace korvane::sweep
