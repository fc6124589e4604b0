#pragma once

#include <filesystem>

namespace korvane::batch {

/// Whether standard error is a terminal (where a progress bar makes sense).
bool StandardErrorIsTerminal();

/// Whether standard output is a terminal.
bool StandardOutputIsTerminal();

/// Whether this process may create files in the folder.
bool CanWriteIn(const std::filesystem::path &folder);

/// Makes standard output write "\n" as it is, also on Windows, whose C runtime would otherwise
/// turn it into "\r\n": the log is then the same bytes on every platform.
void UseBinaryStandardOutput();

} // namespace korvane::batch
