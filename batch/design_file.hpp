#pragma once

#include "options/options.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::batch {

/// A design file's points: the options each sets, the others from `base`.
struct Design
{
    /// Whether the file's header names each option, in `Options()` order (the others are the
    /// command line's or defaults).
    std::vector<bool> sets = std::vector<bool>(Options().size());
    std::vector<OptionSelection> points; ///< in file order
};

/// Reads a design file: a CSV header naming options by their keywords (size, agents and shares
/// among them), then one design point a row, a caption (in any case) or, for an option whose
/// captions are numbers, a number of the same value ("0.50", "1") in each field; a threshold
/// takes any number >= 0, rounds any whole number 1..1000000, size, agents and shares their
/// values ("40,30,20,10", in quotes), each as korvane-batch reads it (`ReadOption`). Options
/// the header does not name take `base`'s choice. Throws `BadInput` naming the file (`name`), the
/// line, the column and what is accepted, for an empty file, an unknown or repeated column, a short
/// or long row, a bad value, a point given twice, or no points.
/// A UTF-8 byte order mark before the header is skipped and a line may end in CR LF, as
/// spreadsheets write them. A line longer than `MaxDesignLine` bytes and more than `MaxRuns`
/// points are refused.
Design ReadDesign(std::string_view text, const std::string &name, const OptionSelection &base);

/// Longest line of a design file, in bytes.
inline constexpr std::size_t MaxDesignLine = 1 << 20;

/// The same for the file at `path`, read as it is parsed, in bounded memory. A folder is
/// refused, and so is a FIFO that nothing writes to (opened without waiting for a writer, it
/// reads as empty); a pipe with a writer and a device are read as they come.
Design ReadDesignFile(const std::string &path, const OptionSelection &base);

} // namespace korvane::batch
