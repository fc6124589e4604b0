#pragma once

#include <stdexcept>

namespace korvane {

/// A value, a list or a seed that no reader accepts: `what()` says why in one line, without the
/// name of the option or the argument, which the caller puts in front in its own way ("--impact: ",
/// "impact: ").
class BadInput : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

} // namespace korvane
