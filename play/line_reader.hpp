#pragma once

#include "options/options.hpp"
#include "play/csv_table.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::play {

/// The longest line a resume reads, its line break not counted: far above any row written.
inline constexpr std::size_t LongestLine = std::size_t { 1 } << 20;

/// A line longer than the reader takes.
class LineTooLong : public BadInput
{
public:
    LineTooLong(std::uint64_t line, std::size_t longest);
    std::uint64_t line; ///< its number, from 1
};

/// Reads a text one whole line at a time, from memory or from a file as it comes, keeping no
/// more than the line being read: a file of one endless line is refused (`LineTooLong`) as soon
/// as the line passes `longest` bytes, never read whole.
class LineReader
{
public:
    /// Puts up to `most` bytes into `into` and returns how many; 0 at the end. It throws what a
    /// failed read throws.
    using Source = std::function<std::size_t(char *into, std::size_t most)>;

    explicit LineReader(Source source, std::size_t longest = LongestLine);
    /// Over a text in memory, which must outlive the reader.
    explicit LineReader(std::string_view text, std::size_t longest = LongestLine);

    /// The next line that ends with a line break: where it starts and its text without the
    /// break, valid until the next call; nothing at the end. A last line without a line break
    /// (cut short) is no line: `cutShort()` then says so.
    std::optional<TextLine> Next();
    /// The number of the line last returned, from 1.
    std::uint64_t number() const { return number_; }
    /// Where the whole lines read so far end: the length of the text kept if it is cut there.
    std::size_t wholeLength() const { return consumed_; }
    /// Whether bytes without a line break were found after the last line; known at the end.
    bool cutShort() const { return cutShort_; }
    /// The source of a reader over a file, for a reader of its bytes as they come.
    const Source &source() const { return source_; }

private:
    /// Reads more into the buffer; false at the end.
    bool Fill();

    Source source_;
    std::size_t longest_;
    std::string buffer_;
    std::string_view text_; ///< what is held: the buffer's bytes, or the whole text
    std::size_t at_ = 0; ///< in `text_`, the start of the next line
    std::size_t consumed_ = 0; ///< bytes of the text before `text_[at_]`
    std::uint64_t number_ = 0;
    bool ended_ = false;
    bool cutShort_ = false;
};

} // namespace korvane::play
