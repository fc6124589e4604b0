#include "batch/program_exit.hpp"

#include "options/options.hpp"
#include "sweep/stop_signals.hpp"
#include "text/quoted.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace korvane::batch {

int Refuse(const std::string &message, ExitCode code)
{
    std::cerr << "korvane-batch: " << OneLine(message) << '\n';
    return Code(code);
}

bool WriteOut(const std::string &text)
{
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return true;
    Refuse("stdout: " + std::string(std::strerror(errno != 0 ? errno : EIO)), ExitCode::Failed);
    return false;
}

int Finished(int code)
{
    if (code != Code(ExitCode::Done))
        return code;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (sweep::StopSignal() != 0)
            return sweep::ReportStop();
        return Refuse(
            "stdout: " + std::string(std::strerror(errno != 0 ? errno : EIO)), ExitCode::Failed);
    }
    return code;
}

std::string StoppedLine(int signal, bool sweep)
{
    return std::string("korvane-batch: stopped by ") + sweep::SignalName(signal)
        + (sweep ? "; the same command resumes the sweep" : "");
}

} // namespace korvane::batch
