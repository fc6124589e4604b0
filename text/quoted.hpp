#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

/// The text with its control characters written out (a line break as \n, others as \xNN), so
/// that a message that shows it stays one line.
std::string OneLine(std::string_view text);

/// Most characters of a value that a message shows.
inline constexpr std::size_t QuotedLimit = 100;

/// Text in double quotes, as the messages show what was given, in one line (`OneLine`); past
/// `QuotedLimit` characters cut, with "..." and its length in bytes after it.
std::string Quoted(std::string_view text);

} // namespace korvane
