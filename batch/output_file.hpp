#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace korvane::batch {

/// An output that appears under its name only once it is complete: the text goes to a
/// partial file beside it, which `Commit` renames. A target that exists and is not a regular
/// file (a device, a pipe) is written in place.
class OutputFile
{
public:
    /// Opens the partial file; throws std::runtime_error naming the path if it cannot.
    explicit OutputFile(std::filesystem::path target);
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    /// Removes the partial file unless it was committed.
    ~OutputFile();

    std::ostream &stream() { return out_; }
    const std::filesystem::path &target() const { return target_; }

    /// Flushes, closes and renames; throws std::runtime_error if any write failed.
    void Commit();

private:
    std::filesystem::path target_;
    std::filesystem::path partial_;
    std::ofstream out_;
    bool committed_ = false;
};

} // namespace korvane::batch
