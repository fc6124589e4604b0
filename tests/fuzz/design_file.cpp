// A design file: the input's bytes as its text. Read against the initial choices, it gives its
// points, each a selection of the options' items (or a threshold of any value >= 0) in a world
// with an empty cell, none twice, or is refused in one line that names the file.

#include "batch/design_file.hpp"

#include "tests/fuzz/require.hpp"

#include <algorithm>
#include <cmath>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using korvane::fuzz::Require;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        const auto design = korvane::batch::ReadDesign(text, "d.csv", korvane::OptionSelection {});
        Require(!design.points.empty(), "a design has points");
        for (std::size_t i = 0; i < design.points.size(); ++i) {
            const korvane::OptionSelection &point = design.points[i];
            for (const auto &info : korvane::OptionGroups()) {
                const auto item = point[info.group];
                const bool other = info.kind != korvane::ValueKind::Captions && item == -1;
                Require(other || (item >= 0 && static_cast<std::size_t>(item) < info.items.size()),
                    "a point selects an item of each option");
                if (item != -1)
                    continue;
                // A value beyond the captions reads back as itself, and is none of theirs.
                korvane::OptionSelection again;
                Require(!korvane::TrySetOption(again, info, korvane::OptionText(point, info))
                        && again[info.group] == -1
                        && again.other[static_cast<std::size_t>(info.group)]
                            == point.other[static_cast<std::size_t>(info.group)],
                    "a value between the captions reads back as itself and is none of theirs");
            }
            Require(point.shape.Size >= korvane::MinWorldSize
                    && point.shape.Size <= korvane::MaxWorldSize && point.shape.Population >= 1
                    && point.shape.Population < point.shape.Cells(),
                "a point's world has agents and an empty cell");
            Require(std::find(design.points.begin(), design.points.begin() + static_cast<long>(i),
                        design.points[i])
                    == design.points.begin() + static_cast<long>(i),
                "no point twice");
        }
    } catch (const korvane::BadInput &e) {
        const std::string_view message = e.what();
        Require(message.starts_with("--design: d.csv"), "refused naming the file", message);
        Require(message.find('\n') == std::string_view::npos, "refused in one line", message);
    }
    return 0;
}
