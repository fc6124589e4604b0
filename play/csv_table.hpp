#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::play {

/// A field as CSV writes it: in double quotes, with every quote doubled, if it holds a comma,
/// a quote or a line break; else as it is.
std::string CsvField(std::string_view text);

/// The fields of one line (without its line break), undoing `CsvField`; nothing if a quoted
/// field is not closed or is followed by anything but a comma.
std::optional<std::vector<std::string>> CsvFields(std::string_view line);

/// What a column's fields hold, for readers that convert them (Python, the descriptors): the
/// narrowest type that every value of the column has.
enum class CsvValue {
    Text, ///< text: a caption that is not always a number, a name, a hash
    Count, ///< a whole number
    Number, ///< a number as its option writes it: "0.25", "2.0", "1e-05"
    Share, ///< a share 0..1 in six decimals, whose exact value `share` gives
};

/// The type of a Frictionless table schema's field for the value: "string", "integer" or
/// "number".
std::string_view FieldType(CsvValue value);

/// Whether a column's field may be empty, and whether its file may lack it.
struct CsvPresence
{
    /// The field may be empty (a value that a row does not have); else it never is.
    bool canBeEmpty = false;
    /// Added after files were written without it: a file whose header lacks it is still read,
    /// and written on with its own columns.
    bool optional = false;
};

/// One column of a CSV file whose rows are records of type `Row`.
template <class Row> struct CsvColumn
{
    CsvColumn(std::string columnName, std::string whatItHolds,
        std::function<std::string(const Row &)> writeField,
        std::function<bool(std::string_view, Row &)> readField, CsvValue holds = CsvValue::Text,
        CsvPresence presence = {}, std::function<double(const Row &)> shareValue = {})
        : name(std::move(columnName))
        , description(std::move(whatItHolds))
        , write(std::move(writeField))
        , read(std::move(readField))
        , value(holds)
        , canBeEmpty(presence.canBeEmpty)
        , optional(presence.optional)
        , share(std::move(shareValue))
    {
    }

    std::string name; ///< in the header
    std::string description; ///< what a field holds, in one line, for the descriptors
    std::function<std::string(const Row &)> write; ///< the field's text, unquoted
    /// Reads the field's text into the row; false if it is not a value of this column.
    std::function<bool(std::string_view, Row &)> read;
    CsvValue value; ///< a count, a number, a share or text; an empty field is none of them
    bool canBeEmpty; ///< see `CsvPresence`
    bool optional; ///< see `CsvPresence`
    /// Of a share column, whose text has six digits only: the share itself, the exact quotient,
    /// NaN where the field is empty (for readers that take numbers, Python).
    std::function<double(const Row &)> share;
};

/// The columns of one CSV file, in their order: the header, each row's line and the reading of
/// a line back into a row all come from them.
template <class Row> class CsvTable
{
public:
    explicit CsvTable(std::vector<CsvColumn<Row>> columns)
        : columns_(std::move(columns))
    {
    }

    const std::vector<CsvColumn<Row>> &columns() const { return columns_; }

    /// The table of a file with this header: these columns, or these without some optional
    /// ones, in order; nothing for a header that is not one of them.
    std::optional<CsvTable> ForHeader(std::string_view header) const
    {
        const auto names = CsvFields(header);
        if (!names)
            return std::nullopt;
        std::vector<CsvColumn<Row>> kept;
        std::size_t at = 0;
        for (const auto &column : columns_) {
            if (at < names->size() && (*names)[at] == column.name) {
                kept.push_back(column);
                ++at;
            } else if (!column.optional) {
                return std::nullopt;
            }
        }
        if (at != names->size())
            return std::nullopt;
        return CsvTable(std::move(kept));
    }

    /// The header line, without its line break.
    std::string Header() const
    {
        std::string header;
        for (const auto &column : columns_) {
            if (!header.empty())
                header += ',';
            header += CsvField(column.name);
        }
        return header;
    }

    /// The row's line, without its line break.
    std::string Line(const Row &row) const
    {
        std::string line;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i > 0)
                line += ',';
            line += CsvField(columns_[i].write(row));
        }
        return line;
    }

    /// The row that a line holds; nothing unless it has a valid field for every column.
    std::optional<Row> Read(std::string_view line) const
    {
        const auto fields = CsvFields(line);
        if (!fields || fields->size() != columns_.size())
            return std::nullopt;
        Row row {};
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (!columns_[i].read((*fields)[i], row))
                return std::nullopt;
        return row;
    }

private:
    std::vector<CsvColumn<Row>> columns_;
};

/// A whole line of a text: where it starts and what it holds, without its line break.
struct TextLine
{
    std::size_t offset = 0;
    std::string_view text;
};

/// The text's lines that end in a line break, in order; a last line without one (cut short)
/// is not among them.
std::vector<TextLine> WholeLines(std::string_view text);

/// The length of the text up to and including its last line break.
std::size_t WholeLength(std::string_view text);

/// A whole number in plain decimal that fits `Number`, nothing else.
template <class Number> std::optional<Number> ParseNumber(std::string_view text);

} // namespace korvane::play
