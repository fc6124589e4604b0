// What a resume keeps of a summary and a rounds table, decided in process: the input's bytes up
// to the first NUL byte are the summary's text and the rest, if there is a NUL, the rounds
// table's, against a fixed sweep (the one the seed corpus was made with). The decision either
// refuses the files (BadInput: another sweep's; NotResumable: not a summary or a table) in one
// line, or keeps a start of each text that ends at a line break, and holds only this sweep's
// runs, each once, none of them also played again; every whole row it drops from the summary is
// a run it plays again.

#include "batch/batch_options.hpp"
#include "play/csv_table.hpp"
#include "play/resume.hpp"
#include "tests/fuzz/require.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace {

using korvane::fuzz::Require;

constexpr const char *Sweep[] = { "korvane-batch", "--seeds", "1..8", "--search", "3,9", "--rounds",
    "50", "--quiet", "--summary", "s.csv" };

const std::vector<korvane::play::NumberedRun> &Runs()
{
    static const auto runs = [] {
        // No picture outputs: the sweep asks for none.
        const auto parsed = korvane::batch::ParseArguments(
            static_cast<int>(std::size(Sweep)), Sweep, korvane::batch::OutputTable(nullptr));
        return korvane::play::ExpandRuns(parsed.options->sweep, 0);
    }();
    return runs;
}

void RequireKeptStart(std::string_view text, std::size_t length)
{
    Require(length <= text.size() && (length == 0 || text[length - 1] == '\n'),
        "a file keeps a start of itself that ends at a line break");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const auto nul = input.find('\0');
    const std::string_view summary = input.substr(0, nul);
    std::optional<korvane::play::FileText> table;
    if (nul != std::string_view::npos)
        table = korvane::play::FileText { "r.csv", input.substr(nul + 1) };
    korvane::play::ResumePlan plan;
    try {
        plan = korvane::play::PlanResume({ "s.csv", summary }, table, Runs());
    } catch (const korvane::BadInput &e) {
        // NotResumable among them: not a summary or a table.
        Require(std::string_view(e.what()).find('\n') == std::string_view::npos,
            "refused in one line", e.what());
        return 0;
    }
    RequireKeptStart(summary, plan.summaryLength);
    if (table)
        RequireKeptStart(table->text, plan.tableLength);
    Require(korvane::play::WholeLines(summary.substr(plan.summaryLength)).size()
            == plan.replayed.size(),
        "a resume never drops a recorded run that it does not play again");
    const std::vector<std::int64_t> done = plan.done.Numbers();
    Require(done.size() == plan.done.size(), "the runs done are counted once each");
    for (const auto number : done) {
        Require(number >= 1 && number <= static_cast<std::int64_t>(Runs().size()),
            "the runs done are this sweep's");
        Require(
            std::find(plan.replayed.begin(), plan.replayed.end(), number) == plan.replayed.end(),
            "a run done is not played again");
    }
    return 0;
}
