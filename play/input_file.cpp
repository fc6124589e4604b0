#include "play/input_file.hpp"

#include "options/options.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace korvane::play {

InputFile::InputFile(const std::string &path, std::string name)
    : name_(std::move(name))
{
#ifdef _WIN32
    fd_ = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
    if (fd_ < 0)
        throw BadInput(name_ + ": cannot open it: " + std::strerror(errno));
    struct _stat64 status
    {
    };
    if (::_fstat64(fd_, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR) {
        ::_close(fd_);
        throw BadInput(name_ + " is a folder, not a file");
    }
#else
    // Opened without waiting for a writer, so that a FIFO nobody writes to is refused at once
    // (it reads as empty).
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw BadInput(name_ + ": cannot open it: " + std::strerror(errno));
    struct stat status
    {
    };
    if (::fstat(fd_, &status) != 0) {
        const int error = errno;
        ::close(fd_);
        throw BadInput(name_ + ": cannot read it: " + std::strerror(error));
    }
    if (S_ISDIR(status.st_mode)) {
        ::close(fd_);
        throw BadInput(name_ + " is a folder, not a file");
    }
    fifo_ = S_ISFIFO(status.st_mode);
    // A pipe with a writer is read as it comes.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
#endif
}

InputFile::~InputFile()
{
#ifdef _WIN32
    ::_close(fd_);
#else
    ::close(fd_);
#endif
}

std::size_t InputFile::Read(char *into, std::size_t most)
{
    while (true) {
#ifdef _WIN32
        const long long n = ::_read(fd_, into, static_cast<unsigned>(most));
#else
        const long long n = ::read(fd_, into, most);
#endif
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw BadInput(name_ + ": cannot read it: " + std::strerror(errno));
        if (n == 0 && fifo_ && total_ == 0)
            throw BadInput(name_ + " is a pipe that nothing was written to");
        total_ += static_cast<std::size_t>(n);
        return static_cast<std::size_t>(n);
    }
}

std::string ReadInput(const std::string &path, const std::string &name, std::size_t most)
{
    InputFile file(path, name);
    std::string text(most, '\0');
    std::size_t got = 0;
    while (got < most) {
        const std::size_t n = file.Read(text.data() + got, most - got);
        if (n == 0)
            break;
        got += n;
    }
    text.resize(got);
    return text;
}

} // namespace korvane::play
