#include "batch/system.hpp"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace korvane::batch {

#ifdef _WIN32

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

bool CanWriteIn(const std::filesystem::path &folder)
{
    constexpr int WriteAccess = 2;
    return _waccess(folder.c_str(), WriteAccess) == 0;
}

void UseBinaryStandardOutput()
{
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

#else

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

bool CanWriteIn(const std::filesystem::path &folder) { return ::access(folder.c_str(), W_OK) == 0; }

void UseBinaryStandardOutput() { }

#endif

} // namespace korvane::batch
