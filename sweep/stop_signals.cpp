// Stopping on a signal. The handler only touches lock-free atomics and writes a byte to a pipe:
// the first signal sets the stop flag and notes its time on the monotonic clock, a repeat within
// `StopGrace` is the same stop, and a later SIGTERM or SIGINT asks for the end at once. The
// handlers keep SA_RESTART, so that no call anywhere fails with EINTR; instead a watchdog thread,
// woken through the pipe, gives the program `StopGrace` from the first signal to end by itself
// (the runs end within their step, and main writes the stop's line). If it is still running then
// (a write blocked on a pipe or a FIFO that nobody reads returns only when a reader comes), or
// when asked for the end at once, the watchdog ends it as the stop would have ended it: it kills
// the children's process groups, removes the partial files and temporary folders being written,
// says the stop once, and exits with 128 + the signal. The summary and the rounds table are
// appended in place and repaired on resume, as after a kill, so nothing of them needs removing.

#include "sweep/stop_signals.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

namespace korvane::sweep {
namespace {

    namespace fs = std::filesystem;

    std::atomic<bool> stopFlag { false };
    std::atomic<int> stopSignal { 0 };
    std::atomic<std::int64_t> firstSignalAt { 0 }; ///< nanoseconds on the monotonic clock
    std::atomic<bool> endNow { false };
    std::atomic<bool> reported { false };
    static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free
            && std::atomic<std::int64_t>::is_always_lock_free,
        "a signal handler may only touch lock-free atomics");

    std::atomic<bool> watching { false }; ///< the watchdog runs
#ifndef _WIN32
    int wake[2] = { -1, -1 }; ///< the pipe from the handler to the watchdog
#endif

    /// What a stop that ends the program must clean up. Never destroyed: the watchdog may use it
    /// while the program exits.
    struct LeftBehind
    {
        std::mutex mutex;
        std::multiset<fs::path> files;
        std::multiset<int> groups;
        std::function<std::string(int)> stopLine; ///< set once, before any signal is caught
    };

    LeftBehind &Left()
    {
        static auto *const left = new LeftBehind;
        return *left;
    }

    constexpr std::int64_t GraceNanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(StopGrace).count();

    /// Nanoseconds on the monotonic clock; async-signal-safe.
    std::int64_t Now()
    {
#ifdef _WIN32
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
#else
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
#endif
    }

    bool Repeats(int signal)
    {
#ifdef SIGPIPE
        // Every write to a pipe whose reader has gone raises SIGPIPE again: never a second stop.
        return signal == SIGPIPE;
#else
        (void)signal;
        return false;
#endif
    }

    extern "C" void OnStopSignal(int signal)
    {
        const int savedErrno = errno;
        const std::int64_t now = Now();
        std::int64_t unset = 0;
        firstSignalAt.compare_exchange_strong(unset, now);
        int none = 0;
        if (stopSignal.compare_exchange_strong(none, signal))
            stopFlag.store(true);
        else if (!Repeats(signal) && now - firstSignalAt.load() >= GraceNanoseconds)
            endNow.store(true);
        if (!watching && endNow.load())
            std::_Exit(StoppedCode(stopSignal.load()));
#ifndef _WIN32
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(wake[1], &byte, 1);
#endif
        errno = savedErrno;
    }

#ifndef _WIN32

    /// Ends the program as the stop ends it, whatever its threads are doing.
    [[noreturn]] void EndStopped()
    {
        LeftBehind &left = Left();
        left.mutex.lock(); // never unlocked: nothing more is registered or unregistered
        for (const int pid : left.groups) {
            ::kill(-pid, SIGKILL);
            // Dead before its files go, so that it makes none after; it is left for its waiter.
            siginfo_t info {};
            while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0
                && errno == EINTR) { }
        }
        std::error_code ec;
        for (const fs::path &path : left.files)
            fs::remove_all(path, ec);
        ::_exit(ReportStop());
    }

    void Drain()
    {
        char bytes[64];
        while (::read(wake[0], bytes, sizeof bytes) > 0) { }
    }

    /// Waits for the first signal, then until `StopGrace` has passed since it or the end is
    /// asked for at once, and ends the program.
    void Watch()
    {
        sigset_t stops;
        ::sigemptyset(&stops);
        for (const int signal : { SIGTERM, SIGINT, SIGPIPE })
            ::sigaddset(&stops, signal);
        ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
        pollfd woken { wake[0], POLLIN, 0 };
        while (stopSignal.load() == 0) {
            ::poll(&woken, 1, -1);
            Drain();
        }
        while (!endNow.load()) {
            const std::int64_t left = firstSignalAt.load() + GraceNanoseconds - Now();
            if (left <= 0)
                break;
            if (::poll(&woken, 1, static_cast<int>(left / 1'000'000 + 1)) > 0)
                Drain();
        }
        EndStopped();
    }

    bool StartWatchdog()
    {
        if (::pipe(wake) != 0)
            return false;
        for (const int fd : wake) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
        }
        std::thread(Watch).detach();
        return true;
    }

#endif

} // namespace

std::atomic<bool> &StopFlag() { return stopFlag; }

void CatchStopSignals(std::function<std::string(int signal)> stopLine)
{
    Left().stopLine = std::move(stopLine);
#ifdef _WIN32
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGINT, OnStopSignal);
#else
    watching = StartWatchdog();
    struct sigaction action
    {
    };
    action.sa_handler = OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGINT, SIGPIPE })
        ::sigaction(signal, &action, nullptr);
#endif
}

int StopSignal() { return stopSignal.load(); }

int ReportStop()
{
    const int signal = stopSignal.load();
    if (!reported.exchange(true)) {
        const LeftBehind &left = Left();
        const std::string line = (left.stopLine ? left.stopLine(signal)
                                                : std::string("stopped by ") + SignalName(signal))
            + '\n';
#ifdef _WIN32
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
#else
        // Not through stdio, whose lock a thread blocked in a write may hold.
        for (std::size_t at = 0; at < line.size();) {
            const auto n = ::write(STDERR_FILENO, line.data() + at, line.size() - at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
#endif
    }
    return StoppedCode(signal);
}

const char *SignalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
#ifdef SIGPIPE
    case SIGPIPE:
        return "SIGPIPE";
#endif
    default:
        return "a signal";
    }
}

Unfinished::Unfinished(fs::path path)
    : path_(std::move(path))
{
    if (path_.empty())
        return;
    LeftBehind &left = Left();
    const std::lock_guard lock(left.mutex);
    left.files.insert(path_);
}

Unfinished::~Unfinished()
{
    if (path_.empty())
        return;
    LeftBehind &left = Left();
    const std::lock_guard lock(left.mutex);
    left.files.erase(left.files.find(path_));
}

ChildGroup::ChildGroup(int pid)
    : pid_(pid)
{
    LeftBehind &left = Left();
    const std::lock_guard lock(left.mutex);
    left.groups.insert(pid_);
}

ChildGroup::~ChildGroup()
{
    LeftBehind &left = Left();
    const std::lock_guard lock(left.mutex);
    left.groups.erase(left.groups.find(pid_));
}

} // namespace korvane::sweep
