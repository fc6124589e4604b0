#pragma once

// A fuzzer's input as a command line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::fuzz {

/// The program's name, then the input's bytes as arguments, split at each NUL byte (an empty
/// input is no argument; two NULs in a row make an empty argument).
class CommandLine
{
public:
    CommandLine(const char *program, const std::uint8_t *data, std::size_t size)
    {
        texts_.emplace_back(program);
        if (size > 0) {
            texts_.emplace_back();
            for (std::size_t i = 0; i < size; ++i) {
                if (data[i] == 0)
                    texts_.emplace_back();
                else
                    texts_.back() += static_cast<char>(data[i]);
            }
        }
        for (const std::string &text : texts_)
            argv_.push_back(text.c_str());
        argv_.push_back(nullptr);
    }

    int argc() const { return static_cast<int>(texts_.size()); }
    const char *const *argv() const { return argv_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<const char *> argv_;
};

} // namespace korvane::fuzz
