#include "sweep/summary_file.hpp"

#include "play/run_tables.hpp"
#include "sweep/output_paths.hpp"
#include "sweep/write_failed.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace korvane::sweep {

using namespace korvane::play;
namespace {

    /// Opens and locks the file of the option; nothing is changed.
    void OpenLocked(std::unique_ptr<LockedFile> &file, const char *option, const std::string &path)
    {
        const std::string name = std::string(option) + ": ";
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)
            && !std::filesystem::is_directory(status))
            // Opening a FIFO or a device may block or send the rows nowhere; only a regular
            // file can be resumed.
            throw BadInput(name + path
                + " is not a regular file (a FIFO, a device or a "
                  "socket): give a file");
        if (!std::filesystem::is_regular_file(status))
            if (const auto problem = Unwritable(path))
                throw std::runtime_error(name + *problem);
        try {
            file = std::make_unique<LockedFile>(path);
        } catch (const LockHeld &) {
            throw LockHeld(
                name + path + " is being written by another command (it holds the file's lock)");
        } catch (const NotRegular &e) {
            throw BadInput(name + e.what() + ": give a file");
        } catch (const std::runtime_error &e) {
            throw std::runtime_error(name + e.what());
        }
    }

} // namespace

SummaryFile::SummaryFile(const WorldColumns &recordsWorld, bool recordsStart)
    : summaryColumns_(SummaryTable(recordsWorld, recordsStart))
{
    const std::string header = summaryColumns_.Header() + "\n";
    if (std::fputs(header.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
        throw WriteFailure("stdout", errno);
}

SummaryFile::SummaryFile(const std::string &path, PlannedRuns &planned,
    const std::string &tablePath, const WorldColumns &recordsWorld, bool recordsStart,
    bool numberAsRecorded)
    : summaryColumns_(SummaryTable(recordsWorld, recordsStart))
    , tableColumns_(RoundsTable(recordsWorld))
{
    Open(
        path, tablePath,
        [&] {
            return numberAsRecorded && planned.NumberAs([&] { return summary_->Lines(); }, path);
        },
        [&] { return planned.Lookup(); });
}

SummaryFile::SummaryFile(const std::string &path, const std::vector<NumberedRun> &runs,
    const std::string &tablePath, const WorldColumns &recordsWorld, bool recordsStart,
    std::int64_t sweepRuns)
    : summaryColumns_(SummaryTable(recordsWorld, recordsStart))
    , tableColumns_(RoundsTable(recordsWorld))
{
    Open(
        path, tablePath, [] { return false; }, [&] { return RunsOf(runs, sweepRuns); });
    Begin();
}

void SummaryFile::Open(const std::string &path, const std::string &tablePath,
    const std::function<bool()> &numberAsRecorded, const std::function<SweepRuns()> &lookup)
{
    path_ = path;
    tablePath_ = tablePath;
    try {
        OpenLocked(summary_, "--summary", path);
        if (!tablePath.empty())
            OpenLocked(table_, "--rounds-table", tablePath);
        const auto plan = [&] {
            LineReader summary = summary_->Lines();
            std::optional<LineReader> table;
            if (table_)
                table.emplace(table_->Lines());
            plan_ = PlanResume(summary, path, table ? &*table : nullptr, tablePath, lookup());
        };
        try {
            // Read once as planned; a summary that records its runs otherwise is of a sweep
            // that grew, or of another sweep.
            try {
                plan();
            } catch (const AnotherSweep &) {
                if (!numberAsRecorded())
                    throw;
                plan();
            }
        } catch (const BadInput &) {
            throw;
        } catch (const std::runtime_error &e) {
            throw std::runtime_error("--summary: " + path + ": " + e.what());
        }
    } catch (...) {
        // A refused sweep leaves no file of its own behind.
        for (const auto *file : { &summary_, &table_ })
            if (*file)
                (*file)->DiscardIfNew();
        throw;
    }
    roundsOnly_ = RunSet(lookup().count);
    for (const std::int64_t number : plan_.roundsOnly)
        roundsOnly_.Add(number);
    if (!plan_.summaryHeader.empty())
        summaryColumns_ = *SummaryTable(WorldColumns(true), true).ForHeader(plan_.summaryHeader);
    if (!plan_.tableHeader.empty())
        tableColumns_ = *RoundsTable(WorldColumns(true)).ForHeader(plan_.tableHeader);
}

void SummaryFile::Begin()
{
    if (begun_ || !summary_)
        return;
    begun_ = true;
    // Only now, with every check passed, are the files changed.
    const auto cut = [](LockedFile &file, const char *option, const std::string &path,
                         std::size_t length) {
        try {
            if (length < file.Size())
                file.Truncate(length);
        } catch (const std::runtime_error &e) {
            throw std::runtime_error(
                std::string(option) + ": cannot repair " + path + ": " + e.what());
        }
    };
    cut(*summary_, "--summary", path_, plan_.summaryLength);
    if (table_)
        cut(*table_, "--rounds-table", tablePath_, plan_.tableLength);
    if (plan_.summaryLength == 0)
        summary_->Append(summaryColumns_.Header() + "\n");
    if (table_ && plan_.tableLength == 0)
        table_->Append(tableColumns_.Header() + "\n");
}

void SummaryFile::CloseInChild()
{
    for (auto *file : { &summary_, &table_ })
        if (*file)
            (*file)->CloseInChild();
    begun_ = true; // nothing to discard: the parent's files
}

SummaryFile::~SummaryFile()
{
    if (begun_)
        return;
    for (const auto *file : { &summary_, &table_ })
        if (*file)
            (*file)->DiscardIfNew();
}

void SummaryFile::Write(const RunResult &result)
{
    WriteRows(table_ ? RoundsTableRows(result, tableColumns_, plan_.tableStarts) : std::string(),
        RoundsOnly(result.run.number) ? std::string()
                                      : summaryColumns_.Line(SummaryOf(result)) + "\n");
}

void SummaryFile::WriteRows(std::string_view tableRows, std::string_view summaryRow)
{
    if (table_)
        table_->Append(tableRows);
    if (summary_) {
        summary_->Append(summaryRow);
    } else if (std::fwrite(summaryRow.data(), 1, summaryRow.size(), stdout) != summaryRow.size()
        || std::fflush(stdout) != 0) {
        throw WriteFailure("stdout", errno);
    }
}

} // namespace korvane::sweep
