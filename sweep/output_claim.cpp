#include "sweep/output_claim.hpp"

#include "play/run_tables.hpp"
#include "sweep/descriptor.hpp"
#include "sweep/output_file.hpp"
#include "sweep/system.hpp"
#include "sweep/write_failed.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

namespace korvane::sweep {
namespace {

    namespace fs = std::filesystem;

    /// Enough of a file for the header line of any summary or rounds table.
    constexpr std::size_t HeaderBytes = std::size_t { 1 } << 16;

    /// The first line, as an editor may have saved it too: a byte order mark and a CR before the
    /// line break do not hide what a file holds.
    std::string_view HeaderLine(std::string_view text)
    {
        if (text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        text = text.substr(0, text.find('\n'));
        if (text.ends_with('\r'))
            text.remove_suffix(1);
        return text;
    }

    bool StartsAsJson(std::string_view text)
    {
        const auto at = text.find_first_not_of(" \t\r\n");
        return at != std::string_view::npos && text[at] == '{';
    }

    /// Whether two paths lead to one file: by identity where both are there, else by their
    /// plain absolute forms.
    bool SameFile(const fs::path &a, const fs::path &b)
    {
        const auto idA = IdentityOf(a);
        const auto idB = IdentityOf(b);
        if (idA && idB)
            return *idA == *idB;
        if (idA || idB)
            return false;
        std::error_code ec;
        const fs::path plainA = fs::weakly_canonical(fs::absolute(a, ec), ec);
        const fs::path plainB = fs::weakly_canonical(fs::absolute(b, ec), ec);
        return plainA.lexically_normal() == plainB.lexically_normal();
    }

    /// Where a descriptor's resource is: its path taken from the descriptor's folder.
    fs::path ResourceFile(const fs::path &descriptor, const DescribedResource &resource)
    {
        const fs::path path(resource.path);
        if (path.is_absolute())
            return path;
        const fs::path folder = descriptor.parent_path();
        return folder.empty() ? path : folder / path;
    }

} // namespace

Records RecordsIn(std::string_view start)
{
    const std::string_view line = HeaderLine(start);
    if (play::SummaryTable(WorldColumns(true), true).ForHeader(line))
        return Records::Summary;
    if (play::RoundsTable(WorldColumns(true)).ForHeader(line))
        return Records::RoundsTable;
    if (StartsAsJson(start) && DescribedResources(start))
        return Records::Descriptor;
    return Records::None;
}

std::string_view RecordsName(Records records)
{
    switch (records) {
    case Records::Summary:
        return "a sweep's summary of recorded runs";
    case Records::RoundsTable:
        return "a sweep's rounds table of recorded runs";
    case Records::Descriptor:
        return "a descriptor of recorded runs";
    case Records::None:
        break;
    }
    return "nothing recorded";
}

OutputClaim::OutputClaim(fs::path file, OutputRole role)
    : file_(std::move(file))
    , role_(std::move(role))
{
    Claim();
}

OutputClaim::~OutputClaim() = default;

bool OutputClaim::Claim()
{
    const std::string named = role_.option + ": " + role_.name;
    std::unique_ptr<SharedLock> held;
    std::string start;
    try {
        held = SharedLock::Open(file_.string());
        if (held) {
            start = held->ReadStart(HeaderBytes);
            // A descriptor is told apart from any other JSON by its whole text.
            if (StartsAsJson(start) && start.size() == HeaderBytes)
                start += held->ReadStart(LongestDescriptor + 1 - start.size());
        }
    } catch (const LockHeld &) {
        throw LockHeld(named + " is being written by another command (it holds the file's lock)");
    } catch (const std::runtime_error &e) {
        // NotRegular too: what took the place of the file since it was looked at.
        throw WriteFailed(named + ": " + e.what() + ", to tell whether it holds recorded runs");
    }
    if (!held) {
        held_.reset();
        return false;
    }
    const Records records = RecordsIn(start);
    const std::string holds = named + " holds " + std::string(RecordsName(records));
    if (role_.descriptor()) {
        if (records == Records::None)
            throw BadInput(named
                + " is there beside it and is not a descriptor of korvane-batch: move it away "
                  "to write one");
        if (records != Records::Descriptor)
            throw HoldsRecords(holds + ", which no output replaces: move it away");
        const auto resources = *DescribedResources(start);
        bool ours = false;
        for (const DescribedResource &resource : resources)
            ours = ours
                || (resource.name == role_.resource
                    && SameFile(ResourceFile(file_, resource), role_.describes));
        if (!ours) {
            const std::string other = resources.empty()
                ? std::string("no file")
                : resources.front().name + " " + ResourceFile(file_, resources.front()).string();
            throw HoldsRecords(named + " is the descriptor of the " + other + ", not of the "
                + role_.resource + " " + role_.describes
                + ": a descriptor is never rewritten for another file; move it away or name "
                  "the file otherwise");
        }
    } else if (records != Records::None) {
        throw HoldsRecords(holds + ", which no output replaces: give the output another name");
    }
    held_ = std::move(held);
    return true;
}

void OutputClaim::RenameOnto(const fs::path &partial)
{
    const auto fail = [&](int error) { throw WriteFailure(role_.name, error); };
    if (!held_) {
        if (RenameIfFree(partial, file_))
            return;
        if (errno != EEXIST)
            fail(errno);
        // A file came there since the claim: it is claimed as the first would have been.
        Claim();
    }
#ifdef _WIN32
    // Windows replaces no file that is open.
    held_.reset();
#endif
    if (!RenameReplacing(partial, file_))
        fail(errno);
    held_.reset();
}

void CheckClaim(const fs::path &file, const OutputRole &role) { OutputClaim claim(file, role); }

bool DescriptorNames(const fs::path &descriptor, std::string_view resource, const fs::path &file)
{
    std::unique_ptr<SharedLock> held;
    std::string text;
    try {
        held = SharedLock::Open(EndOfLinks(descriptor).string());
        if (held)
            text = held->ReadStart(LongestDescriptor + 1);
    } catch (const std::runtime_error &) {
        return false;
    }
    const auto resources = DescribedResources(text);
    if (!resources)
        return false;
    for (const DescribedResource &named : *resources)
        if (named.name == resource && SameFile(ResourceFile(descriptor, named), file))
            return true;
    return false;
}

} // namespace korvane::sweep
