#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace korvane::sweep {

/// A write or a flush that failed: `what()` is the file's name and the system's reason
/// ("r.csv: No space left on device"). A sweep stops at the first one.
class WriteFailed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The failure of a write to `name`, with the reason that `error` (an errno value) gives; 0
/// when the system gave none.
inline WriteFailed WriteFailure(const std::string &name, int error)
{
    return WriteFailed(name + ": " + (error != 0 ? std::strerror(error) : "could not be written"));
}

} // namespace korvane::sweep
