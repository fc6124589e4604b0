// A resume, in process on files of its own: the input's bytes up to the first NUL byte are the
// summary's text and the rest, if there is a NUL, the rounds table's. Against a fixed sweep (the
// one the seed corpus was made with) the resume refuses the files (BadInput,
// std::runtime_error), changing nothing, or keeps a start of each file (or its header alone)
// and says which runs it holds.

#include "batch/batch_options.hpp"
#include "play/run_tables.hpp"
#include "sweep/output_paths.hpp"
#include "sweep/summary_file.hpp"
#include "tests/fuzz/require.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using korvane::fuzz::Require;

constexpr const char *Sweep[] = { "korvane-batch", "--seeds", "1..8", "--search", "3,9", "--rounds",
    "50", "--quiet", "--summary", "s.csv" };

/// The sweep's runs and a folder for its files, removed at the end.
struct Files
{
    Files()
    {
        // No picture outputs: the sweep asks for none.
        const auto parsed = korvane::batch::ParseArguments(
            static_cast<int>(std::size(Sweep)), Sweep, korvane::batch::OutputTable(nullptr));
        runs = korvane::play::ExpandRuns(parsed.options->sweep, 0);
        folder =
            fs::temp_directory_path() / ("korvane-resume-fuzzer-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        summary = (folder / "s.csv").string();
        table = (folder / "r.csv").string();
    }
    ~Files() { fs::remove_all(folder); }

    std::vector<korvane::play::NumberedRun> runs;
    fs::path folder;
    std::string summary;
    std::string table;
};

void Write(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The file now holds a start of what it held, or only its header.
void RequireCut(const std::string &before, const std::string &after, const std::string &header)
{
    Require(before.starts_with(after) || after == header + "\n",
        "a resume keeps a start of the file or its header", after);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Files files;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const auto nul = input.find('\0');
    const std::string summary = input.substr(0, nul);
    const std::string table = nul == std::string::npos ? std::string() : input.substr(nul + 1);
    const std::string tablePath = nul == std::string::npos ? std::string() : files.table;
    Write(files.summary, summary);
    Write(files.table, table);
    try {
        korvane::sweep::SummaryFile resumed(files.summary, files.runs, tablePath);
        for (const auto &run : files.runs)
            (void)resumed.Holds(run);
    } catch (const korvane::BadInput &) {
        Require(Read(files.summary) == summary && Read(files.table) == table,
            "a refused resume changes nothing");
        return 0;
    } catch (const std::runtime_error &) {
        Require(Read(files.summary) == summary && Read(files.table) == table,
            "a refused resume changes nothing");
        return 0;
    }
    RequireCut(summary, Read(files.summary), korvane::play::SummaryHeader());
    if (!tablePath.empty())
        RequireCut(table, Read(files.table), korvane::play::RoundsTableHeader());
    return 0;
}
