#include "play/line_reader.hpp"

#include <algorithm>

namespace korvane::play {

LineTooLong::LineTooLong(std::uint64_t lineNumber, std::size_t longest)
    : BadInput("line " + std::to_string(lineNumber) + " is longer than " + std::to_string(longest)
        + " bytes")
    , line(lineNumber)
{
}

LineReader::LineReader(Source source, std::size_t longest)
    : source_(std::move(source))
    , longest_(longest)
{
}

LineReader::LineReader(std::string_view text, std::size_t longest)
    : longest_(longest)
    , text_(text)
    , ended_(true)
{
}

bool LineReader::Fill()
{
    if (ended_)
        return false;
    // What is left of the buffer goes to its front, and a block is read after it.
    constexpr std::size_t Block = std::size_t { 1 } << 16;
    buffer_.erase(0, at_);
    at_ = 0;
    const std::size_t held = buffer_.size();
    buffer_.resize(held + Block);
    const std::size_t got = source_(buffer_.data() + held, Block);
    buffer_.resize(held + got);
    text_ = buffer_;
    ended_ = got == 0;
    return !ended_;
}

std::optional<TextLine> LineReader::Next()
{
    std::size_t searched = at_; // no line break before here
    while (true) {
        const std::size_t end = text_.find('\n', searched);
        if (end != std::string_view::npos) {
            if (end - at_ > longest_)
                throw LineTooLong(number_ + 1, longest_);
            const TextLine line { consumed_, text_.substr(at_, end - at_) };
            consumed_ += end + 1 - at_;
            at_ = end + 1;
            ++number_;
            return line;
        }
        if (text_.size() - at_ > longest_)
            throw LineTooLong(number_ + 1, longest_);
        searched = text_.size();
        const std::size_t before = at_;
        if (!Fill()) {
            cutShort_ = text_.size() > at_;
            return std::nullopt;
        }
        searched -= before;
    }
}

} // namespace korvane::play
