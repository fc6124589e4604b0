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

std::string ExpandPattern(const std::string &pattern, const NumberedRun &run)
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

std::vector<std::string> PathsFor(const std::vector<std::string> &patterns, const NumberedRun &run)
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

    /// The files that a sweep names, each keyed by what it leads to (one look-up for each name and
    /// one for each folder, so that a sweep of many runs is checked as fast as it is expanded),
    /// and the checks that none is another.
    class NamedFiles
    {
    public:
        NamedFiles(const std::vector<OutputPattern> &outputs, const std::vector<NumberedRun> &runs,
            const std::vector<PlanFile> &files)
            : outputs_(outputs)
            , runs_(runs)
            , files_(files)
            , severalRuns_(runs.size() > 1)
        {
            for (const OutputPattern &output : outputs)
                anyFrames_ = anyFrames_ || (output.frames && !output.pattern.empty());
        }

        /// Keys every file named, the plan's first, then each run's outputs in turn; throws
        /// `BadInput` at the first that another named already.
        void AddAll()
        {
            for (std::size_t k = 0; k < files_.size(); ++k)
                AddPlaced({ PlanRun, k });
            for (std::size_t r = 0; r < runs_.size(); ++r) {
                for (std::size_t i = 0; i < outputs_.size(); ++i) {
                    if (outputs_[i].pattern.empty())
                        continue;
                    const Entry entry { r, i };
                    if (!outputs_[i].frames) {
                        AddPlaced(entry);
                        continue;
                    }
                    const fs::path pattern = PathOf(entry);
                    const bool inFolder =
                        pattern.parent_path().string().find(Round) != std::string::npos;
                    const Place place =
                        inFolder ? Place { false, {}, Normal(pattern) } : locator_.PlaceOf(pattern);
                    Add(entry, { FileKey::Kind::Frames, {}, place });
                    frames_.push_back({ entry, place, inFolder });
                }
            }
        }

        /// A file per frame must not be another file: one of the same folder whose name has the
        /// pattern's part before its first {round} (or after its last, if that is longer).
        /// Throws `BadInput` for the first that is.
        void CheckFrames() const
        {
            for (const Frames &f : frames_) {
                if (f.inFolder)
                    CheckFramesInFolders(f);
                else
                    CheckFramesInFolder(f);
            }
        }

    private:
        struct Frames
        {
            Entry entry;
            Place place; ///< the pattern's own, with its {round}s
            bool inFolder; ///< a {round} is in the folders
        };

        std::string Option(const Entry &entry) const
        {
            return std::string(
                entry.run == PlanRun ? files_[entry.output].option : outputs_[entry.output].option);
        }

        std::string PathOf(const Entry &entry) const
        {
            return entry.run == PlanRun
                ? files_[entry.output].path
                : ExpandPattern(outputs_[entry.output].pattern, runs_[entry.run]);
        }

        std::string OfRun(const Entry &entry) const
        {
            return severalRuns_ && entry.run != PlanRun
                ? " of run " + std::to_string(runs_[entry.run].number)
                : std::string();
        }

        std::string Describe(const Entry &entry) const
        {
            return Option(entry) + " file \"" + PathOf(entry) + "\"" + OfRun(entry);
        }

        void Add(const Entry &entry, const FileKey &key)
        {
            const auto [owner, fresh] = owners_.emplace(key, entry);
            if (fresh)
                return;
            const Entry &first = owner->second;
            if (Option(first) == Option(entry) && PathOf(first) == PathOf(entry))
                throw BadInput(Option(entry) + ": \"" + PathOf(entry)
                    + "\" would be written by two runs: put {run} or {seed} in the pattern");
            throw BadInput(Option(entry) + ": \"" + PathOf(entry) + "\"" + OfRun(entry)
                + " is also the " + Describe(first));
        }

        void AddPlaced(const Entry &entry)
        {
            const auto [key, place] = locator_.Locate(PathOf(entry));
            Add(entry, key);
            if (!anyFrames_)
                return;
            places_.emplace(place, entry);
            Place back = place;
            std::reverse(back.name.begin(), back.name.end());
            reversed_.emplace(back, entry);
        }

        [[noreturn]] void Refuse(const Entry &frames, const Entry &other) const
        {
            throw BadInput(Option(frames) + ": \"" + PathOf(frames) + "\"" + OfRun(frames)
                + " would write over the " + Describe(other));
        }

        /// Rare: a {round} in the folders, against the run's other outputs and the plan's files,
        /// by their whole paths.
        void CheckFramesInFolders(const Frames &f) const
        {
            std::vector<Entry> others;
            for (std::size_t k = 0; k < files_.size(); ++k)
                others.push_back({ PlanRun, k });
            for (std::size_t i = 0; i < outputs_.size(); ++i)
                if (!outputs_[i].frames && !outputs_[i].pattern.empty())
                    others.push_back({ f.entry.run, i });
            for (const Entry &other : others)
                if (IsFrameOf(f.place.name, Normal(EndOfLinks(PathOf(other)))))
                    Refuse(f.entry, other);
        }

        /// Against the files of the frames' folder whose names begin (or end) as the pattern's.
        void CheckFramesInFolder(const Frames &f) const
        {
            const std::string &name = f.place.name;
            const std::string prefix = name.substr(0, name.find(Round));
            std::string suffix = name.substr(name.rfind(Round) + Round.size());
            std::reverse(suffix.begin(), suffix.end());
            const bool byPrefix = prefix.size() >= suffix.size();
            const auto &index = byPrefix ? places_ : reversed_;
            const std::string &start = byPrefix ? prefix : suffix;
            for (auto at = index.lower_bound({ f.place.known, f.place.folder, start });
                 at != index.end() && at->first.known == f.place.known
                 && at->first.folder == f.place.folder && at->first.name.starts_with(start);
                 ++at) {
                std::string other = at->first.name;
                if (!byPrefix)
                    std::reverse(other.begin(), other.end());
                if (IsFrameOf(name, other))
                    Refuse(f.entry, at->second);
            }
        }

        const std::vector<OutputPattern> &outputs_;
        const std::vector<NumberedRun> &runs_;
        const std::vector<PlanFile> &files_;
        bool severalRuns_;
        bool anyFrames_ = false;
        std::map<FileKey, Entry> owners_; ///< the first entry that names each file
        /// Where each file that is not a frame is, by its name and by its name reversed (for the
        /// frames' suffixes); kept only for the frames.
        std::map<Place, Entry> places_;
        std::map<Place, Entry> reversed_;
        std::vector<Frames> frames_;
        Locator locator_;
    };

    /// Every output claims the file it would replace (the first frame for the frames, which
    /// claim each of theirs as it is written): none that holds recorded runs or that another
    /// command holds; and it must be writable.
    void CheckClaims(
        const std::vector<OutputPattern> &outputs, const std::vector<NumberedRun> &runs)
    {
        for (const NumberedRun &run : runs)
            for (const OutputPattern &output : outputs) {
                if (output.pattern.empty())
                    continue;
                const std::string path = ExpandRound(ExpandPattern(output.pattern, run), 0);
                if (const auto problem = Unwritable(path))
                    throw std::runtime_error(output.option + ": " + *problem);
                if (const OutputTarget target = TargetOf(path); !target.inPlace)
                    CheckClaim(target.file, { output.option, path });
            }
    }

} // namespace

void CheckOutputs(const std::vector<OutputPattern> &outputs, const std::vector<NumberedRun> &runs,
    const std::vector<PlanFile> &files)
{
    NamedFiles named(outputs, runs, files);
    named.AddAll();
    named.CheckFrames();
    CheckClaims(outputs, runs);
}

} // namespace korvane::sweep
