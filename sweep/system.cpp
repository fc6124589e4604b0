#include "sweep/system.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvane::sweep {

#ifdef _WIN32

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

bool CanWriteIn(const std::filesystem::path &folder)
{
    constexpr int WriteAccess = 2;
    return _waccess(folder.c_str(), WriteAccess) == 0;
}

std::optional<FileId> IdentityOf(const std::filesystem::path &path)
{
    // The C runtime's stat gives no file numbers here: the volume's serial and the file index.
    const HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    return FileId { info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow };
}

std::optional<FileId> StandardOutputIdentity()
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (GetFileInformationByHandle(GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0)
        return std::nullopt;
    return FileId { info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow };
}

void UseBinaryStandardOutput()
{
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

std::FILE *CreateNew(const std::filesystem::path &path)
{
    // CREATE_NEW refuses any name that is there, a link included.
    int fd = -1;
    if (_wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
            _SH_DENYNO, _S_IREAD | _S_IWRITE)
        != 0)
        return nullptr;
    std::FILE *file = _fdopen(fd, "wb");
    if (!file)
        _close(fd);
    return file;
}

namespace {

    bool Moved(const std::filesystem::path &from, const std::filesystem::path &to, DWORD flags)
    {
        if (MoveFileExW(from.c_str(), to.c_str(), flags))
            return true;
        const DWORD error = GetLastError();
        errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS    ? EEXIST
            : error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
            : error == ERROR_DISK_FULL                                         ? ENOSPC
                                                                               : EIO;
        return false;
    }

} // namespace

bool RenameIfFree(const std::filesystem::path &from, const std::filesystem::path &to)
{
    return Moved(from, to, 0);
}

bool RenameReplacing(const std::filesystem::path &from, const std::filesystem::path &to)
{
    return Moved(from, to, MOVEFILE_REPLACE_EXISTING);
}

#else

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

bool CanWriteIn(const std::filesystem::path &folder) { return ::access(folder.c_str(), W_OK) == 0; }

std::optional<FileId> IdentityOf(const std::filesystem::path &path)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileId { static_cast<std::uint64_t>(status.st_dev),
        static_cast<std::uint64_t>(status.st_ino) };
}

std::optional<FileId> StandardOutputIdentity()
{
    struct stat status
    {
    };
    if (::fstat(STDOUT_FILENO, &status) != 0)
        return std::nullopt;
    return FileId { static_cast<std::uint64_t>(status.st_dev),
        static_cast<std::uint64_t>(status.st_ino) };
}

void UseBinaryStandardOutput() { }

std::FILE *CreateNew(const std::filesystem::path &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
    }
    return file;
}

bool RenameIfFree(const std::filesystem::path &from, const std::filesystem::path &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without it (some network ones): as near as a check before the rename
    // comes; the caller has claimed whatever the check finds.
    struct stat there
    {
    };
    if (::lstat(to.c_str(), &there) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RenameReplacing(const std::filesystem::path &from, const std::filesystem::path &to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

#endif

std::string UnforeseenName(std::size_t length)
{
    static constexpr std::string_view Letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The system's random source, mixed with the clock and a counter where that source is
    // weak; a name that is taken all the same is refused by the exclusive creation.
    static std::atomic<std::uint64_t> counter { 0 };
    std::random_device device;
    std::seed_seq seeds { device(), device(),
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()),
        static_cast<unsigned>(counter.fetch_add(1)) };
    std::mt19937_64 random(seeds);
    std::string name;
    for (std::size_t i = 0; i < length; ++i)
        name += Letters[random() % Letters.size()];
    return name;
}

std::string HostName()
{
    std::array<char, 256> name {};
#ifdef _WIN32
    DWORD size = static_cast<DWORD>(name.size());
    if (!GetComputerNameA(name.data(), &size))
        return {};
    return std::string(name.data(), size);
#else
    if (gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
#endif
}

std::string UtcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    std::array<char, 32> text {};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text.data(), length);
}

} // namespace korvane::sweep
