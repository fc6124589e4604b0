#pragma once

#include "batch/exit_codes.hpp"

#include <string>

namespace korvane::batch {

/// Says the message on stderr, in one line after "korvane-batch: ", and gives the exit code.
int Refuse(const std::string &message, ExitCode code);

/// Writes the text to standard output; false (said on stderr) if a write fails.
bool WriteOut(const std::string &text);

/// The exit code of a program that ended with `code`: a failure if what it wrote to standard
/// output did not all get out (a full disk, a closed pipe's error), which every write checked
/// already says but a last buffered one may not.
int Finished(int code);

/// The line of a program stopped by a signal.
std::string StoppedLine(int signal, bool sweep);

} // namespace korvane::batch
