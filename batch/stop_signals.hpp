#pragma once

#include <atomic>

namespace korvane::batch {

/// The flag that stops every run within its step: set by SIGTERM and SIGINT once
/// `CatchStopSignals` has run, and by anything else that must stop a sweep.
std::atomic<bool> &StopFlag();

/// From now on SIGTERM and SIGINT set `StopFlag` and are remembered; a second one ends the
/// program at once with exit code 128 + the signal.
void CatchStopSignals();

/// The signal that set `StopFlag`, 0 if none did.
int StopSignal();

/// "SIGTERM", "SIGINT".
const char *SignalName(int signal);

} // namespace korvane::batch
