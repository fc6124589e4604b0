#include "batch/summary_file.hpp"

#include "batch/sweep_plan.hpp"
#include "batch/write_failed.hpp"
#include "play/run_tables.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace korvane::batch {

using namespace korvane::play;
namespace {

    /// Opens and locks the file of the option and returns what it holds; nothing is changed.
    std::string Open(std::unique_ptr<LockedFile> &file, const char *option, const std::string &path,
        const char *what)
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
        try {
            return file->ReadAll(LongestLine);
        } catch (const LineTooLong &e) {
            throw BadInput(name + path + ": line " + std::to_string(e.line) + " is longer than "
                + std::to_string(LongestLine >> 20) + " MiB, which no row is: it is not " + what
                + " of korvane-batch");
        } catch (const std::runtime_error &e) {
            throw std::runtime_error(name + path + ": " + e.what());
        }
    }

    void Cut(LockedFile &file, const char *option, const std::string &path, std::size_t length,
        std::size_t size)
    {
        try {
            if (length < size)
                file.Truncate(length);
        } catch (const std::runtime_error &e) {
            throw std::runtime_error(
                std::string(option) + ": cannot repair " + path + ": " + e.what());
        }
    }

} // namespace

SummaryFile::SummaryFile(bool recordsWorld, bool recordsStart)
    : summaryColumns_(SummaryTable(recordsWorld, recordsStart))
{
    const std::string header = summaryColumns_.Header() + "\n";
    if (std::fputs(header.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
        throw WriteFailure("stdout", errno);
}

SummaryFile::SummaryFile(const std::string &path, const std::vector<RunSpec> &runs,
    const std::string &tablePath, bool recordsWorld, bool recordsStart, std::int64_t sweepRuns)
    : summaryColumns_(SummaryTable(recordsWorld, recordsStart))
    , tableColumns_(RoundsTable(recordsWorld))
{
    std::string summary;
    std::string table;
    try {
        summary = Open(summary_, "--summary", path, "a summary");
        if (!tablePath.empty())
            table = Open(table_, "--rounds-table", tablePath, "a rounds table");
        plan_ = PlanResume({ path, summary },
            table_ ? std::optional<FileText>(FileText { tablePath, table }) : std::nullopt, runs,
            sweepRuns);
    } catch (...) {
        // A refused sweep leaves no file of its own behind.
        for (const auto *file : { &summary_, &table_ })
            if (*file)
                (*file)->DiscardIfNew();
        throw;
    }

    if (!plan_.summaryHeader.empty())
        summaryColumns_ = *SummaryTable(true, true).ForHeader(plan_.summaryHeader);
    if (!plan_.tableHeader.empty())
        tableColumns_ = *RoundsTable(true).ForHeader(plan_.tableHeader);

    // Only now, with every check passed, are the files changed.
    Cut(*summary_, "--summary", path, plan_.summaryLength, summary.size());
    if (table_)
        Cut(*table_, "--rounds-table", tablePath, plan_.tableLength, table.size());
    if (plan_.summaryLength == 0)
        summary_->Append(summaryColumns_.Header() + "\n");
    if (table_ && plan_.tableLength == 0)
        table_->Append(tableColumns_.Header() + "\n");
}

SummaryFile::~SummaryFile() = default;

bool SummaryFile::Holds(const RunSpec &run) const
{
    return std::binary_search(plan_.done.begin(), plan_.done.end(), run.number);
}

void SummaryFile::Write(const RunResult &result)
{
    WriteRows(table_ ? RoundsTableRows(result, tableColumns_, plan_.tableStarts) : std::string(),
        summaryColumns_.Line(SummaryOf(result)) + "\n");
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

} // namespace korvane::batch
