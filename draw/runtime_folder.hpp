#pragma once

#include <filesystem>

namespace korvane::draw {

/// Qt wants the user's runtime folder (XDG_RUNTIME_DIR) and, where it is not set (cron, Slurm,
/// containers), says so on stderr and falls back on a folder of a name known in advance. Made
/// before the Qt application, this gives the program a folder of its own instead where the
/// variable is not set: made by mkdtemp under the system's temporary folder
/// (korvane-runtime-PID-XXXXXX, mode 0700), named in XDG_RUNTIME_DIR and removed when this goes.
/// Making one removes those that processes no longer there have left. Nothing on Windows, or
/// where the variable is set.
class RuntimeFolder
{
public:
    RuntimeFolder();
    RuntimeFolder(const RuntimeFolder &) = delete;
    RuntimeFolder &operator=(const RuntimeFolder &) = delete;
    ~RuntimeFolder();

    /// The folder made, empty if none was.
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace korvane::draw
