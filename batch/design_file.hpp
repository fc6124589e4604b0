#pragma once

#include "model/options.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::batch {

/// A design file's points: the options each sets, the others from `base`.
struct Design
{
    /// The options the file's header names (the others are the command line's or defaults).
    std::array<bool, OptionGroupCount> sets {};
    std::vector<OptionSelection> points; ///< in file order
};

/// Reads a design file: a CSV header naming options by their keywords, then one design point a
/// row, a caption (in any case) or, for an option whose captions are numbers, a number of the
/// same value ("0.50", "1") in each field. Options the header does not name take `base`'s
/// choice. Throws `BadInput` naming the file (`name`), the line, the column and what is
/// accepted, for an empty file, an unknown or repeated column, a short or long row, a bad
/// value, a point given twice, or no points.
Design ReadDesign(std::string_view text, const std::string &name, const OptionSelection &base);

} // namespace korvane::batch
