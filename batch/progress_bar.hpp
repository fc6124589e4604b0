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

/// A progress bar redrawn in place on one line of a terminal.
class ProgressBar
{
public:
    /// A bar for `total` runs, timed from now; it draws nothing if `out` is null.
    ProgressBar(std::FILE *out, std::size_t total);

    /// Redraws the line: `done` runs finished, `round` the latest round of any run.
    void Show(std::size_t done, std::int32_t round);
    /// Erases the line, so that other text can be written where it was.
    void Clear();

private:
    std::FILE *out_;
    std::size_t total_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace korvane::batch
