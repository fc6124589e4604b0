#pragma once

#include "batch/stop_signals.hpp"

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>

namespace korvane::batch {

/// Where an output is written until it is complete: a partial file beside the target
/// (".NAME.partial"), or the target itself if it exists and is not a regular file (a device,
/// a pipe), which is written in place.
std::filesystem::path PartialPath(const std::filesystem::path &target);

/// Gives the partial file its target's name (nothing to do for one written in place); throws
/// `WriteFailed` naming the target if it cannot, and removes the partial file then.
void CommitPartial(const std::filesystem::path &partial, const std::filesystem::path &target);

/// A stream buffer over a C file that keeps the reason of the first write that failed: a
/// stream's own error state does not say why, nor always that a buffered write failed.
class CheckedFileBuffer : public std::streambuf
{
public:
    explicit CheckedFileBuffer(std::FILE *file)
        : file_(file)
    {
    }

    /// The errno of the first write that failed, 0 if none did.
    int error() const { return error_; }

protected:
    std::streamsize xsputn(const char *text, std::streamsize count) override;
    int_type overflow(int_type c) override;
    int sync() override;

private:
    std::FILE *file_;
    int error_ = 0;
};

/// An output that appears under its name only once it is complete: the text goes to
/// `PartialPath`, which `Commit` renames. Every write is checked.
class OutputFile
{
public:
    /// Opens the partial file; throws `WriteFailed` naming the path if it cannot.
    explicit OutputFile(std::filesystem::path target);
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    /// Removes the partial file unless it was committed.
    ~OutputFile();

    std::ostream &stream() { return out_; }
    const std::filesystem::path &target() const { return target_; }

    /// Flushes, closes and renames; throws `WriteFailed` naming the target, with the system's
    /// reason, if any write, the flush, the close or the rename failed.
    void Commit();

private:
    std::filesystem::path target_;
    std::filesystem::path partial_;
    Unfinished unfinished_; ///< the partial file, before it is made
    std::FILE *file_ = nullptr;
    CheckedFileBuffer buffer_;
    std::ostream out_;
    bool committed_ = false;
};

} // namespace korvane::batch
