#pragma once

#include "play/line_reader.hpp"
#include "sweep/system.hpp"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane::sweep {

/// Another writer holds the lock on the file.
class LockHeld : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The path names something that is not a regular file (a FIFO, a device, a socket); `what()`
/// says what it is.
class NotRegular : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// A file opened for reading and appending and locked against every other writer for as long
/// as it stays open: one writer per summary and per rounds table, also on the shared file
/// systems that cluster jobs write their results to.
///
/// The lock is an fcntl record lock on the whole file (an open file description lock where the
/// kernel has one, else a classic POSIX one), under Windows LockFileEx. fcntl record locks are
/// the locks NFS carries to the server (v3 through the NLM lock manager, v4 in the protocol) and
/// that Lustre supports with its flock or localflock mount option. flock(2) is not used: on NFS
/// the Linux client only emulates it with fcntl locks (since 2.6.12), on Lustre it works only
/// with -o flock, and elsewhere it may lock only the local node.
class LockedFile
{
public:
    /// Opens the file (creating it if missing, never changing what it holds) and locks it
    /// whole, without waiting; a symbolic link is followed. Throws `NotRegular` for anything but
    /// a regular file, `LockHeld` if another writer holds it, else std::runtime_error with the
    /// system's reason if it cannot be opened or locked.
    explicit LockedFile(const std::string &path);
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;
    /// Closes the file, which releases the lock.
    ~LockedFile();

    /// The whole content; throws std::runtime_error if it cannot be read.
    std::string ReadAll();
    /// A reader of the file's lines from its start (`play::LineReader`, which refuses a line
    /// longer than `longest`); its reads throw std::runtime_error if the file cannot be read.
    play::LineReader Lines(std::size_t longest = play::LongestLine);
    /// The file's size in bytes; throws std::runtime_error if the system cannot say.
    std::uint64_t Size();
    /// Removes the file if this opening created it (through a link that pointed nowhere too:
    /// the file, not the link) and nothing was written to it since, so that a refused sweep
    /// leaves no new empty file; the lock is still held while it does.
    void DiscardIfNew();
    /// Cuts the file to its first `size` bytes; throws std::runtime_error if it cannot.
    void Truncate(std::uint64_t size);
    /// Closes the file, in a process forked from the one that opened it: the lock stays with
    /// the parent (an open file description lock goes with the last descriptor of the
    /// description, a classic one is never a child's), and nothing else is done.
    void CloseInChild();
    /// Appends the text whole; throws `WriteFailed` naming the file and the system's reason if
    /// it cannot (a part of the text may then have been written).
    void Append(std::string_view text);

private:
    std::string path_;
    std::string end_; ///< the file the path leads to, through its links
    int fd_ = -1;
    bool created_ = false; ///< this opening created the file
};

/// An existing file opened for reading and held with a shared lock, without waiting, for as
/// long as it stays open: no writer can lock it meanwhile (a sweep that would write it is
/// refused), and a writer that holds it is found. The locks are those of `LockedFile`.
class SharedLock
{
public:
    /// Opens the file at the path, never through a link (the path's last name must not be one),
    /// and locks it. Nothing if no file is there; throws `LockHeld` if a writer holds its lock,
    /// `NotRegular` for anything but a regular file, else std::runtime_error with the system's
    /// reason ("cannot open it: Permission denied").
    static std::unique_ptr<SharedLock> Open(const std::string &path);
    SharedLock(const SharedLock &) = delete;
    SharedLock &operator=(const SharedLock &) = delete;
    /// Closes the file, which releases the lock.
    ~SharedLock();

    /// The file's first bytes, up to `most` of them; throws std::runtime_error if it cannot be
    /// read.
    std::string ReadStart(std::size_t most);
    /// The file opened.
    const FileId &identity() const { return identity_; }

private:
    SharedLock(int fd, FileId identity)
        : fd_(fd)
        , identity_(identity)
    {
    }

    int fd_;
    FileId identity_;
};

} // namespace korvane::sweep
