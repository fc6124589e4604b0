// The readers a resume starts with: the input's bytes as the text of a summary and as the text
// of a rounds table. Each either reads it or refuses it with std::runtime_error; what it reads
// lies within the text's whole lines, in file order.

#include "batch/summary_file.hpp"
#include "tests/fuzz/require.hpp"

#include <stdexcept>

namespace {

using korvane::fuzz::Require;

/// `offsets` are the starts of rows, in file order, after the header and before `complete`,
/// which is the length up to the text's last line break.
void RequireWithinWholeLines(
    const std::string &text, std::size_t complete, const std::vector<std::size_t> &offsets)
{
    Require(complete <= text.size() && (complete == 0 || text[complete - 1] == '\n'),
        "the whole lines end at a line break");
    std::size_t after = 1; // past the header's first byte at least
    for (const std::size_t offset : offsets) {
        Require(offset >= after && offset < complete && text[offset - 1] == '\n',
            "each row starts a line within the whole lines, after the previous one");
        after = offset + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        const auto summary = korvane::batch::ReadSummary(text);
        std::vector<std::size_t> offsets;
        for (const auto &row : summary.rows)
            offsets.push_back(row.offset);
        RequireWithinWholeLines(text, summary.completeLength, offsets);
    } catch (const std::runtime_error &) {
    }
    try {
        const auto table = korvane::batch::ReadRoundsTable(text);
        std::vector<std::size_t> offsets;
        for (const auto &run : table.runs)
            offsets.push_back(run.offset);
        RequireWithinWholeLines(text, table.completeLength, offsets);
    } catch (const std::runtime_error &) {
    }
    return 0;
}
