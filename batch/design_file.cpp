#include "batch/design_file.hpp"

#include "play/csv_table.hpp"
#include "play/input_file.hpp"
#include "play/sweep_runs.hpp"
#include "text/quoted.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>

namespace korvane::batch {

using namespace korvane::play;
namespace {

    std::string Keywords()
    {
        std::string text;
        for (const OptionInfo &info : Options())
            text += (text.empty() ? "" : ", ") + std::string(info.keyword);
        return text;
    }

    /// Reads a design file line by line: the header, then one point a line.
    class DesignReader
    {
    public:
        DesignReader(const std::string &name, const OptionSelection &base)
            : file_("--design: " + name)
            , base_(base)
        {
        }

        /// Takes the next line, without its line break; `number` counts from 1.
        void Take(std::string_view text, std::size_t number)
        {
            if (number == 1 && text.starts_with(ByteOrderMark))
                text.remove_prefix(ByteOrderMark.size()); // as spreadsheets write it
            if (text.ends_with('\r'))
                text.remove_suffix(1);
            if (number == 1)
                Header(text);
            else
                Point(text, number);
        }

        /// The points, once every line is taken.
        Design Finish()
        {
            if (!header_)
                NoHeader();
            if (design_.points.empty())
                throw BadInput(file_ + " has no design points: a row per point follows its header");
            return std::move(design_);
        }

        const std::string &file() const { return file_; }

    private:
        [[noreturn]] void NoHeader() const
        {
            throw BadInput(file_ + " has no header: its first line names options by keyword ("
                + Keywords() + ")");
        }

        void Header(std::string_view text)
        {
            if (text.empty())
                NoHeader();
            header_ = true;
            const auto header = CsvFields(text);
            if (!header)
                throw BadInput(file_ + ": line 1 is not a CSV line");
            for (std::size_t c = 0; c < header->size(); ++c) {
                const std::string &keyword = (*header)[c];
                const OptionInfo *info = FindOption(keyword);
                if (!info)
                    throw BadInput(file_ + ": line 1, column " + std::to_string(c + 1) + ": "
                        + Quoted(keyword) + " is not an option; the options are " + Keywords());
                if (design_.sets[OptionIndex(*info)])
                    throw BadInput(file_ + ": line 1, column " + std::to_string(c + 1) + ": "
                        + Quoted(keyword) + " is given twice");
                design_.sets[OptionIndex(*info)] = true;
                columns_.push_back(info);
            }
        }

        void Point(std::string_view text, std::size_t number)
        {
            const std::string line = "line " + std::to_string(number);
            const auto fields = CsvFields(text);
            if (!fields)
                throw BadInput(file_ + ": " + line + " is not a CSV line");
            if (fields->size() != columns_.size())
                throw BadInput(file_ + ": " + line + " has " + std::to_string(fields->size())
                    + " fields, the header " + std::to_string(columns_.size()));
            OptionSelection point = base_;
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                const std::string &field = (*fields)[c];
                if (const auto problem = TrySetOption(point, *columns_[c], field))
                    throw BadInput(file_ + ": " + line + ", column "
                        + std::string(columns_[c]->keyword) + ": " + *problem);
            }
            if (const auto problem = ProblemOf(point))
                throw BadInput(file_ + ": " + line + ", column "
                    + std::string(problem->option->keyword) + ": " + problem->message);
            if (design_.points.size() == MaxRuns)
                throw BadInput(file_ + " has more than " + std::to_string(MaxRuns)
                    + " design points, more runs than a sweep may have");
            const auto [at, fresh] = seen_.emplace(point, number);
            if (!fresh)
                throw BadInput(file_ + ": " + line + " is the design point of line "
                    + std::to_string(at->second) + " again");
            design_.points.push_back(point);
        }

        static constexpr std::string_view ByteOrderMark = "\xef\xbb\xbf";

        std::string file_;
        OptionSelection base_;
        bool header_ = false;
        Design design_;
        std::vector<const OptionInfo *> columns_;
        std::map<OptionSelection, std::size_t> seen_; // each point and its line
    };

    /// Cuts the bytes into lines for the reader, each at most `MaxDesignLine` bytes long; the
    /// line being assembled is kept between calls.
    class LineSplitter
    {
    public:
        explicit LineSplitter(DesignReader &reader)
            : reader_(reader)
        {
        }

        void Take(std::string_view bytes)
        {
            while (!bytes.empty()) {
                const auto end = bytes.find('\n');
                const auto part = bytes.substr(0, end);
                if (line_.size() + part.size() > MaxDesignLine)
                    throw BadInput(reader_.file() + ": line " + std::to_string(number_)
                        + " is longer than " + std::to_string(MaxDesignLine)
                        + " bytes, more than any design point needs");
                line_ += part;
                if (end == std::string_view::npos)
                    return;
                reader_.Take(line_, number_++);
                line_.clear();
                bytes.remove_prefix(end + 1);
            }
        }

        /// A last line without its line break is a line too.
        void Finish()
        {
            if (!line_.empty())
                reader_.Take(line_, number_);
        }

    private:
        DesignReader &reader_;
        std::string line_;
        std::size_t number_ = 1;
    };

} // namespace

Design ReadDesign(std::string_view text, const std::string &name, const OptionSelection &base)
{
    DesignReader reader(name, base);
    LineSplitter lines(reader);
    lines.Take(text);
    lines.Finish();
    return reader.Finish();
}

Design ReadDesignFile(const std::string &path, const OptionSelection &base)
{
    DesignReader reader(path, base);
    LineSplitter lines(reader);
    InputFile file(path, "--design: " + path);
    std::array<char, 65536> block;
    while (const std::size_t n = file.Read(block.data(), block.size()))
        lines.Take(std::string_view(block.data(), n));
    lines.Finish();
    return reader.Finish();
}

} // namespace korvane::batch
