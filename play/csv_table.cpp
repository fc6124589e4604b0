#include "play/csv_table.hpp"

#include <charconv>
#include <cstdint>

namespace korvane::play {

std::string_view FieldType(CsvValue value)
{
    switch (value) {
    case CsvValue::Count:
        return "integer";
    case CsvValue::Number:
    case CsvValue::Share:
        return "number";
    case CsvValue::Text:
        break;
    }
    return "string";
}

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    field += '"';
    return field;
}

std::optional<std::vector<std::string>> CsvFields(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (true) {
        std::string field;
        if (at < line.size() && line[at] == '"') {
            ++at;
            while (true) {
                if (at >= line.size())
                    return std::nullopt; // not closed
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at++];
            }
            if (at < line.size() && line[at] != ',')
                return std::nullopt;
        } else {
            const auto comma = line.find(',', at);
            const auto end = comma == std::string_view::npos ? line.size() : comma;
            field = line.substr(at, end - at);
            if (field.find('"') != std::string::npos)
                return std::nullopt;
            at = end;
        }
        fields.push_back(std::move(field));
        if (at >= line.size())
            return fields;
        ++at; // the comma
    }
}

std::vector<TextLine> WholeLines(std::string_view text)
{
    std::vector<TextLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            break;
        lines.push_back({ start, text.substr(start, end - start) });
        start = end + 1;
    }
    return lines;
}

std::size_t WholeLength(std::string_view text)
{
    const auto last = text.rfind('\n');
    return last == std::string_view::npos ? 0 : last + 1;
}

template <class Number> std::optional<Number> ParseNumber(std::string_view text)
{
    Number value {};
    const auto *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc {} || result.ptr != end)
        return std::nullopt;
    return value;
}

template std::optional<std::int32_t> ParseNumber<std::int32_t>(std::string_view);
template std::optional<std::int64_t> ParseNumber<std::int64_t>(std::string_view);
template std::optional<std::uint32_t> ParseNumber<std::uint32_t>(std::string_view);

} // namespace korvane::play
