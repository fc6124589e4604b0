#include "batch/locked_file.hpp"

#include "batch/write_failed.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace korvane::batch {
namespace {

    std::runtime_error SystemError(const std::string &what, int error)
    {
        return std::runtime_error(what + ": " + std::strerror(error));
    }

#ifdef _WIN32
    int OpenFile(const std::string &path)
    {
        return ::_open(
            path.c_str(), _O_RDWR | _O_CREAT | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE);
    }

    /// Locks every byte there is and will be; the lock holder alone may read and write them.
    void Lock(int fd, const std::string &path)
    {
        const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
        OVERLAPPED from {};
        if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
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
    bool Regular(int fd)
    {
        struct _stat64 status
        {
        };
        return ::_fstat64(fd, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
    }
#else
    int OpenFile(const std::string &path)
    {
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    }

    /// A write lock from byte 0 to the end and beyond (l_len 0), so rows appended later are
    /// covered too.
    void Lock(int fd, const std::string &path)
    {
        struct flock whole
        {
        };
        whole.l_type = F_WRLCK;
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
    bool Regular(int fd)
    {
        struct stat status
        {
        };
        return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    }
#endif

} // namespace

LockedFile::LockedFile(const std::string &path)
    : path_(path)
    , fd_(OpenFile(path))
{
    if (fd_ < 0)
        throw SystemError("cannot open " + path, errno);
    regular_ = Regular(fd_);
    if (!regular_)
        return;
    try {
        Lock(fd_, path);
    } catch (...) {
        CloseFile(fd_);
        throw;
    }
}

LockedFile::~LockedFile() { CloseFile(fd_); }

std::string LockedFile::ReadAll()
{
    if (!regular_)
        return {};
    if (!Rewind(fd_))
        throw SystemError("cannot read", errno);
    std::string text;
    char buffer[65536];
    while (true) {
        const long long n = ReadSome(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw SystemError("cannot read", errno);
        if (n == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

void LockedFile::Truncate(std::uint64_t size)
{
    if (regular_ && !Cut(fd_, size))
        throw SystemError("cannot cut", errno);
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

} // namespace korvane::batch
