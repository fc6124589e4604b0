// Writes the [exit status] section of korvane-batch's man page, for help2man's include file, from
// the table of exit codes: the page lists every code the program returns.

#include "batch/exit_codes.hpp"

#include <iostream>
#include <string>

namespace {

/// The text for roff: a hyphen as help2man writes one, a backslash as itself.
std::string Roff(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        if (c == '-' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

int main()
{
    using namespace korvane::batch;
    std::cout << "[exit status]\n";
    for (const ExitCodeInfo &info : ExitCodes)
        std::cout << ".TP\n.B " << Roff(ShownCode(info.code)) << '\n' << Roff(info.meaning) << '\n';
    return std::cout.flush() ? Code(ExitCode::Done) : Code(ExitCode::Failed);
}
