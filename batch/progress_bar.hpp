#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace korvane::batch {

/// Seconds as m:ss, or h:mm:ss from an hour on, rounded to the second.
std::string ClockText(double seconds);

/// The bar's line: "[####......] 3/10 runs  round 17  0:42 elapsed  ~1:38 left"; the estimate
/// appears once a run is done.
std::string ProgressLine(
    std::size_t done, std::size_t total, std::int32_t round, double elapsedSeconds);

/// The line of a single run: "[####......] round 17 of 200  0:42 elapsed  ~1:38 left at most",
/// `played` rounds of all its phases done of the `most` that it may play (a stop rule may end it
/// sooner); the estimate appears once a round is done.
std::string RoundsProgressLine(std::int32_t played, std::int32_t most, double elapsedSeconds);

/// What a progress bar counts.
enum class Counting {
    Runs, ///< the runs of a sweep, `ProgressLine`
    Rounds, ///< the rounds of a single run, `RoundsProgressLine`
};

/// A progress bar redrawn in place on one line of a terminal.
class ProgressBar
{
public:
    /// A bar for `total` runs or rounds, timed from now; it draws nothing if `out` is null.
    ProgressBar(std::FILE *out, std::size_t total, Counting counting = Counting::Runs);

    /// Redraws the line: `done` runs or rounds finished, `round` the latest round of any run
    /// (not shown when counting rounds).
    void Show(std::size_t done, std::int32_t round);
    /// Erases the line, so that other text can be written where it was.
    void Clear();

private:
    std::FILE *out_;
    std::size_t total_;
    Counting counting_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace korvane::batch
