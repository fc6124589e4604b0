#include "batch/sweep_plan.hpp"

#include "batch/system.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace korvane::batch {

bool IsSweep(const BatchOptions &options)
{
    return RunCount(options.sweep) > 1 || !options.summaryPath.empty()
        || options.sweep.shardCount > 1 || !options.sweep.points.empty();
}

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

OutputPaths PathsFor(const OutputPaths &patterns, const RunSpec &run)
{
    OutputPaths paths;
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
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec))
        return std::nullopt; // a device or a pipe: written in place
    fs::path folder = fs::path(path).parent_path();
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

void CheckOutputs(const OutputPaths &patterns, const std::vector<RunSpec> &runs)
{
    // Every output of every run must have a file of its own.
    struct Owner
    {
        std::int64_t run;
        std::size_t output;
    };
    const auto outputs = RunOutputs();
    std::map<std::string, Owner> owners;
    for (const RunSpec &run : runs) {
        const OutputPaths paths = PathsFor(patterns, run);
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (paths[i].empty())
                continue;
            const auto [owner, fresh] = owners.emplace(paths[i], Owner { run.number, i });
            if (fresh)
                continue;
            const std::string option(outputs[i].option);
            if (owner->second.run == run.number)
                throw BadInput(option + ": \"" + paths[i] + "\" is also the "
                    + std::string(outputs[owner->second.output].option) + " file");
            throw BadInput(option + ": \"" + paths[i]
                + "\" would be written by two runs: put {run} or {seed} in the pattern");
        }
    }
    // A file per frame must not be another output of the run.
    for (const RunSpec &run : runs) {
        const OutputPaths paths = PathsFor(patterns, run);
        for (std::size_t f = 0; f < outputs.size(); ++f) {
            if (!outputs[f].needsRound || paths[f].empty())
                continue;
            for (std::size_t i = 0; i < outputs.size(); ++i)
                if (i != f && !paths[i].empty() && IsFrameOf(paths[f], paths[i]))
                    throw BadInput(std::string(outputs[f].option) + ": \"" + paths[f]
                        + "\" would write over the " + std::string(outputs[i].option) + " file "
                        + paths[i]);
        }
    }
    for (const RunSpec &run : runs) {
        const OutputPaths paths = PathsFor(patterns, run);
        for (std::size_t i = 0; i < outputs.size(); ++i)
            if (!paths[i].empty())
                if (const auto problem = Unwritable(ExpandRound(paths[i], 0)))
                    throw std::runtime_error(std::string(outputs[i].option) + ": " + *problem);
    }
}

} // namespace korvane::batch
