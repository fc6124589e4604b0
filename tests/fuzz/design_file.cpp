// A design file: the input's bytes as its text. Read against the initial choices, it gives its
// points, each a value of every option (an item, a threshold of any value >= 0, a world's size,
// population and shares) in a world with an empty cell, none twice, or is refused in one line
// that names the file.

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
            // Each value is one of its option's, and reads back from its text as itself.
            for (const auto &info : korvane::Options()) {
                const korvane::OptionValue &value = point[info];
                Require(korvane::IsValue(info, value), "a point holds a value of each option");
                Require(korvane::ReadOption(info, korvane::ValueText(info, value)).value == value,
                    "a point's value reads back from its text as itself");
            }
            const korvane::WorldShape shape = korvane::ToRunOptions(point).Shape;
            Require(shape.Size >= korvane::MinWorldSize && shape.Size <= korvane::MaxWorldSize
                    && shape.Population >= 1 && shape.Population < shape.Cells(),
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
