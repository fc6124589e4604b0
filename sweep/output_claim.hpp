#pragma once

#include "options/options.hpp"
#include "sweep/locked_file.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace korvane::sweep {

/// What a file holds, as far as an output that would replace it must know: recorded runs (a
/// sweep's summary, its rounds table, a descriptor of the program's files) or nothing of them.
enum class Records { None, Summary, RoundsTable, Descriptor };

/// What the first bytes of a file say it holds: a summary or a rounds table by its header line,
/// a descriptor by its JSON.
Records RecordsIn(std::string_view start);

/// What the records are, for the messages: "a sweep's summary of recorded runs".
std::string_view RecordsName(Records records);

/// A file named as an output holds recorded runs, which no output replaces (exit code 2):
/// `what()` names the option, the file and what it holds.
class HoldsRecords : public BadInput
{
public:
    using BadInput::BadInput;
};

/// What an output is, for the file it may replace.
struct OutputRole
{
    std::string option; ///< the option that names it ("--csv"), for the messages
    std::string name; ///< the output as the command line names it, for the messages
    /// A descriptor: the file it describes, and the resource it describes it as ("run" for a
    /// single run's --csv, "summary"). Empty for any other output.
    std::string describes {};
    std::string resource {};

    bool descriptor() const { return !describes.empty(); }
};

/// The claim of an output on the file it is to replace, made before anything is written and
/// held until the output is renamed onto it. A file that holds recorded runs is refused
/// (`HoldsRecords`), except a descriptor of the very file that the output describes; so is a
/// file that another command holds locked (`LockHeld`, naming the option and the file), and one
/// that cannot be read to tell what it holds (`WriteFailed`). While the claim lasts, the file
/// is held with a shared lock: no sweep can lock it to write it.
class OutputClaim
{
public:
    /// Claims `file`, which is the end of the output's links (`TargetOf`), for the role.
    OutputClaim(std::filesystem::path file, OutputRole role);
    OutputClaim(const OutputClaim &) = delete;
    OutputClaim &operator=(const OutputClaim &) = delete;
    ~OutputClaim();

    /// Renames the complete `partial` file onto the claimed file. A file that appeared there
    /// since the claim (none was there) is claimed first, and refused as the claim refuses it.
    /// Throws `WriteFailed` with the system's reason if the rename fails.
    void RenameOnto(const std::filesystem::path &partial);

private:
    /// Claims what is at the file now: whether there is one.
    bool Claim();

    std::filesystem::path file_;
    OutputRole role_;
    std::unique_ptr<SharedLock> held_; ///< the file there, held; none for none
};

/// Whether the descriptor at `descriptor` names `file` (whatever name reaches it) as its
/// resource `resource` ("rounds"); false for a descriptor that is not there or is none.
bool DescriptorNames(const std::filesystem::path &descriptor, std::string_view resource,
    const std::filesystem::path &file);

/// The same checks as a claim, at once and without holding anything: for the outputs of a
/// sweep's runs, checked before the first run starts.
void CheckClaim(const std::filesystem::path &file, const OutputRole &role);

} // namespace korvane::sweep
