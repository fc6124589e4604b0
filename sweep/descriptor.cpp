#include "sweep/descriptor.hpp"

#include "model/build_info.hpp"
#include "play/run_record.hpp"
#include "sweep/output_file.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvane::sweep {

using namespace korvane::play;
namespace {

    namespace fs = std::filesystem;

    std::string Json(std::string_view text)
    {
        std::string out = "\"";
        for (const char c : text) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
            }
        }
        return out + "\"";
    }

    std::string JsonList(const std::vector<std::string> &texts)
    {
        std::string out = "[";
        for (std::size_t i = 0; i < texts.size(); ++i)
            out += (i > 0 ? ", " : "") + Json(texts[i]);
        return out + "]";
    }

    /// The seeds as --seeds takes them, runs of consecutive seeds as ranges: "1..10,15".
    std::string SeedsText(const std::vector<std::uint32_t> &seeds)
    {
        std::string text;
        for (std::size_t i = 0; i < seeds.size();) {
            std::size_t j = i;
            while (j + 1 < seeds.size() && seeds[j] != UINT32_MAX && seeds[j + 1] == seeds[j] + 1)
                ++j;
            text += (text.empty() ? "" : ",") + std::to_string(seeds[i]);
            if (j > i)
                text += ".." + std::to_string(seeds[j]);
            i = j + 1;
        }
        return text;
    }

    /// 64-bit FNV-1a over the file's bytes; nothing for a file that is not a regular one.
    std::optional<std::uint64_t> FileHash(const std::string &path)
    {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec))
            return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        std::uint64_t hash = 14695981039346656037ull;
        char c;
        while (in.get(c)) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        return in.bad() ? std::nullopt : std::optional<std::uint64_t>(hash);
    }

    std::string FileJson(const std::string &name, std::optional<std::uint64_t> hash)
    {
        if (name.empty())
            return "null";
        return "{ \"name\": " + Json(name)
            + ", \"hash\": " + (hash ? Json(HexHash(*hash)) : std::string("null")) + " }";
    }

    /// Reads just enough JSON to find one member of the objects and the elements of an array:
    /// the descriptor's earlier invocations, kept as the text they were written in.
    class JsonReader
    {
    public:
        explicit JsonReader(std::string_view text)
            : text_(text)
        {
        }

        /// The end of the value that starts at `at` (blanks first), or npos if it is none.
        std::size_t SkipValue(std::size_t at) const
        {
            at = SkipBlanks(at);
            if (at >= text_.size())
                return std::string_view::npos;
            const char c = text_[at];
            if (c == '"')
                return SkipString(at);
            if (c == '{' || c == '[') {
                const char close = c == '{' ? '}' : ']';
                at = SkipBlanks(at + 1);
                if (at < text_.size() && text_[at] == close)
                    return at + 1;
                while (true) {
                    if (c == '{') {
                        at = SkipString(SkipBlanks(at));
                        at = SkipBlanks(at);
                        if (at >= text_.size() || text_[at] != ':')
                            return std::string_view::npos;
                        ++at;
                    }
                    at = SkipValue(at);
                    if (at == std::string_view::npos)
                        return at;
                    at = SkipBlanks(at);
                    if (at >= text_.size())
                        return std::string_view::npos;
                    if (text_[at] == close)
                        return at + 1;
                    if (text_[at] != ',')
                        return std::string_view::npos;
                    ++at;
                }
            }
            const std::size_t end = text_.find_first_of(",]} \t\r\n", at);
            const std::string_view word = text_.substr(at, end - at);
            const bool number = !word.empty()
                && word.find_first_not_of("0123456789+-.eE") == std::string_view::npos;
            if (word == "true" || word == "false" || word == "null" || number)
                return end == std::string_view::npos ? text_.size() : end;
            return std::string_view::npos;
        }

        /// The text of the member of the object at `object` with the key, if there is one.
        std::optional<std::string_view> Member(std::string_view object, std::string_view key) const
        {
            std::size_t at = Offset(object);
            if (text_[at] != '{')
                return std::nullopt;
            at = SkipBlanks(at + 1);
            while (at < text_.size() && text_[at] == '"') {
                const std::size_t keyEnd = SkipString(at);
                if (keyEnd == std::string_view::npos)
                    return std::nullopt;
                const std::string_view name = text_.substr(at + 1, keyEnd - at - 2);
                at = SkipBlanks(keyEnd);
                if (at >= text_.size() || text_[at] != ':')
                    return std::nullopt;
                const std::size_t start = SkipBlanks(at + 1);
                const std::size_t end = SkipValue(start);
                if (end == std::string_view::npos)
                    return std::nullopt;
                if (name == key)
                    return text_.substr(start, end - start);
                at = SkipBlanks(end);
                if (at < text_.size() && text_[at] == ',')
                    at = SkipBlanks(at + 1);
            }
            return std::nullopt;
        }

        /// The texts of the array's elements; nothing if it is not an array.
        std::optional<std::vector<std::string_view>> Elements(std::string_view array) const
        {
            std::size_t at = Offset(array);
            if (text_[at] != '[')
                return std::nullopt;
            std::vector<std::string_view> elements;
            at = SkipBlanks(at + 1);
            while (at < text_.size() && text_[at] != ']') {
                const std::size_t end = SkipValue(at);
                if (end == std::string_view::npos)
                    return std::nullopt;
                elements.push_back(text_.substr(at, end - at));
                at = SkipBlanks(end);
                if (at < text_.size() && text_[at] == ',')
                    at = SkipBlanks(at + 1);
            }
            return elements;
        }

    private:
        std::size_t Offset(std::string_view part) const
        {
            return static_cast<std::size_t>(part.data() - text_.data());
        }
        std::size_t SkipBlanks(std::size_t at) const
        {
            while (at < text_.size()
                && (text_[at] == ' ' || text_[at] == '\n' || text_[at] == '\t'
                    || text_[at] == '\r'))
                ++at;
            return at;
        }
        std::size_t SkipString(std::size_t at) const
        {
            if (at >= text_.size() || text_[at] != '"')
                return std::string_view::npos;
            for (++at; at < text_.size(); ++at) {
                if (text_[at] == '\\')
                    ++at;
                else if (text_[at] == '"')
                    return at + 1;
            }
            return std::string_view::npos;
        }

        std::string_view text_;
    };

    /// The text of a JSON string as `Json` writes it (its quotes included); nothing for one
    /// with an escape that it never writes.
    std::optional<std::string> JsonText(std::string_view quoted)
    {
        if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
            return std::nullopt;
        std::string text;
        for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
            const char c = quoted[i];
            if (c != '\\') {
                text += c;
                continue;
            }
            const char e = quoted[++i];
            if (e == '"' || e == '\\' || e == '/')
                text += e;
            else if (e == 'n')
                text += '\n';
            else if (e == 't')
                text += '\t';
            else if (e == 'u' && i + 5 < quoted.size() && quoted.substr(i + 1, 2) == "00") {
                unsigned code = 0;
                const char *digits = quoted.data() + i + 3;
                if (std::from_chars(digits, digits + 2, code, 16).ptr != digits + 2)
                    return std::nullopt;
                text += static_cast<char>(code);
                i += 4;
            } else
                return std::nullopt;
        }
        return text;
    }

    std::string Relative(const std::string &path, const std::string &descriptor)
    {
        std::error_code ec;
        const fs::path folder = fs::absolute(descriptor, ec).parent_path();
        const fs::path file = fs::absolute(path, ec);
        const fs::path relative =
            file.lexically_normal().lexically_relative(folder.lexically_normal());
        return relative.empty() ? file.string() : relative.generic_string();
    }

} // namespace

