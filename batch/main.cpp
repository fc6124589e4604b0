// korvane-batch: the model without a window. A single run prints its log to stdout, exactly as
// the window's log box receives it, and writes the outputs asked for. A sweep (several runs, a
// summary or a shard) plays every run in its own world with its own random source, on a pool of
// threads, and writes one summary row per run in run order as soon as every earlier run is done,
// so that a sweep killed at any moment leaves whole rows only and can be resumed.

#include "batch/batch_options.hpp"
#include "batch/output_file.hpp"
#include "batch/run_record.hpp"
#include "batch/sweep.hpp"
#include "model/run_controller.hpp"

#ifdef KORVANE_HAVE_PNG
#include "draw/picture_display.hpp"

#include <QGuiApplication>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

using namespace korvane;
using namespace korvane::batch;
namespace fs = std::filesystem;

/// Prints the log (for a single run) and hands the chart drawings to an optional picture.
class BatchDisplay : public NullDisplay
{
public:
    BatchDisplay(RunDisplay *chart, bool printLog)
        : chart_(chart)
        , printLog_(printLog)
    {
    }
    void AppendLog(std::string_view line) override
    {
        if (!printLog_)
            return;
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    void DrawChartFrame() override
    {
        if (chart_)
            chart_->DrawChartFrame();
    }
    void DrawRound(std::int32_t iRound) override
    {
        if (chart_)
            chart_->DrawRound(iRound);
    }

private:
    RunDisplay *chart_;
    bool printLog_;
};

struct OutputPaths
{
    std::string csv, grid, mapPng, chartPng;

