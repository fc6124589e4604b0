#pragma once

#include "play/csv_table.hpp"
#include "sweep/output_claim.hpp"
#include "sweep/sweep_request.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::sweep {

/// The descriptor of a table file, beside it: NAME.json for NAME.csv, NAME.json for NAME.
std::string DescriptorPath(const std::string &table);

/// The descriptor of the file that the path leads to (the end of its links, `EndOfLinks`): a
/// descriptor belongs to the file, whatever names it.
std::string DescriptorOf(const std::string &file);

/// The role of the descriptor at `path` of the file `described`, the resource `resource`
/// ("run", "summary"), for the option `option` that names the file.
OutputRole DescriptorRole(const std::string &option, const std::string &path,
    const std::string &described, const std::string &resource);

/// A column of a described file: a Frictionless table schema's field.
struct DescribedField
{
    std::string name;
    std::string type; ///< "integer", "number" or "string": the narrowest its values all have
    std::string description;
    bool required = false; ///< never empty (the constraint `required`)
};

/// The fields of a table, in order, from its column definitions.
template <class Row> std::vector<DescribedField> FieldsOf(const play::CsvTable<Row> &table)
{
    std::vector<DescribedField> fields;
    for (const auto &column : table.columns())
        fields.push_back({ column.name, std::string(play::FieldType(column.value)),
            column.description, !column.canBeEmpty });
    return fields;
}

/// One file the descriptor describes: a tabular data resource.
struct DescribedTable
{
    std::string name; ///< "summary", "rounds"
    std::string path; ///< as the command line names it
    std::vector<DescribedField> fields;
    std::vector<std::string> primaryKey;
};

/// What the sweep plays, as the descriptor's plan records it: the options' lists (by keyword,
/// each value as the summary writes it), the seeds as --seeds takes them ("1..10,15"), the
/// design file and the start file (name and hash), and the number of runs. From a start file,
/// size and agents are the file's, and shares, which the file decided, null.
std::string PlanJson(
    const SweepRequest &request, const std::vector<std::uint32_t> &seeds, std::int64_t runs);

/// Most bytes a descriptor may hold: thousands of resumes fit in a small part of it.
inline constexpr std::uintmax_t LongestDescriptor = std::uintmax_t { 1 } << 26;

/// A file that a descriptor describes: its resource's name ("summary", "rounds", "run") and its
/// path as the descriptor writes it, relative to the descriptor's folder.
struct DescribedResource
{
    std::string name;
    std::string path;
};

/// The files that a descriptor's text describes, in order; nothing for a text that is not a
/// descriptor of korvane-batch.
std::optional<std::vector<DescribedResource>> DescribedResources(std::string_view text);

/// The invocations that the descriptor at the path records, each as its JSON text, in order;
/// none for no file. Throws `BadInput` naming the path for a file that is not a descriptor of
/// korvane-batch (which the sweep must not write over).
std::vector<std::string> EarlierInvocations(const std::string &path);

/// The descriptor's text: a Frictionless tabular data package of the tables, with the program's
/// block (`version`: `now`'s program, `build`, `plan`, `invocations`: the earlier ones, then
/// `now`). The paths are written relative to the descriptor's folder.
std::string DescriptorText(const std::string &path, const std::vector<DescribedTable> &tables,
    const std::string &plan, const std::vector<std::string> &earlier, const Invocation &now);

/// Writes the descriptor whole through a partial file (`OutputFile`, claimed for `role`), so
/// that a failure or a stop leaves the one before it; throws `WriteFailed` naming the path, and
/// as the claim does.
void WriteDescriptor(const std::string &path, const std::string &text, const OutputRole &role);

} // namespace korvane::sweep
