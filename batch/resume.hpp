#pragma once

#include "batch/run_plan.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::batch {

/// A file that is not what it should be: not a summary, not a rounds table, or a row that
/// none of them writes. `what()` names the file's option and the problem.
class NotResumable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// A file's name, for the messages, and what it holds.
struct FileText
{
    std::string name;
    std::string_view text;
};

/// How a sweep goes on from the files an earlier one left.
struct ResumePlan
{
    std::size_t summaryLength = 0; ///< the summary keeps its first bytes, up to here
    std::size_t tableLength = 0; ///< the rounds table keeps its first bytes, up to here
    /// The header of a summary that is kept, empty for a new one: a file keeps its columns,
    /// also one written before columns were added, which gets rows without them.
    std::string summaryHeader;
    std::string tableHeader; ///< the same for the rounds table
    /// The numbers of this sweep's runs that are recorded whole, sorted; they are not played.
    std::vector<std::int64_t> done;
    /// Runs of the summary dropped because the rounds table does not hold all their rounds, in
    /// file order; they are played again.
    std::vector<std::int64_t> replayed;
};

/// Decides, from the texts of the summary and, if there is one, the rounds table, what a
/// sweep of `runs` (in run order) keeps of them. A summary keeps its whole rows (a last line
/// cut short is dropped). With a table, both keep the runs they agree on from the start: a run
/// is kept when the table holds, right after the runs before it, as many rows of each phase as
/// its summary row says it played, each line whole. The first run that fails this, and every
/// run after it, is dropped from both files (and played again if the summary recorded it).
/// Throws `BadInput` for another sweep's file (a run of this sweep's number with another seed
/// or other options, a table holding more than one run that the summary does not record), and
/// `NotResumable` for a file that is not a summary or a rounds table (or a summary that records
/// a run twice). Empty texts are new
/// files.
ResumePlan PlanResume(
    const FileText &summary, const std::optional<FileText> &table, std::span<const RunSpec> runs);

} // namespace korvane::batch
