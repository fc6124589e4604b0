#include "text/quoted.hpp"

namespace korvane {

std::string OneLine(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\t')
            line += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            line += std::string("\\x") + Hex[byte >> 4] + Hex[byte & 15];
        else
            line += c;
    }
    return line;
}

std::string Quoted(std::string_view text)
{
    // A value is cut after `QuotedLimit` characters, at a character's first byte so that a
    // UTF-8 character is never split, and its length said instead.
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xc0) != 0x80 && characters++ == QuotedLimit)
            return "\"" + OneLine(text.substr(0, at)) + "...\" (" + std::to_string(text.size())
                + " bytes)";
    return "\"" + OneLine(text) + "\"";
}

} // namespace korvane
