#include "batch/progress_bar.hpp"

#include <algorithm>

namespace korvane::batch {
namespace {

    constexpr const char *EraseLine = "\r\033[K";

    /// "[####......] " with `done` of `total` filled.
    std::string Bar(std::size_t done, std::size_t total)
    {
        const std::size_t width = 30;
        const std::size_t filled = total == 0 ? width : width * std::min(done, total) / total;
        return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
    }

    /// "~1:38 left": the time the `done` of `total` took, for the rest.
    std::string Estimate(std::size_t done, std::size_t total, double elapsedSeconds)
    {
        return "~"
            + ClockText(elapsedSeconds / static_cast<double>(done)
                * static_cast<double>(total - std::min(done, total)))
            + " left";
    }

} // namespace

std::string ClockText(double seconds)
{
    const auto s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string ProgressLine(
    std::size_t done, std::size_t total, std::int32_t round, double elapsedSeconds)
{
    std::string line = Bar(done, total) + std::to_string(done) + "/" + std::to_string(total)
        + " runs  round " + std::to_string(round) + "  " + ClockText(elapsedSeconds) + " elapsed  ";
    if (done > 0)
        line += Estimate(done, total, elapsedSeconds);
    return line;
}

std::string RoundsProgressLine(std::int32_t played, std::int32_t most, double elapsedSeconds)
{
    const auto done = static_cast<std::size_t>(std::max(played, 0));
    const auto total = static_cast<std::size_t>(std::max(most, 0));
    std::string line = Bar(done, total) + "round " + std::to_string(played) + " of "
        + std::to_string(most) + "  " + ClockText(elapsedSeconds) + " elapsed  ";
    if (done > 0)
        line += Estimate(done, total, elapsedSeconds) + " at most";
    return line;
}

ProgressBar::ProgressBar(std::FILE *out, std::size_t total, Counting counting)
    : out_(out)
    , total_(total)
    , counting_(counting)
    , start_(std::chrono::steady_clock::now())
{
}

void ProgressBar::Show(std::size_t done, std::int32_t round)
{
    if (!out_)
        return;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string line = counting_ == Counting::Runs
        ? ProgressLine(done, total_, round, elapsed)
        : RoundsProgressLine(
            static_cast<std::int32_t>(done), static_cast<std::int32_t>(total_), elapsed);
    std::fputs((EraseLine + line).c_str(), out_);
    std::fflush(out_);
}

void ProgressBar::Clear()
{
    if (!out_)
        return;
    std::fputs(EraseLine, out_);
    std::fflush(out_);
}

} // namespace korvane::batch