    std::vector<std::pair<const char *, const std::string *>> All() const
    {
        return { { "--csv", &csv }, { "--grid", &grid }, { "--map-png", &mapPng },
            { "--chart-png", &chartPng } };
    }
};

OutputPaths PathsFor(const BatchOptions &options, const RunSpec &run)
{
    return { ExpandPattern(options.csvPath, run), ExpandPattern(options.gridPath, run),
        ExpandPattern(options.mapPngPath, run), ExpandPattern(options.chartPngPath, run) };
}

bool WantsPictures(const OutputPaths &paths)
{
    return !paths.mapPng.empty() || !paths.chartPng.empty();
}

void OpenIfAsked(std::optional<OutputFile> &file, const std::string &path)
{
    if (!path.empty())
        file.emplace(path);
}

/// Plays one run and writes its outputs; throws std::runtime_error if an output fails.
RunResult PlayOne(const RunSpec &run, const BatchOptions &options, const OutputPaths &paths,
    bool printLog, std::atomic<std::int32_t> *roundNow)
{
    RunResult result;
    result.run = run;
    std::optional<OutputFile> csv, grid, mapPng, chartPng;
    OpenIfAsked(csv, paths.csv);
    OpenIfAsked(grid, paths.grid);
    OpenIfAsked(mapPng, paths.mapPng);
    OpenIfAsked(chartPng, paths.chartPng);

    auto world = std::make_unique<World>();
    RandomSource random;
    random.fixedSeed = run.seed;
    RunSetup setup;
    setup.evaluation = options.evaluation;
    setup.roundFinished = [&result, roundNow](const RoundState &state, const World &w) {
        result.record.Add(state, w);
        if (roundNow)
            roundNow->store(state.RoundNo, std::memory_order_relaxed);
    };
#ifdef KORVANE_HAVE_PNG
    std::unique_ptr<draw::PictureDisplay> pictures;
    if (WantsPictures(paths))
        pictures = std::make_unique<draw::PictureDisplay>(*world);
    BatchDisplay display(pictures.get(), printLog);
#else
    BatchDisplay display(nullptr, printLog);
#endif
    StartRun(*world, random, ToRunOptions(run.selection), display, setup);
    if (printLog)
        std::fflush(stdout);

    if (csv) {
        WriteRoundTable(csv->stream(), result.record);
        csv->Commit();
    }
    if (grid) {
        WriteGrid(grid->stream(), *world);
        grid->Commit();
    }
#ifdef KORVANE_HAVE_PNG
    if (mapPng) {
        pictures->ClearMap();
        pictures->DrawAllCells();
        draw::WritePng(pictures->map(), mapPng->stream());
        mapPng->Commit();
    }
    if (chartPng) {
        draw::WritePng(pictures->chart(), chartPng->stream());
        chartPng->Commit();
    }
#endif
    result.totals = world->KindTotals;
    result.gridHash = GridHash(*world);
    result.ok = true;
    return result;
}

int Refuse(const std::string &message, int code = 2)
{
    std::cerr << "korvane-batch: " << message << '\n';
    return code;
}

/// Checks that a file could be created where the path points, without creating it.
std::optional<std::string> Unwritable(const std::string &path)
{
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
    if (::access(folder.c_str(), W_OK) != 0)
        return "cannot write in " + folder.string() + " for " + path;
    return std::nullopt;
}

/// The first of the outputs that cannot be written, as "--option: why".
std::optional<std::string> FirstUnwritable(const OutputPaths &paths)
{
    for (const auto &[option, path] : paths.All())
        if (!path->empty())
            if (const auto problem = Unwritable(*path))
                return std::string(option) + ": " + *problem;
    return std::nullopt;
}

std::string Clock(double seconds)
{
    const auto s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

int Sweep(const BatchOptions &options, std::vector<RunSpec> runs)
{
    // Per-run files: every run must have files of its own.
    std::map<std::string, std::string> owner;
    for (const RunSpec &run : runs) {
        const OutputPaths paths = PathsFor(options, run);
        for (const auto &[option, path] : paths.All()) {
            if (path->empty())
                continue;
            const auto [at, fresh] = owner.emplace(*path, option);
            if (!fresh)
                return Refuse(std::string(option) + ": \"" + *path
                    + "\" would be written by two runs: put {run} or {seed} in the pattern");
        }
    }

    // Every output must be writable before anything is written.
    for (const RunSpec &run : runs)
        if (const auto problem = FirstUnwritable(PathsFor(options, run)))
            return Refuse(*problem, 1);

    // The summary: resumed if it exists, else started with its header.
    std::FILE *summary = stdout;
    std::set<std::string> recorded;
    if (!options.summaryPath.empty()) {
        std::error_code ec;
        if (fs::exists(options.summaryPath, ec) && fs::is_regular_file(options.summaryPath, ec)) {
            std::ifstream in(options.summaryPath, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            std::size_t complete = 0;
            try {
                for (auto &key : RecordedRuns(text.str(), complete))
                    recorded.insert(std::move(key));
            } catch (const std::runtime_error &e) {
                return Refuse("--summary: " + options.summaryPath + " " + e.what(), 1);
            }
            if (complete < text.str().size())
                fs::resize_file(options.summaryPath, complete, ec);
            if (ec)
                return Refuse(
                    "--summary: cannot repair " + options.summaryPath + ": " + ec.message(), 1);
        } else if (const auto problem = Unwritable(options.summaryPath)) {
            return Refuse("--summary: " + *problem, 1);
        }
        const bool fresh = recorded.empty()
            && (!fs::exists(options.summaryPath, ec)
                || fs::file_size(options.summaryPath, ec) == 0);
        summary = std::fopen(options.summaryPath.c_str(), "ab");
        if (!summary)
            return Refuse("--summary: cannot write " + options.summaryPath, 1);
        if (fresh) {
            std::fputs((SummaryHeader() + "\n").c_str(), summary);
            std::fflush(summary);
        }
    } else {
        std::fputs((SummaryHeader() + "\n").c_str(), summary);
        std::fflush(summary);
    }
    std::erase_if(runs,
        [&](const RunSpec &run) { return recorded.contains(RunKey(run.selection, run.seed)); });

    const std::size_t jobs = std::max<std::size_t>(1,
        std::min<std::size_t>(runs.size(),
            options.jobs > 0 ? static_cast<std::size_t>(options.jobs)
                             : std::max(1u, std::thread::hardware_concurrency())));
    std::vector<std::optional<RunResult>> results(runs.size());
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<std::size_t> next { 0 };
    std::atomic<std::int32_t> roundNow { 0 };
    std::size_t finished = 0;

    auto worker = [&] {
        while (true) {
            const std::size_t i = next.fetch_add(1);
            if (i >= runs.size())
                return;
            RunResult result;
            try {
                result = PlayOne(runs[i], options, PathsFor(options, runs[i]), false, &roundNow);
            } catch (const std::exception &e) {
                result = RunResult {};
                result.run = runs[i];
                result.error = e.what();
            }
            std::lock_guard lock(mutex);
            results[i] = std::move(result);
            ++finished;
            done.notify_one();
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t j = 0; j < jobs; ++j)
        pool.emplace_back(worker);

    const bool progress = !options.quiet && ::isatty(STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    std::size_t written = 0;
    int failed = 0;
    {
        std::unique_lock lock(mutex);
        while (written < runs.size()) {
            done.wait_for(lock, std::chrono::milliseconds(250));
            while (written < runs.size() && results[written]) {
                const RunResult &result = *results[written];
                failed += result.ok ? 0 : 1;
                if (!result.ok)
                    std::cerr << (progress ? "\r\033[K" : "") << "korvane-batch: run "
                              << result.run.number << " failed: " << result.error << '\n';
                const std::string row = SummaryRow(result) + "\n";
                std::fputs(row.c_str(), summary);
                std::fflush(summary);
                results[written].reset();
                ++written;
            }
            if (progress) {
                const double elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const std::size_t width = 30;
                const std::size_t filled = runs.empty() ? width : width * finished / runs.size();
                std::string bar =
                    "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
                std::string left = finished > 0 ? "~"
                        + Clock(elapsed / static_cast<double>(finished)
                            * static_cast<double>(runs.size() - finished))
                        + " left"
                                                : "";
                std::fprintf(stderr, "\r\033[K%s %zu/%zu runs  round %d  %s elapsed  %s",
                    bar.c_str(), finished, runs.size(), roundNow.load(), Clock(elapsed).c_str(),
                    left.c_str());
                std::fflush(stderr);
            }
        }
    }
    for (std::thread &t : pool)
        t.join();
    if (progress)
        std::fputs("\r\033[K", stderr);
    const bool summaryFailed = std::ferror(summary) != 0;
    if (summary != stdout)
        std::fclose(summary);
    if (summaryFailed)
        return Refuse("--summary: a row could not be written", 1);
    if (failed > 0)
        return Refuse(
            std::to_string(failed) + " of " + std::to_string(runs.size()) + " runs failed", 1);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const ParseResult parsed = ParseArguments(argc, argv);
    if (!parsed.options) {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message << '\n';
        return parsed.exitCode;
    }
    const BatchOptions &options = *parsed.options;

    std::uint32_t clockSeed = 0;
    if (options.seeds.empty()) {
        clockSeed = ClockSeed();
        std::cerr << "seed " << clockSeed << '\n';
    }
    std::uint64_t total = std::max<std::size_t>(options.seeds.size(), 1);
    for (const auto &choice : options.choices)
        total *= choice.size();
    const bool sweep = total > 1 || !options.summaryPath.empty() || options.shardCount > 1;
    std::vector<RunSpec> runs = ExpandRuns(options, clockSeed);

#ifdef KORVANE_HAVE_PNG
    // Text on the chart needs a Gui application; it never needs a display.
    std::unique_ptr<QGuiApplication> gui;
    if (!options.mapPngPath.empty() || !options.chartPngPath.empty()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        gui = std::make_unique<QGuiApplication>(argc, argv);
    }
#else
    if (!options.mapPngPath.empty() || !options.chartPngPath.empty())
        return Refuse("this build has no PNG output (built without Qt)");
#endif

    if (sweep)
        return Sweep(options, std::move(runs));

    const RunSpec &run = runs.front();
    const OutputPaths paths = PathsFor(options, run);
    if (const auto problem = FirstUnwritable(paths))
        return Refuse(*problem, 1);
    try {
        PlayOne(run, options, paths, true, nullptr);
    } catch (const std::runtime_error &e) {
        return Refuse(e.what(), 1);
    }
    return 0;
}
