#pragma once

// Running the built korvane-batch as a user would, through a shell.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace korvane::testing {

struct Result
{
    int exitCode = -1;
    std::string out; ///< what it printed on stdout
};

/// The program under test: $KORVANE_BATCH, or korvane-batch on the PATH.
inline std::string Batch()
{
    const char *path = std::getenv("KORVANE_BATCH");
    return path ? path : "korvane-batch";
}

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

/// Runs korvane-batch with the arguments (as the shell reads them), stderr to `errFile`, with
/// `environment` ("NAME=value ...") before it.
inline Result RunBatch(
    const std::string &environment, const std::string &args, const std::filesystem::path &errFile)
{
    return RunShell(environment + " " + Batch() + " " + args + " 2>" + errFile.string());
}

inline Result RunBatch(const std::string &args, const std::filesystem::path &errFile)
{
    return RunBatch("", args, errFile);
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
