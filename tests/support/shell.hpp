#pragma once

// Running programs as a user would, through a shell, and reading what they print.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace korvane::testing {

struct Result
{
    int exitCode = -1; ///< -1 if the shell could not be started or did not exit
    std::string out; ///< what it printed on stdout
};

/// Runs a shell command, keeping its stdout.
inline Result RunShell(const std::string &command)
{
    Result result;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer {};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

/// Whether the program is on the PATH.
inline bool OnPath(const std::string &program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

/// The lines of a text that end with a line break (a last line cut short is not one).
inline std::size_t WholeLines(const std::string &text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

/// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace korvane::testing
