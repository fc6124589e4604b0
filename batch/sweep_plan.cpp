#include "batch/sweep_plan.hpp"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <unistd.h>

namespace korvane::batch {

std::vector<RunSpec> ExpandRuns(const BatchOptions &options, std::uint32_t defaultSeed)
{
    const std::vector<std::uint32_t> seeds =
        options.seeds.empty() ? std::vector<std::uint32_t> { defaultSeed } : options.seeds;
    std::vector<RunSpec> runs;
    std::int64_t number = 0;
    OptionSelection selection;
    // Odometer over the six lists, the last one turning fastest.
    std::array<std::size_t, OptionGroupCount> at {};
    while (true) {
        for (std::size_t g = 0; g < OptionGroupCount; ++g)
            selection.index[g] = options.choices[g][at[g]];
        for (const std::uint32_t seed : seeds) {
            ++number;
            if (number % options.shardCount == options.shardIndex)
                runs.push_back({ number, selection, seed });
        }
        std::size_t g = OptionGroupCount;
        while (g > 0) {
            --g;
            if (++at[g] < options.choices[g].size())
                break;
            at[g] = 0;
            if (g == 0)
                return runs;
        }
    }
}

bool IsSweep(const BatchOptions &options)
{
    return RunCount(options) > 1 || !options.summaryPath.empty() || options.shardCount > 1;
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

OutputPaths PathsFor(const OutputPaths &patterns, const RunSpec &run)
{
    OutputPaths paths;
    for (std::size_t i = 0; i < RunOutputCount; ++i)
        paths[i] = ExpandPattern(patterns[i], run);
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
    if (::access(folder.string().c_str(), W_OK) != 0)
        return "cannot write in " + folder.string() + " for " + path;
    return std::nullopt;
}

void CheckOutputs(const OutputPaths &patterns, const std::vector<RunSpec> &runs)
{
    // Every output of every run must have a file of its own.
    struct Owner
    {
        std::int64_t run;
        std::size_t output;
    };
    std::map<std::string, Owner> owners;
    for (const RunSpec &run : runs) {
        const OutputPaths paths = PathsFor(patterns, run);
        for (std::size_t i = 0; i < RunOutputCount; ++i) {
            if (paths[i].empty())
                continue;
            const auto [owner, fresh] = owners.emplace(paths[i], Owner { run.number, i });
            if (fresh)
                continue;
            const std::string option = RunOutputs[i].option;
            if (owner->second.run == run.number)
                throw BadInput(option + ": \"" + paths[i] + "\" is also the "
                    + RunOutputs[owner->second.output].option + " file");
            throw BadInput(option + ": \"" + paths[i]
                + "\" would be written by two runs: put {run} or {seed} in the pattern");
        }
    }
    for (const RunSpec &run : runs) {
        const OutputPaths paths = PathsFor(patterns, run);
        for (std::size_t i = 0; i < RunOutputCount; ++i)
            if (!paths[i].empty())
                if (const auto problem = Unwritable(paths[i]))
                    throw std::runtime_error(std::string(RunOutputs[i].option) + ": " + *problem);
    }
}

} // namespace korvane::batch
