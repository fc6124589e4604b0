#include "batch/sweep_files.hpp"

#include "batch/sweep_plan.hpp"
#include "batch/system.hpp"
#include "play/run_numbering.hpp"

#include <array>
#include <filesystem>
#include <fstream>

namespace korvane::batch {

using namespace korvane::play;

std::optional<std::string> SummaryText(const std::string &path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    std::array<char, 1 << 16> chunk {};
    std::size_t line = 0;
    while (in) {
        in.read(chunk.data(), chunk.size());
        const auto count = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < count; ++i)
            line = chunk[i] == '\n' ? 0 : line + 1;
        if (line > LongestLine)
            return std::nullopt;
        text.append(chunk.data(), count);
    }
    return in.bad() ? std::nullopt : std::optional<std::string>(std::move(text));
}

std::vector<RunSpec> NumberedRuns(
    const BatchOptions &options, std::vector<RunSpec> runs, std::int64_t &sweepRuns)
{
    sweepRuns = static_cast<std::int64_t>(RunCount(options.sweep));
    if (options.summaryPath.empty() || options.sweep.seeds.empty())
        return runs;
    const auto text = SummaryText(options.summaryPath);
    if (!text || text->empty())
        return runs;
    const std::int32_t shards = options.sweep.shardCount;
    if (shards > 1) {
        SweepChoices whole = options.sweep;
        whole.shardIndex = 0;
        whole.shardCount = 1;
        runs = ExpandRuns(whole, 0);
    }
    runs = NumberAsRecorded(
        { options.summaryPath, *text }, std::move(runs), options.sweep.shardIndex, shards);
    if (!runs.empty())
        sweepRuns = runs.back().number;
    if (shards > 1)
        std::erase_if(runs,
            [&](const RunSpec &run) { return run.number % shards != options.sweep.shardIndex; });
    return runs;
}

SweepFiles::SweepFiles(const BatchOptions &options, std::vector<RunSpec> runs,
    std::int64_t sweepRuns, const std::vector<std::uint32_t> &planSeeds, Invocation now)
    : descriptor_(DescriptorPath(options.summaryPath))
    , now_(std::move(now))
    , runs_(std::move(runs))
{
    Open(options, sweepRuns, planSeeds);
}

SweepFiles::SweepFiles(const BatchOptions &options, Invocation now)
    : descriptor_(DescriptorPath(options.summaryPath))
    , now_(std::move(now))
{
    std::int64_t sweepRuns = 0;
    runs_ = NumberedRuns(options, ExpandRuns(options.sweep, 0), sweepRuns);
    CheckOutputs(NoOutputs(), runs_, PlanFiles(options));
    Open(options, sweepRuns, options.sweep.seeds);
}

void SweepFiles::Open(const BatchOptions &options, std::int64_t sweepRuns,
    const std::vector<std::uint32_t> &planSeeds)
{
    // Read before anything is written: a file there that is not a descriptor is refused.
    earlier_ = EarlierInvocations(descriptor_);
    summary_ = std::make_unique<SummaryFile>(options.summaryPath, runs_, options.roundsTablePath,
        RecordsWorld(options.sweep), options.sweep.start.given(), sweepRuns);
    std::erase_if(runs_, [&](const RunSpec &run) { return summary_->Holds(run); });
    // The invocation goes in as it starts, so that one that is killed is there too.
    if (plan().summaryLength == 0)
        earlier_.clear(); // a new summary: what was written before is gone
    tables_.push_back(
        { "summary", options.summaryPath, FieldsOf(summary_->summaryColumns()), { "run" } });
    if (const auto *columns = summary_->tableColumns())
        tables_.push_back(
            { "rounds", options.roundsTablePath, FieldsOf(*columns), RoundsKey(*columns) });
    planText_ = PlanJson(options, planSeeds, sweepRuns);
    now_.kept = static_cast<std::int64_t>(plan().done.size());
    WriteDescriptor(descriptor_, DescriptorText(descriptor_, tables_, planText_, earlier_, now_));
}

void SweepFiles::Write(const RunResult &result)
{
    summary_->Write(result);
    ++now_.played;
}

void SweepFiles::Write(std::string_view tableRows, std::string_view summaryRow)
{
    summary_->WriteRows(tableRows, summaryRow);
    ++now_.played;
}

void SweepFiles::Finish(int exitCode)
{
    now_.end = UtcNow();
    now_.exitCode = exitCode;
    WriteDescriptor(descriptor_, DescriptorText(descriptor_, tables_, planText_, earlier_, now_));
}

} // namespace korvane::batch
