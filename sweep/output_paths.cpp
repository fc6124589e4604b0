#include "sweep/output_paths.hpp"

#include "sweep/descriptor.hpp"
#include "sweep/output_file.hpp"
#include "sweep/system.hpp"
#include "sweep/write_failed.hpp"

#include <algorithm>
#include <cerrno>
#include <compare>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace korvane::sweep {

using namespace korvane::play;

std::string ExpandPattern(const std::string &pattern, const RunSpec &run)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.compare(i, 5, "{run}") == 0) {
            out += std::to_string(run.number);
            i += 5;
        } else if (pattern.compare(i, 6, "{seed}") == 0) {
            out += std::to_string(run.seed);
            i += 6;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

std::string ExpandRound(const std::string &path, std::int32_t frame)
{
    std::string number = std::to_string(frame);
    if (number.size() < 4)
        number.insert(0, 4 - number.size(), '0');
    std::string out = path;
    for (auto at = out.find("{round}"); at != std::string::npos;
         at = out.find("{round}", at + number.size()))
        out.replace(at, 7, number);
    return out;
}

std::vector<std::string> PathsFor(const std::vector<std::string> &patterns, const RunSpec &run)
{
    std::vector<std::string> paths;
    for (const std::string &pattern : patterns)
        paths.push_back(ExpandPattern(pattern, run));
    return paths;
}

std::optional<std::string> Unwritable(const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return path + " is a directory";
    OutputTarget target;
    try {
        target = TargetOf(path);
    } catch (const WriteFailed &e) {
        return e.what();
    }
    if (target.inPlace)
        return std::nullopt;
    fs::path folder = target.file.parent_path();
    if (folder.empty())
        folder = ".";
    if (!fs::is_directory(folder, ec))
        return "no folder " + folder.string() + " for " + path;
    if (!CanWriteIn(folder)) {
        const int error =
            errno; // the system's reason: "Permission denied", "Read-only file system"
        return "cannot write in " + folder.string() + " for " + path + ": " + std::strerror(error);
    }
    return std::nullopt;
}

std::vector<PlanFile> PlanFiles(const SweepRequest &request)
{
    // Any other file the sweep reads or writes beside these is one entry more.
    std::vector<PlanFile> files;
    const std::string descriptor =
        request.summaryPath.empty() ? std::string() : DescriptorOf(request.summaryPath);
    for (const PlanFile &file : { PlanFile { "--summary", request.summaryPath },
             PlanFile { "--summary (its descriptor)", descriptor },
             PlanFile { "--rounds-table", request.roundsTablePath },
             PlanFile { "--design", request.designPath },
             PlanFile { "--start", request.choices.start.name } })
        if (!file.path.empty())
            files.push_back(file);
    return files;
}

bool IsFrameOf(const std::string &pattern, const std::string &path)
{
    // The pattern's parts between its {round}s must match literally, and each {round} a frame
    // number: four digits or more, the same in every place.
    constexpr std::string_view round = "{round}";
    std::optional<std::string> number;
    std::size_t at = 0;
    std::size_t from = 0;
    while (true) {
        const auto next = pattern.find(round, from);
        const std::string part = pattern.substr(from, next - from);
        if (path.compare(at, part.size(), part) != 0)
            return false;
        at += part.size();
        if (next == std::string::npos)
            return at == path.size();
        std::size_t digits = at;
        while (digits < path.size() && path[digits] >= '0' && path[digits] <= '9')
            ++digits;
        const std::string here = path.substr(at, digits - at);
        if (here.size() < 4 || (here.size() > 4 && here[0] == '0') || (number && *number != here))
            return false;
        number = here;
        at = digits;
        from = next + round.size();
    }
}

namespace {

    namespace fs = std::filesystem;

    /// A path made absolute and plain, the links of the part that exists followed.
    std::string Normal(const fs::path &path)
    {
        std::error_code ec;
        const fs::path normal = fs::weakly_canonical(fs::absolute(path, ec), ec);
        return ec ? fs::absolute(path, ec).lexically_normal().string() : normal.string();
    }

    /// Where a name is in the folders: the folder's identity and the name in it, or, in a folder
    /// that does not exist, the whole path made plain.
    struct Place
    {
        bool known = false; ///< the folder exists
        FileId folder;
        std::string name;
        auto operator<=>(const Place &) const = default;
    };

    /// What a name leads to, the same for every name of one file: an existing file's identity;
    /// for a new file, a frames pattern or a character device, its place (a device by its name:
    /// written in place, it is one terminal or sink for many names and nothing is replaced).
    struct FileKey
    {
        enum class Kind { File, New, Frames, Device } kind = Kind::File;
        FileId id;
        Place place;
        auto operator<=>(const FileKey &) const = default;
    };

    /// Finds keys and places, each folder looked up once.
    class Locator
    {
    public:
        Place PlaceOf(const fs::path &path)
        {
            fs::path folder = path.parent_path();
            if (folder.empty())
                folder = ".";
            const auto [at, fresh] = folders_.try_emplace(folder);
            if (fresh)
                at->second = IdentityOf(folder);
            const fs::path name = path.filename();
            if (!at->second || name.empty() || name == "." || name == "..")
                return { false, {}, Normal(path) };
            return { true, *at->second, name.string() };
        }

        /// The key of the file that the path names, and the place that it is written at.
        std::pair<FileKey, Place> Locate(const std::string &path)
        {
            std::error_code ec;
            if (fs::is_character_file(path, ec)) {
                // By the name given, its links not followed: /dev/stdout and /dev/stderr may
                // be one terminal.
                const Place place { false, {}, fs::absolute(path, ec).lexically_normal().string() };
                return { { FileKey::Kind::Device, {}, place }, place };
            }
            const Place place = PlaceOf(EndOfLinks(path));
            if (const auto id = IdentityOf(path))
                return { { FileKey::Kind::File, *id, {} }, place };
            return { { FileKey::Kind::New, {}, place }, place };
        }

    private:
        std::map<fs::path, std::optional<FileId>> folders_;
    };

    /// A file that the sweep names: an output of a run, or one of the plan's files; its path is
    /// made again when it is needed, so that a sweep of many runs keeps little for each.
    struct Entry
    {
        std::size_t run; ///< the place of the run in the runs; `PlanRun` for a file of the plan
        std::size_t output; ///< of the outputs, or of the plan's files
    };

    constexpr std::size_t PlanRun = SIZE_MAX;

    constexpr std::string_view Round = "{round}";

} // namespace

void CheckOutputs(const std::vector<OutputPattern> &outputs, const std::vector<RunSpec> &runs,
    const std::vector<PlanFile> &files)
{
    // Every file named, whatever the name, is keyed by what it leads to: one look-up for each name
    // and one for each folder, so that a sweep of many runs is checked as fast as it is expanded.
    const bool severalRuns = runs.size() > 1;
    bool anyFrames = false;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        anyFrames = anyFrames || (outputs[i].frames && !outputs[i].pattern.empty());
    std::map<FileKey, Entry> owners; // the first entry that names each file
    // Where each file that is not a frame is, by its name and by its name reversed (for the
    // frames' suffixes); kept only for the frames.
    std::map<Place, Entry> places;
    std::map<Place, Entry> reversed;
    struct Frames
    {
        Entry entry;
        Place place; ///< the pattern's own, with its {round}s
        bool inFolder; ///< a {round} is in the folders
    };
    std::vector<Frames> frames;
    Locator locator;

    const auto option = [&](const Entry &entry) {
        return std::string(
            entry.run == PlanRun ? files[entry.output].option : outputs[entry.output].option);
    };
    const auto pathOf = [&](const Entry &entry) {
        return entry.run == PlanRun ? files[entry.output].path
                                    : ExpandPattern(outputs[entry.output].pattern, runs[entry.run]);
    };
    const auto ofRun = [&](const Entry &entry) {
        return severalRuns && entry.run != PlanRun
            ? " of run " + std::to_string(runs[entry.run].number)
            : std::string();
    };
    const auto describe = [&](const Entry &entry) {
        return option(entry) + " file \"" + pathOf(entry) + "\"" + ofRun(entry);
    };
    const auto add = [&](const Entry &entry, const FileKey &key) {
        const auto [owner, fresh] = owners.emplace(key, entry);
        if (fresh)
            return;
        const Entry &first = owner->second;
        if (option(first) == option(entry) && pathOf(first) == pathOf(entry))
            throw BadInput(option(entry) + ": \"" + pathOf(entry)
                + "\" would be written by two runs: put {run} or {seed} in the pattern");
        throw BadInput(option(entry) + ": \"" + pathOf(entry) + "\"" + ofRun(entry)
            + " is also the " + describe(first));
    };
    const auto addPlaced = [&](const Entry &entry) {
        const auto [key, place] = locator.Locate(pathOf(entry));
        add(entry, key);
        if (!anyFrames)
            return;
        places.emplace(place, entry);
        Place back = place;
        std::reverse(back.name.begin(), back.name.end());
        reversed.emplace(back, entry);
    };

    for (std::size_t k = 0; k < files.size(); ++k)
        addPlaced({ PlanRun, k });
    for (std::size_t r = 0; r < runs.size(); ++r) {
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (outputs[i].pattern.empty())
                continue;
            const Entry entry { r, i };
            if (!outputs[i].frames) {
                addPlaced(entry);
                continue;
            }
            const fs::path pattern = pathOf(entry);
            const bool inFolder = pattern.parent_path().string().find(Round) != std::string::npos;
            const Place place =
                inFolder ? Place { false, {}, Normal(pattern) } : locator.PlaceOf(pattern);
            add(entry, { FileKey::Kind::Frames, {}, place });
            frames.push_back({ entry, place, inFolder });
        }
    }

    // A file per frame must not be another file: one of the same folder whose name has the
    // pattern's part before its first {round} (or after its last, if that is longer).
    for (const Frames &f : frames) {
        const Entry &entry = f.entry;
        const auto refuse = [&](const Entry &other) {
            throw BadInput(option(entry) + ": \"" + pathOf(entry) + "\"" + ofRun(entry)
                + " would write over the " + describe(other));
        };
        if (f.inFolder) {
            // Rare: against the run's other outputs and the plan's files, by their whole paths.
            std::vector<Entry> others;
            for (std::size_t k = 0; k < files.size(); ++k)
                others.push_back({ PlanRun, k });
            for (std::size_t i = 0; i < outputs.size(); ++i)
                if (!outputs[i].frames && !outputs[i].pattern.empty())
                    others.push_back({ entry.run, i });
            for (const Entry &other : others)
                if (IsFrameOf(f.place.name, Normal(EndOfLinks(pathOf(other)))))
                    refuse(other);
            continue;
        }
        const std::string &name = f.place.name;
        const std::string prefix = name.substr(0, name.find(Round));
        std::string suffix = name.substr(name.rfind(Round) + Round.size());
        std::reverse(suffix.begin(), suffix.end());
        const bool byPrefix = prefix.size() >= suffix.size();
        const auto &index = byPrefix ? places : reversed;
        const std::string &start = byPrefix ? prefix : suffix;
        for (auto at = index.lower_bound({ f.place.known, f.place.folder, start });
             at != index.end() && at->first.known == f.place.known
             && at->first.folder == f.place.folder && at->first.name.starts_with(start);
             ++at) {
            std::string other = at->first.name;
            if (!byPrefix)
                std::reverse(other.begin(), other.end());
            if (IsFrameOf(name, other))
                refuse(at->second);
        }
    }

    // Every output claims the file it would replace (the first frame for the frames, which
    // claim each of theirs as it is written): none that holds recorded runs or that another
    // command holds.
    for (std::size_t r = 0; r < runs.size(); ++r)
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (outputs[i].pattern.empty())
                continue;
            const std::string path = ExpandRound(pathOf({ r, i }), 0);
            if (const auto problem = Unwritable(path))
                throw std::runtime_error(outputs[i].option + ": " + *problem);
            if (const OutputTarget target = TargetOf(path); !target.inPlace)
                CheckClaim(target.file, { outputs[i].option, path });
        }
}

} // namespace korvane::sweep
