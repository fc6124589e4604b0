#pragma once

#include <compare>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace korvane::sweep {

/// Whether standard error is a terminal (where a progress bar makes sense).
bool StandardErrorIsTerminal();

/// Whether standard output is a terminal.
bool StandardOutputIsTerminal();

/// Whether this process may create files in the folder; errno says why not.
bool CanWriteIn(const std::filesystem::path &folder);

/// What tells one file from another whatever name reaches it (a link, a hard link, `..`): the
/// device or volume and the file's number on it.
struct FileId
{
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    auto operator<=>(const FileId &) const = default;
};

/// The identity of the file or folder at the path, through its links; nothing if there is none.
std::optional<FileId> IdentityOf(const std::filesystem::path &path);

/// The identity of what standard output writes to (a file, a pipe, a terminal), if it has one.
std::optional<FileId> StandardOutputIdentity();

/// Makes standard output write "\n" as it is, also on Windows, whose C runtime would otherwise
/// turn it into "\r\n": the log is then the same bytes on every platform.
void UseBinaryStandardOutput();

/// Creates the file for writing; it must not exist, not even as a link to nothing (O_EXCL,
/// O_NOFOLLOW). Null with errno (EEXIST for a name taken) if it cannot.
std::FILE *CreateNew(const std::filesystem::path &path);

/// Renames `from` onto `to` if nothing is there (RENAME_NOREPLACE); false with errno, EEXIST
/// if something is.
bool RenameIfFree(const std::filesystem::path &from, const std::filesystem::path &to);

/// Renames `from` onto `to`, replacing what is there; false with errno.
bool RenameReplacing(const std::filesystem::path &from, const std::filesystem::path &to);

/// `length` letters and digits that no one can foresee, for a temporary name.
std::string UnforeseenName(std::size_t length);

/// This machine's name, empty if the system does not say.
std::string HostName();

/// The time now in UTC, to the second, as ISO 8601: "2026-12-17T16:50:12Z".
std::string UtcNow();

} // namespace korvane::sweep
