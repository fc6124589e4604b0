#pragma once

#include "batch/play_run.hpp"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace korvane::batch {

/// The summary's header line (without the line break).
std::string SummaryHeader();

/// A run's summary row (without the line break).
std::string SummaryRow(const RunResult &result);

/// The key a summary row is recognised by when a sweep is resumed: seed and the six captions.
std::string RunKey(const OptionSelection &selection, std::uint32_t seed);

/// The runs a summary's text records.
struct RecordedRuns
{
    std::vector<std::string> keys; ///< `RunKey` of each whole row, in file order
    /// The length of the text up to its last line break: a last line without one (a row cut
    /// short when a sweep was killed) is not a row.
    std::size_t completeLength = 0;
};

/// Reads a summary's text; throws std::runtime_error naming the problem if it is not a summary.
RecordedRuns ReadSummary(const std::string &text);

/// Where a sweep's rows go: a file that is resumed if it exists, or standard output. Each row
/// is written whole and flushed at once, so a sweep killed at any moment leaves whole rows and
/// at most one row cut short, which the next resume drops.
class SummaryFile
{
public:
    /// Rows to standard output, after the header.
    SummaryFile();
    /// Opens the summary at the path: an existing summary loses a row cut short and keeps the
    /// rest; a new or empty file starts with the header. Throws std::runtime_error ("--summary:
    /// ...") if the path is not a summary or cannot be written; the file is then left as it was.
    explicit SummaryFile(const std::string &path);
    SummaryFile(const SummaryFile &) = delete;
    SummaryFile &operator=(const SummaryFile &) = delete;
    ~SummaryFile();

    /// Whether the summary already holds the run's row.
    bool Holds(const RunSpec &run) const;
    /// Appends the result's row and flushes it.
    void Write(const RunResult &result);
    /// Closes the file; throws std::runtime_error if any row could not be written.
    void Close();

private:
    void Start(bool header);

    std::FILE *file_ = nullptr;
    bool own_ = false;
    std::set<std::string> recorded_;
};

} // namespace korvane::batch
