#include "sweep/locked_file.hpp"

#include "sweep/output_file.hpp"
#include "sweep/write_failed.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace korvane::sweep {
namespace {

    std::runtime_error SystemError(const std::string &what, int error)
    {
        return std::runtime_error(what + ": " + std::strerror(error));
    }

#ifdef _WIN32
    int Open(const std::string &path, int create)
    {
        return ::_open(
            path.c_str(), _O_RDWR | _O_APPEND | _O_BINARY | create, _S_IREAD | _S_IWRITE);
    }
    constexpr int Create = _O_CREAT;
    constexpr int CreateNew = _O_CREAT | _O_EXCL;

    /// Locks every byte there is and will be: exclusive, the lock holder alone may read and
    /// write them; shared, no one may write them.
    void Lock(int fd, const std::string &path, bool exclusive = true)
    {
        const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
        OVERLAPPED from {};
        if (::LockFileEx(handle,
                (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                MAXDWORD, &from))
            return;
        const DWORD error = ::GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION)
            throw LockHeld(path);
        throw std::runtime_error(
            "cannot lock " + path + " (Windows error " + std::to_string(error) + ")");
    }

    long long ReadSome(int fd, char *buffer, std::size_t size)
    {
        return ::_read(fd, buffer, static_cast<unsigned>(size));
    }
    long long WriteSome(int fd, const char *text, std::size_t size)
    {
        return ::_write(fd, text, static_cast<unsigned>(size));
    }
    bool Rewind(int fd) { return ::_lseeki64(fd, 0, SEEK_SET) == 0; }
    bool Cut(int fd, std::uint64_t size)
    {
        return ::_chsize_s(fd, static_cast<__int64>(size)) == 0;
    }
    void CloseFile(int fd) { ::_close(fd); }
    /// Empty if the file is a regular one, else what it is.
    std::string NotRegularKind(int fd)
    {
        struct _stat64 status
        {
        };
        if (::_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) == _S_IFREG)
            return {};
        return "a device";
    }
    bool StillNamed(int, const std::string &) { return true; }
    void RemoveIfEmpty(int, const std::string &) { }

    /// Opens an existing file for reading, a link as itself (refused as no regular file); -1
    /// with errno if it cannot.
    int OpenExisting(const std::string &path)
    {
        const HANDLE file = ::CreateFileW(std::filesystem::path(path).c_str(), GENERIC_READ,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
                : error == ERROR_ACCESS_DENIED                                     ? EACCES
                                                                                   : EIO;
            return -1;
        }
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
        if (fd < 0)
            ::CloseHandle(file);
        return fd;
    }

    FileId IdentityOfOpened(int fd)
    {
        BY_HANDLE_FILE_INFORMATION info {};
        ::GetFileInformationByHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &info);
        return FileId { info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow };
    }
#else
    int Open(const std::string &path, int create)
    {
        return ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | create, 0666);
    }
    constexpr int Create = O_CREAT;
    constexpr int CreateNew = O_CREAT | O_EXCL;

    /// A write lock (or, not `exclusive`, a read lock) from byte 0 to the end and beyond
    /// (l_len 0), so rows appended later are covered too.
    void Lock(int fd, const std::string &path, bool exclusive = true)
    {
        struct flock whole
        {
        };
        whole.l_type = exclusive ? F_WRLCK : F_RDLCK;
        whole.l_whence = SEEK_SET;
        whole.l_start = 0;
        whole.l_len = 0;
        int result = -1;
#ifdef F_OFD_SETLK
        // An open file description lock belongs to this opening, not to the process: closing
        // another descriptor of the file does not drop it, and a second opening in the same
        // process conflicts with it. Kernels before 3.15 and file systems without them say
        // EINVAL; the classic lock then does the same between processes.
        result = ::fcntl(fd, F_OFD_SETLK, &whole);
        if (result != 0 && errno == EINVAL)
#endif
            result = ::fcntl(fd, F_SETLK, &whole);
        if (result == 0)
            return;
        if (errno == EACCES || errno == EAGAIN)
            throw LockHeld(path);
        // ENOLCK: an NFS mount without a lock manager (mounted with nolock, or no rpc.statd).
        throw SystemError("cannot lock " + path, errno);
    }

    long long ReadSome(int fd, char *buffer, std::size_t size) { return ::read(fd, buffer, size); }
    long long WriteSome(int fd, const char *text, std::size_t size)
    {
        return ::write(fd, text, size);
    }
    bool Rewind(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }
    bool Cut(int fd, std::uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }
    void CloseFile(int fd) { ::close(fd); }
    /// Empty if the file is a regular one, else what it is.
    std::string NotRegularKind(int fd)
    {
        struct stat status
        {
        };
        if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode))
            return {};
        if (S_ISFIFO(status.st_mode))
            return "a FIFO (named pipe)";
        if (S_ISCHR(status.st_mode))
            return "a character device";
        if (S_ISBLK(status.st_mode))
            return "a block device";
        if (S_ISSOCK(status.st_mode))
            return "a socket";
        return "not a file";
    }
    /// Whether the path still names the opened file (through its links), and not one put in
    /// its place or nothing.
    bool StillNamed(int fd, const std::string &path)
    {
        struct stat opened
        {
        }, named {};
        return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0
            && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    }
    void RemoveIfEmpty(int fd, const std::string &path)
    {
        struct stat status
        {
        };
        if (::fstat(fd, &status) == 0 && status.st_size == 0 && StillNamed(fd, path))
            ::unlink(path.c_str());
    }

    /// Opens an existing file for reading, never through a link and without waiting for a
    /// FIFO's writer; -1 with errno if it cannot.
    int OpenExisting(const std::string &path)
    {
        return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }

    FileId IdentityOfOpened(int fd)
    {
        struct stat status
        {
        };
        ::fstat(fd, &status);
        return FileId { static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino) };
    }
