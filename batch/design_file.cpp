#include "batch/design_file.hpp"

#include "batch/csv_table.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

namespace korvane::batch {
namespace {

    std::optional<double> Number(std::string_view text)
    {
        double value = 0;
        const auto *end = text.data() + text.size();
        const auto result = std::from_chars(text.data(), end, value);
        if (text.empty() || result.ec != std::errc {} || result.ptr != end)
            return std::nullopt;
        return value;
    }

    /// The item the field names: a caption in any case, or a number equal to a numeric one.
    std::int32_t Item(OptionGroup group, std::string_view field)
    {
        try {
            return ParseItem(group, field);
        } catch (const BadInput &) {
            if (const auto value = Number(field)) {
                const auto items = GroupInfo(group).items;
                for (std::size_t i = 0; i < items.size(); ++i)
                    if (Number(items[i]) == value)
                        return static_cast<std::int32_t>(i);
            }
            throw;
        }
    }

    std::string Keywords()
    {
        std::string text;
        for (const OptionGroupInfo &info : OptionGroups())
            text += (text.empty() ? "" : ", ") + std::string(info.keyword);
        for (const WorldOptionInfo &info : WorldOptions())
            text += ", " + std::string(info.keyword);
        return text;
    }

    /// The point's text of every option, which tells points apart.
    std::string PointKey(const OptionSelection &point)
    {
        std::string key;
        for (const OptionGroupInfo &info : OptionGroups())
            key += OptionText(point, info.keyword) + '\n';
        for (const WorldOptionInfo &info : WorldOptions())
            key += OptionText(point, info.keyword) + '\n';
        return key;
    }

} // namespace

Design ReadDesign(std::string_view text, const std::string &name, const OptionSelection &base)
{
    const std::string file = "--design: " + name;
    std::vector<TextLine> lines = WholeLines(text);
    if (WholeLength(text) < text.size()) // a last line without its line break is a line too
        lines.push_back({ WholeLength(text), text.substr(WholeLength(text)) });
    for (TextLine &line : lines)
        if (line.text.ends_with('\r'))
            line.text.remove_suffix(1);
    if (lines.empty() || lines.front().text.empty())
        throw BadInput(
            file + " has no header: its first line names options by keyword (" + Keywords() + ")");

    Design design;
    std::vector<std::string> columns; // the keywords
    const auto header = CsvFields(lines.front().text);
    if (!header)
        throw BadInput(file + ": line 1 is not a CSV line");
    for (std::size_t c = 0; c < header->size(); ++c) {
        const std::string &keyword = (*header)[c];
        const OptionGroupInfo *info = FindOption(keyword);
        const WorldOptionInfo *world = FindWorldOption(keyword);
        if (!info && !world)
            throw BadInput(file + ": line 1, column " + std::to_string(c + 1) + ": "
                + Quoted(keyword) + " is not an option; the options are " + Keywords());
        bool &sets = info ? design.sets[static_cast<std::size_t>(info->group)]
                          : design.world[static_cast<std::size_t>(world - WorldOptions().data())];
        if (sets)
            throw BadInput(file + ": line 1, column " + std::to_string(c + 1) + ": "
                + Quoted(keyword) + " is given twice");
        sets = true;
        columns.push_back(keyword);
    }

    std::map<std::string, std::size_t> seen;
    for (std::size_t l = 1; l < lines.size(); ++l) {
        const std::string line = "line " + std::to_string(l + 1);
        const auto fields = CsvFields(lines[l].text);
        if (!fields)
            throw BadInput(file + ": " + line + " is not a CSV line");
        if (fields->size() != columns.size())
            throw BadInput(file + ": " + line + " has " + std::to_string(fields->size())
                + " fields, the header " + std::to_string(columns.size()));
        OptionSelection point = base;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string &field = (*fields)[c];
            try {
                if (const OptionGroupInfo *info = FindOption(columns[c]);
                    info && info->group == OptionGroup::Threshold)
                    SetThreshold(point, ParseThreshold(field));
                else if (info)
                    point[info->group] = Item(info->group, field);
                else
                    SetWorldOption(point, columns[c], field);
            } catch (const BadInput &e) {
                throw BadInput(file + ": " + line + ", column " + columns[c] + ": " + e.what());
            }
        }
        try {
            CheckShape(point.shape);
        } catch (const BadInput &e) {
            throw BadInput(file + ": " + line + ", column agents: " + e.what());
        }
        const auto [at, fresh] = seen.emplace(PointKey(point), l + 1);
        if (!fresh)
            throw BadInput(file + ": " + line + " is the design point of line "
                + std::to_string(at->second) + " again");
        design.points.push_back(point);
    }
    if (design.points.empty())
        throw BadInput(file + " has no design points: a row per point follows its header");
    return design;
}

} // namespace korvane::batch
