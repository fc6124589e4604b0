#pragma once

#include "sweep/stop_signals.hpp"

#include <filesystem>
#include <optional>

namespace korvane::batch {

/// A folder of its own under the system's temporary folder (korvane-film-PID-XXXXXX, made by
/// `draw::MakeOwnFolder`, which removes those that processes no longer there have left), removed
/// with all it holds when this goes (also when a run fails).
class TempFolder
{
public:
    /// Creates it; throws std::runtime_error if it cannot.
    TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    ~TempFolder();

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<sweep::Unfinished> unfinished_;
};

} // namespace korvane::batch
