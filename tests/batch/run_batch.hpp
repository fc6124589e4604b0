#pragma once

// Running the built korvane-batch as a user would, through a shell.

#include "tests/batch/this_build.hpp"
#include "tests/support/shell.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace korvane::testing {

/// Whether this build's korvane-batch has the file option: the summary, the rounds table, or
/// one of its per-run outputs (a build without Qt has no picture outputs).
inline bool HasFileOption(std::string_view option)
{
    if (option == "--summary" || option == "--rounds-table")
        return true;
    for (const auto &output : BuildOutputs().outputs())
        if (output.option == option)
            return true;
    return false;
}

/// The program under test: $KORVANE_BATCH, or korvane-batch on the PATH.
inline std::string Batch()
{
    const char *path = std::getenv("KORVANE_BATCH");
    return path ? path : "korvane-batch";
}

/// Runs korvane-batch with the arguments (as the shell reads them), stderr to `errFile`, with
/// `environment` ("NAME=value ...") before it.
inline Result RunBatch(
    const std::string &environment, const std::string &args, const std::filesystem::path &errFile)
{
    return RunShell(environment + " " + Batch() + " " + args + " 2>" + errFile.string());
}

inline Result RunBatch(const std::string &args, const std::filesystem::path &errFile)
{
    return RunBatch("", args, errFile);
}

/// A program started in the background through a shell, so that a test can signal it at a point
/// it chooses (once a file holds so many rows) rather than after a fixed time.
class Background
{
public:
    /// Runs the shell command, which must end by `exec`ing the program: the process is the
    /// program's.
    explicit Background(const std::string &command)
        : pid_(::fork())
    {
        if (pid_ == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
    }
    Background(const Background &) = delete;
    Background &operator=(const Background &) = delete;
    /// Kills the program if it still runs.
    ~Background()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }

    pid_t pid() const { return pid_; }

    /// Polls `ready` until it holds: false if the program ended first, or after ten minutes (a
    /// guard against a hang, not a measure: the result never depends on how long it took; a
    /// test waits only for what the program cannot end without, such as the rows before a run
    /// held on a FIFO).
    template <class Ready> bool WaitUntil(Ready &&ready)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (!ready()) {
            if (Ended() || std::chrono::steady_clock::now() > deadline)
                return ready();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    /// Stops the program with SIGSTOP and waits until it is stopped: false if it ended first.
    bool Pause()
    {
        if (Ended())
            return false;
        ::kill(pid_, SIGSTOP);
        while (!status_) {
            int status = 0;
            const pid_t waited = ::waitpid(pid_, &status, WUNTRACED);
            if (waited == pid_ && WIFSTOPPED(status))
                return true;
            if (waited == pid_)
                status_ = status;
            else if (errno != EINTR)
                status_ = -1;
        }
        return false;
    }

    /// Sends the signal, as to a paused program, which sees it when it goes on.
    void Signal(int signal)
    {
        if (!status_)
            ::kill(pid_, signal);
    }

    /// Waits for the end: the wait status.
    int Wait()
    {
        while (!status_) {
            int status = 0;
            if (::waitpid(pid_, &status, 0) == pid_)
                status_ = status;
            else if (errno != EINTR)
                status_ = -1;
        }
        return *status_;
    }

    /// Sends the signal and waits for the end: the wait status.
    int Stop(int signal)
    {
        if (!Ended())
            ::kill(pid_, signal);
        return Wait();
    }

private:
    bool Ended()
    {
        int status = 0;
        if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
        return status_.has_value();
    }

    pid_t pid_;
    std::optional<int> status_;
};

/// A FIFO that holds the program at a known point: a per-run output there (the sweep's other
/// runs in regular files) is opened for writing before its run plays, and that open waits until
/// the test opens the FIFO for reading (`Release`). With the runs' rows written in run order, a
/// sweep held on run N's output has written the rows of runs 1..N-1 and no other, however fast
/// or slow the machine.
class HeldFifo
{
public:
    explicit HeldFifo(std::filesystem::path path)
        : path_(std::move(path))
    {
        std::filesystem::remove(path_);
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    }
    HeldFifo(const HeldFifo &) = delete;
    HeldFifo &operator=(const HeldFifo &) = delete;
    ~HeldFifo()
    {
        if (reader_ >= 0)
            ::close(reader_);
    }

    bool made() const { return made_; }

    /// Opens the FIFO for reading (without waiting for a writer): a writer waiting in its open
    /// goes on, and one that comes later does not wait.
    void Release()
    {
        if (reader_ < 0)
            reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }

    /// What the writers wrote, once they have closed it (a pipe holds 64 KiB: enough for a
    /// grid).
    std::string Written()
    {
        std::string text;
        std::array<char, 4096> buffer {};
        ssize_t n;
        while (reader_ >= 0 && (n = ::read(reader_, buffer.data(), buffer.size())) > 0)
            text.append(buffer.data(), static_cast<std::size_t>(n));
        return text;
    }

    /// Removes the FIFO, so that the same command writes a regular file there.
    void Remove()
    {
        if (reader_ >= 0)
            ::close(reader_);
        reader_ = -1;
        std::filesystem::remove(path_);
    }

private:
    std::filesystem::path path_;
    bool made_ = false;
    int reader_ = -1;
};

/// Whether a wait status is that of a program that the signal stopped: killed by it, or ended
/// with exit code 128 + the signal after handling it.
inline bool StoppedBy(int status, int signal)
{
    return (WIFSIGNALED(status) && WTERMSIG(status) == signal)
        || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal);
}

} // namespace korvane::testing
