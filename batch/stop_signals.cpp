#include "batch/stop_signals.hpp"

#include <csignal>
#include <cstdlib>

namespace korvane::batch {
namespace {

    std::atomic<bool> stopFlag { false };
    std::atomic<int> stopSignal { 0 };
    static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
        "a signal handler may only touch lock-free atomics");

    extern "C" void OnStopSignal(int signal)
    {
        int none = 0;
        if (!stopSignal.compare_exchange_strong(none, signal))
            std::_Exit(128 + signal);
        stopFlag.store(true);
    }

} // namespace

std::atomic<bool> &StopFlag() { return stopFlag; }

void CatchStopSignals()
{
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGINT, OnStopSignal);
}

int StopSignal() { return stopSignal.load(); }

const char *SignalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    default:
        return "a signal";
    }
}

} // namespace korvane::batch
