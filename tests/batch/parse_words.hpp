#pragma once

// korvane-batch's command line read as the program reads it, for the tests of its units.

#include "batch/batch_options.hpp"

#include <string>
#include <vector>

namespace korvane::testing {

/// Reads the words as korvane-batch's command line, the program's name first.
inline batch::ParseResult ParseWords(const std::vector<std::string> &words)
{
    std::vector<const char *> argv;
    for (const std::string &word : words)
        argv.push_back(word.c_str());
    return batch::ParseArguments(static_cast<int>(argv.size()), argv.data());
}

} // namespace korvane::testing
