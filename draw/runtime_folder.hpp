#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace korvane::draw {

#ifndef _WIN32
/// Makes a folder of this process's own under the system's temporary folder, named
/// PREFIX-PID-XXXXXX (mkdtemp: mode 0700, XXXXXX no one can foresee), once the folders of that
/// name that processes no longer there have left are removed; every other name there, whatever
/// follows the prefix, is left as it is. Throws std::runtime_error with the system's reason if
/// it cannot. The film's frames and the window's runtime folder are both made by it.
std::filesystem::path MakeOwnFolder(std::string_view prefix);

/// A folder of this process's own (`MakeOwnFolder`), removed with all it holds when this goes.
class OwnFolder
{
public:
    /// Makes it; throws as `MakeOwnFolder` does.
    explicit OwnFolder(std::string_view prefix);
    OwnFolder(const OwnFolder &) = delete;
    OwnFolder &operator=(const OwnFolder &) = delete;
    ~OwnFolder();

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};
#endif

/// Qt wants the user's runtime folder (XDG_RUNTIME_DIR) and, where it is not set (cron, Slurm,
/// containers), says so on stderr and falls back on a folder of a name known in advance. Made
/// before the Qt application, this gives the program a folder of its own instead where the
/// variable is not set: korvane-runtime-PID-XXXXXX (an `OwnFolder`), named in XDG_RUNTIME_DIR
/// and removed when this goes. Nothing on Windows, or where the variable is set.
class RuntimeFolder
{
public:
    RuntimeFolder();
    RuntimeFolder(const RuntimeFolder &) = delete;
    RuntimeFolder &operator=(const RuntimeFolder &) = delete;
    ~RuntimeFolder();

    /// The folder made, empty if none was.
    const std::filesystem::path &path() const;

private:
#ifndef _WIN32
    std::optional<OwnFolder> folder_;
#endif
};

} // namespace korvane::draw
