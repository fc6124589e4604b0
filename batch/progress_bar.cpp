#include "batch/progress_bar.hpp"

namespace korvane::batch {
namespace {

    constexpr const char *EraseLine = "\r\033[K";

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
    const std::size_t width = 30;
    const std::size_t filled = total == 0 ? width : width * done / total;
    std::string line = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] "
        + std::to_string(done) + "/" + std::to_string(total) + " runs  round "
        + std::to_string(round) + "  " + ClockText(elapsedSeconds) + " elapsed  ";
    if (done > 0)
        line += "~"
            + ClockText(
                elapsedSeconds / static_cast<double>(done) * static_cast<double>(total - done))
            + " left";
    return line;
}

ProgressBar::ProgressBar(std::FILE *out, std::size_t total)
    : out_(out)
    , total_(total)
    , start_(std::chrono::steady_clock::now())
{
}

void ProgressBar::Show(std::size_t done, std::int32_t round)
{
    if (!out_)
        return;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fputs((EraseLine + ProgressLine(done, total_, round, elapsed)).c_str(), out_);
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
