#pragma once

#include "draw/runtime_folder.hpp"
#include "sweep/stop_signals.hpp"

#include <filesystem>
#include <optional>

namespace korvane::batch {

/// A folder of its own under the system's temporary folder (korvane-film-PID-XXXXXX, a
/// `draw::OwnFolder`, as the window's runtime folder is: made once those that processes no longer
/// there have left are removed), removed with all it holds when this goes (also when a run fails)
/// and by a stop that ends the program.
class TempFolder
{
public:
    /// Creates it; throws std::runtime_error if it cannot.
    TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    ~TempFolder();

    const std::filesystem::path &path() const { return folder_.path(); }

private:
    // Declared first, so that it outlives the folder: a stop removes the folder until it is gone.
    std::optional<sweep::Unfinished> unfinished_;
    draw::OwnFolder folder_;
};

} // namespace korvane::batch