std::string DescriptorPath(const std::string &table)
{
    const std::string csv = ".csv";
    if (table.size() > csv.size() && table.ends_with(csv))
        return table.substr(0, table.size() - csv.size()) + ".json";
    return table + ".json";
}

std::string DescriptorOf(const std::string &file)
{
    return DescriptorPath(EndOfLinks(file).string());
}

OutputRole DescriptorRole(const std::string &option, const std::string &path,
    const std::string &described, const std::string &resource)
{
    return { option + " (its descriptor)", path, EndOfLinks(described).string(), resource };
}

std::string PlanJson(
    const SweepRequest &request, const std::vector<std::uint32_t> &seeds, std::int64_t runs)
{
    const SweepChoices &sweep = request.choices;
    std::string out = "{\n";
    // From a start file, the world's options that it sets are its world (its side and its
    // agents), and what else a world holds (the shares of a drawn population) the file
    // decided: nothing is written for it.
    const OptionSelection started = AsPlayed(OptionSelection {}, sweep.start.grid);
    for (const OptionInfo &info : Options()) {
        std::vector<std::string> values;
        if (sweep.start.grid && info.byStart == ByStart::Unused) {
            out += "      " + Json(info.keyword) + ": null,\n";
            continue;
        }
        if (sweep.start.grid && info.byStart == ByStart::Set)
            values.push_back(ValueText(info, started[info]));
        else
            for (const OptionValue &value : sweep.List(info))
                values.push_back(ValueText(info, value));
        out += "      " + Json(info.keyword) + ": " + JsonList(values) + ",\n";
    }
    out += "      \"seeds\": " + Json(SeedsText(seeds)) + ",\n";
    out +=
        "      \"design\": " + FileJson(request.designPath, FileHash(request.designPath)) + ",\n";
    out += "      \"start\": "
        + FileJson(sweep.start.name,
            sweep.start.given() ? std::optional<std::uint64_t>(sweep.start.hash) : std::nullopt)
        + ",\n";
    out += "      \"runs\": " + std::to_string(runs) + "\n    }";
    return out;
}

