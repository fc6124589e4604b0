#pragma once

#include <cstddef>
#include <string>

namespace korvane::play {

/// An input of a command (a design file, a start file), opened and read by the rule that every
/// input follows: read as it comes, in bounded memory; a folder is refused, and so is a FIFO
/// that nothing writes to (opened without waiting for a writer, it reads as empty, where a
/// blocking open would wait for ever); a pipe with a writer and a device are read as they come.
/// Every failure is `BadInput` in one line that begins with the file's name as given
/// ("--design: d.csv: cannot open it: No such file or directory").
class InputFile
{
public:
    /// Opens the file at `path`, named `name` in the messages; throws `BadInput` if it cannot,
    /// or if it is a folder.
    InputFile(const std::string &path, std::string name);
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    ~InputFile();

    /// Puts up to `most` bytes into `into` and returns how many, 0 at the end; throws
    /// `BadInput` with the system's reason if it cannot read. At the end, a FIFO that nothing
    /// was written to is refused.
    std::size_t Read(char *into, std::size_t most);

private:
    std::string name_;
    int fd_ = -1;
    bool fifo_ = false;
    std::size_t total_ = 0;
};

/// The first `most` bytes of the input at `path` (all of it if it is shorter), read as
/// `InputFile` reads it.
std::string ReadInput(const std::string &path, const std::string &name, std::size_t most);

} // namespace korvane::play
