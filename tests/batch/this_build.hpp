#pragma once

// korvane-batch's units as this build's program puts them together: its outputs, and its command
// line read as the program reads it.

#include "batch/batch_options.hpp"
#include "batch/picture_outputs.hpp"

#include <string>
#include <vector>

namespace korvane::testing {

/// The outputs of this build's korvane-batch: the pictures' among them in a build that draws.
inline const batch::OutputTable &BuildOutputs()
{
    static const batch::OutputTable outputs(batch::PictureOutputs());
    return outputs;
}

/// Reads the words as korvane-batch's command line, the program's name first.
inline batch::ParseResult ParseWords(const std::vector<std::string> &words)
{
    std::vector<const char *> argv;
    for (const std::string &word : words)
        argv.push_back(word.c_str());
    return batch::ParseArguments(static_cast<int>(argv.size()), argv.data(), BuildOutputs());
}

} // namespace korvane::testing
