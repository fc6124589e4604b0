#pragma once

#include "sweep/output_claim.hpp"
#include "sweep/stop_signals.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

namespace korvane::sweep {

/// The path that a name ends at once its links are followed one by one (a link relative to its
/// folder), or the name itself if it is no link; the links are not checked for a loop.
std::filesystem::path EndOfLinks(const std::filesystem::path &name);

/// Where an output named by a path is written.
struct OutputTarget
{
    /// The file written: the end of the path's links for a regular file, new or not (the links
    /// stay links and point to the new file), the path itself for a device or a FIFO.
    std::filesystem::path file;
    bool inPlace = false; ///< a character device or a FIFO: written as it is, never renamed
    /// What standard output writes to, whatever names it (`/dev/stdout`, the file that standard
    /// output was sent to): written through standard output after what it holds, in place.
    bool standardOutput = false;
};

/// Where the output named by `path` goes; throws `WriteFailed` naming the path for what cannot
/// be written: a folder, a loop of links, a block device, a socket.
OutputTarget TargetOf(const std::filesystem::path &path);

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

/// An output that appears under its name only once it is complete. The file it replaces is
/// claimed first (`OutputClaim`: never one that holds recorded runs or that another command
/// holds), then the text goes to a partial file of its own beside its `TargetOf`, created
/// exclusively under a name no one can foresee (".NAME.XXXXXXXX.partial", never through a
/// link), which `Commit` renames onto it and which is removed on every other way out. A device
/// or a FIFO is written in place. Every write is checked.
class OutputFile
{
public:
    /// Claims the target for the role (`OutputClaim`, throwing as it does) and creates the
    /// partial file; throws `WriteFailed` naming the path if it cannot. The role's name is
    /// `target`'s if it has none.
    explicit OutputFile(std::filesystem::path target, OutputRole role = {});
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
    /// Claims the target and opens the file written; throws as the constructor does.
    std::FILE *Open(OutputRole role);

    std::filesystem::path target_; ///< as named, for the messages
    OutputTarget written_;
    std::optional<OutputClaim> claim_; ///< none for an output written in place
    std::filesystem::path partial_; ///< empty for an output written in place
    std::optional<Unfinished> unfinished_; ///< the partial file, once it is made
    std::FILE *file_ = nullptr;
    CheckedFileBuffer buffer_;
    std::ostream out_;
    bool committed_ = false;
};

} // namespace korvane::sweep
