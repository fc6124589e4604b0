#include "text/plain_number.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace korvane {

std::optional<double> PlainNumber(std::string_view text)
{
    const auto mantissa = text.substr(0, text.find_first_of("eE"));
    const auto digits = mantissa.find_first_of("0123456789");
    if (text.empty() || digits == std::string_view::npos
        || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos
        || mantissa.find_first_not_of("0123456789.") != std::string_view::npos
        || std::count(mantissa.begin(), mantissa.end(), '.') > 1)
        return std::nullopt;
    if (mantissa.size() < text.size()) {
        auto exponent = text.substr(mantissa.size() + 1);
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-'))
            exponent.remove_prefix(1);
        if (exponent.empty() || exponent.find_first_not_of("0123456789") != exponent.npos)
            return std::nullopt;
    }
    std::istringstream in { std::string(text) };
    in.imbue(std::locale::classic());
    double value = 0;
    in >> std::noskipws >> value;
    if (in.fail() || in.peek() != std::char_traits<char>::eof() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> PlainDigits(
    std::string_view text, std::uint64_t first, std::uint64_t last)
{
    std::uint64_t value = 0;
    const auto *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc {} || result.ptr != end || value < first
        || value > last)
        return std::nullopt;
    return value;
}

std::string ShortestText(double value)
{
    for (int precision = 1;; ++precision) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (precision >= 17 || PlainNumber(buffer) == value)
            return buffer;
    }
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

} // namespace korvane