#endif

    /// Opens the file, creating it if there is none; `created` says whether this call did.
    /// The path is the end of the links (a link that points nowhere is followed to the file it
    /// makes there, which this call then creates).
    int OpenFile(const std::string &path, bool &created)
    {
        created = false;
        const int fd = Open(path, 0);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        const int made = Open(path, CreateNew);
        if (made >= 0 || errno != EEXIST) {
            created = made >= 0;
            return made;
        }
        return Open(path, Create);
    }

} // namespace

LockedFile::LockedFile(const std::string &path)
    : path_(path)
    , end_(EndOfLinks(path).string())
{
    // A sweep that removes a file it created (`DiscardIfNew`) may do so between this opening and
    // this lock: the file locked must still be the one the path names, else it is opened again.
    for (int attempt = 0;; ++attempt) {
        fd_ = OpenFile(end_, created_);
        if (fd_ < 0)
            throw SystemError("cannot open " + path, errno);
        try {
            if (const std::string kind = NotRegularKind(fd_); !kind.empty())
                throw NotRegular(path + " is " + kind + ", not a regular file");
            Lock(fd_, path);
        } catch (...) {
            CloseFile(fd_);
            throw;
        }
        if (StillNamed(fd_, path) || attempt == 100)
            return;
        CloseFile(fd_);
    }
}

LockedFile::~LockedFile()
{
    if (fd_ >= 0)
        CloseFile(fd_);
}

std::string LockedFile::ReadAll()
{
    play::LineReader::Source source = Lines().source();
    std::string text;
    char buffer[65536];
    while (const std::size_t n = source(buffer, sizeof buffer))
        text.append(buffer, n);
    return text;
}

play::LineReader LockedFile::Lines(std::size_t longest)
{
    if (!Rewind(fd_))
        throw SystemError("cannot read", errno);
    return play::LineReader(
        [fd = fd_](char *into, std::size_t most) -> std::size_t {
            while (true) {
                const long long n = ReadSome(fd, into, most);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    throw SystemError("cannot read", errno);
                return static_cast<std::size_t>(n);
            }
        },
        longest);
}

std::uint64_t LockedFile::Size()
{
#ifdef _WIN32
    struct _stat64 status
    {
    };
    if (::_fstat64(fd_, &status) != 0)
        throw SystemError("cannot read", errno);
#else
    struct stat status
    {
    };
    if (::fstat(fd_, &status) != 0)
        throw SystemError("cannot read", errno);
#endif
    return static_cast<std::uint64_t>(status.st_size);
}

void LockedFile::CloseInChild()
{
    if (fd_ >= 0)
        CloseFile(fd_);
    fd_ = -1;
    created_ = false;
}

void LockedFile::DiscardIfNew()
{
    if (created_)
        RemoveIfEmpty(fd_, end_);
    created_ = false;
}

void LockedFile::Truncate(std::uint64_t size)
{
    if (!Cut(fd_, size))
        throw SystemError("cannot cut", errno);
}

std::unique_ptr<SharedLock> SharedLock::Open(const std::string &path)
{
    const int fd = OpenExisting(path);
    if (fd < 0 && errno == ENOENT)
        return nullptr;
    if (fd < 0)
        throw SystemError("cannot open it", errno);
    try {
        if (const std::string kind = NotRegularKind(fd); !kind.empty())
            throw NotRegular(path + " is " + kind + ", not a regular file");
        Lock(fd, path, false);
    } catch (...) {
        CloseFile(fd);
        throw;
    }
    return std::unique_ptr<SharedLock>(new SharedLock(fd, IdentityOfOpened(fd)));
}

SharedLock::~SharedLock() { CloseFile(fd_); }

std::string SharedLock::ReadStart(std::size_t most)
{
    std::string text;
    char buffer[65536];
    while (text.size() < most) {
        const long long n = ReadSome(fd_, buffer, std::min(sizeof buffer, most - text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw SystemError("cannot read it", errno);
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

void LockedFile::Append(std::string_view text)
{
    while (!text.empty()) {
        errno = 0;
        const long long n = WriteSome(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw WriteFailure(path_, n == 0 ? 0 : errno);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace korvane::sweep