std::optional<std::vector<DescribedResource>> DescribedResources(std::string_view text)
{
    const JsonReader reader(text);
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || reader.SkipValue(start) == std::string::npos)
        return std::nullopt;
    const std::string_view whole = text.substr(start);
    const auto korvane = reader.Member(whole, "korvane");
    const auto invocations = korvane ? reader.Member(*korvane, "invocations") : std::nullopt;
    const auto resources = reader.Member(whole, "resources");
    const auto elements = resources ? reader.Elements(*resources) : std::nullopt;
    if (!invocations || !reader.Elements(*invocations) || !elements)
        return std::nullopt;
    std::vector<DescribedResource> described;
    for (const std::string_view element : *elements) {
        const auto name = reader.Member(element, "name");
        const auto path = reader.Member(element, "path");
        const auto nameText = name ? JsonText(*name) : std::nullopt;
        const auto pathText = path ? JsonText(*path) : std::nullopt;
        if (!nameText || !pathText)
            return std::nullopt;
        described.push_back({ *nameText, *pathText });
    }
    return described;
}

std::vector<std::string> EarlierInvocations(const std::string &path)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return {};
    const std::string refused = path
        + " is there beside it and is not a descriptor of korvane-batch: move it away to write "
          "one";
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > LongestDescriptor || ec)
        throw BadInput(refused);
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const JsonReader reader(text);
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || reader.SkipValue(start) == std::string::npos)
        throw BadInput(refused);
    const auto korvane = reader.Member(std::string_view(text).substr(start), "korvane");
    const auto invocations = korvane ? reader.Member(*korvane, "invocations") : std::nullopt;
    const auto elements = invocations ? reader.Elements(*invocations) : std::nullopt;
    if (!elements)
        throw BadInput(refused);
    return { elements->begin(), elements->end() };
}

std::string DescriptorText(const std::string &path, const std::vector<DescribedTable> &tables,
    const std::string &plan, const std::vector<std::string> &earlier, const Invocation &now)
{
    std::string name = fs::path(path).stem().string();
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        const bool kept =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : kept ? c : '-';
    });
    std::string out = "{\n  \"profile\": \"tabular-data-package\",\n  \"name\": " + Json(name)
        + ",\n  \"resources\": [";
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const DescribedTable &table = tables[t];
        out += std::string(t > 0 ? "," : "") + "\n    {\n      \"name\": " + Json(table.name)
            + ",\n      \"path\": " + Json(Relative(table.path, path))
            + ",\n      \"profile\": \"tabular-data-resource\",\n      \"format\": \"csv\","
              "\n      \"mediatype\": \"text/csv\",\n      \"encoding\": \"utf-8\","
              "\n      \"schema\": {\n        \"fields\": [";
        for (std::size_t f = 0; f < table.fields.size(); ++f) {
            const DescribedField &field = table.fields[f];
            out += std::string(f > 0 ? "," : "") + "\n          { \"name\": " + Json(field.name)
                + ", \"type\": " + Json(field.type)
                + (field.required ? ", \"constraints\": { \"required\": true }" : "")
                + ", \"description\": " + Json(field.description) + " }";
        }
        out += "\n        ],\n        \"missingValues\": [\"\"],\n        \"primaryKey\": "
            + JsonList(table.primaryKey) + "\n      }\n    }";
    }
    const BuildInfo build = ThisBuild();
    out += "\n  ],\n  \"korvane\": {\n    \"version\": " + Json(now.program)
        + ",\n    \"build\": { \"extended\": " + Json(build.extended)
        + ", \"compiler\": " + Json(build.compiler) + ", \"platform\": " + Json(build.platform)
        + " },\n    \"plan\": " + plan + ",\n    \"invocations\": [";
    std::vector<std::string> all = earlier;
    all.push_back("{ \"command\": " + JsonList(now.command) + ", \"host\": " + Json(now.host)
        + ", \"start\": " + Json(now.start)
        + ", \"end\": " + (now.end.empty() ? std::string("null") : Json(now.end))
        + ", \"runs_played\": " + std::to_string(now.played)
        + ", \"runs_kept\": " + std::to_string(now.kept) + ", \"exit_code\": "
        + (now.exitCode ? std::to_string(*now.exitCode) : std::string("null")) + " }");
    for (std::size_t i = 0; i < all.size(); ++i)
        out += std::string(i > 0 ? "," : "") + "\n      " + all[i];
    out += "\n    ]\n  }\n}\n";
    return out;
}

void WriteDescriptor(const std::string &path, const std::string &text, const OutputRole &role)
{
    OutputFile file(path, role);
    file.stream() << text;
    file.Commit();
}

} // namespace korvane::sweep
