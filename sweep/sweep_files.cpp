#include "sweep/sweep_files.hpp"

#include "sweep/output_file.hpp"
#include "sweep/output_paths.hpp"
#include "sweep/system.hpp"

namespace korvane::sweep {

using namespace korvane::play;

SweepFiles::SweepFiles(const SweepRequest &request, std::uint32_t defaultSeed)
    : planned_(request.choices, defaultSeed)
    , descriptor_(DescriptorOf(request.summaryPath))
    , role_(DescriptorRole("--summary", descriptor_, request.summaryPath, "summary"))
    , now_(request.invocation)
{
    // Read before anything is written: a file there that is not this summary's descriptor is
    // refused.
    CheckClaim(EndOfLinks(descriptor_), role_);
    earlier_ = EarlierInvocations(descriptor_);
    // A sweep without seeds never goes on with a summary, and always numbers as planned.
    summary_ = std::make_unique<SummaryFile>(request.summaryPath, planned_, request.roundsTablePath,
        RecordsWorld(request.choices), request.choices.start.given(),
        !request.choices.seeds.empty());
    // A table loses rows (of a run it disagrees on, or of one its summary does not record) only
    // if it is this summary's own, as its descriptor names it: another sweep's table, named by
    // mistake, would lose that sweep's rounds.
    if (const ResumePlan &p = plan(); p.cutsTable
        && !DescriptorNames(descriptor_, "rounds", EndOfLinks(request.roundsTablePath))) {
        const std::string holds = p.droppedRounds != 0
            ? "the rounds of run " + std::to_string(p.droppedRounds) + " otherwise than "
                + request.summaryPath + " records the run"
                + (p.disagreement.empty() ? std::string() : " (" + p.disagreement + ")")
            : "rounds of a run that " + request.summaryPath + " does not record";
        throw BadInput("--rounds-table: " + request.roundsTablePath + " holds " + holds + ", and "
            + descriptor_
            + " does not name it as the summary's rounds table: it is another sweep's, which a "
              "resume never cuts; give the sweep one of its own");
    }
    // First the runs whose summary rows are kept, for their rounds, in the summary's order (the
    // table's); then the rest in run order.
    for (const std::int64_t number : plan().roundsOnly)
        runs_.push_back(*planned_.Run(number));
    for (NumberedRun &run : planned_.Runs(&plan().done))
        runs_.push_back(std::move(run));
    if (plan().summaryLength == 0)
        earlier_.clear(); // a new summary: what was written before is gone
    // Named as the files that the paths lead to, which the descriptor belongs to.
    tables_.push_back({ "summary", EndOfLinks(request.summaryPath).string(),
        FieldsOf(summary_->summaryColumns()), { "run" } });
    if (const auto *columns = summary_->tableColumns())
        tables_.push_back({ "rounds", EndOfLinks(request.roundsTablePath).string(),
            FieldsOf(*columns), RoundsKey(*columns) });
    const std::vector<std::uint32_t> drawn { defaultSeed };
    planText_ = PlanJson(
        request, request.choices.seeds.empty() ? drawn : request.choices.seeds, planned_.count());
    now_.kept = static_cast<std::int64_t>(plan().done.size());
}

void SweepFiles::Begin()
{
    summary_->Begin();
    WriteDescriptor(
        descriptor_, DescriptorText(descriptor_, tables_, planText_, earlier_, now_), role_);
}

void SweepFiles::Write(const RunResult &result)
{
    summary_->Write(result);
    ++now_.played;
}

void SweepFiles::Write(std::string_view tableRows, std::string_view summaryRow)
{
    // A run whose summary row is kept writes its rounds alone.
    const auto number = ParseNumber<std::int64_t>(summaryRow.substr(0, summaryRow.find(',')));
    summary_->WriteRows(
        tableRows, number && summary_->RoundsOnly(*number) ? std::string_view() : summaryRow);
    ++now_.played;
}

void SweepFiles::Finish(int exitCode)
{
    now_.end = UtcNow();
    now_.exitCode = exitCode;
    WriteDescriptor(
        descriptor_, DescriptorText(descriptor_, tables_, planText_, earlier_, now_), role_);
}

void SweepFiles::CloseInChild() { summary_->CloseInChild(); }

} // namespace korvane::sweep
