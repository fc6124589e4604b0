#include "batch/batch_options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>

namespace korvane::batch {
namespace {

    /// One command-line option per option group; the values are the window's captions.
    struct GroupOption
    {
        OptionGroup group;
        const char *name;
        const char *help;
    };

    constexpr std::array<GroupOption, OptionGroupCount> GroupOptions { {
        { OptionGroup::Rounds, "--rounds", "round limit of each phase" },
        { OptionGroup::PlayMode, "--mode", "play mode" },
        { OptionGroup::SearchDist, "--search", "search distance of a move" },
        { OptionGroup::ImpactDist, "--impact", "shape of the impact of distance" },
        { OptionGroup::DistancePar, "--distance", "distance exponent" },
        { OptionGroup::Threshold, "--threshold", "switching threshold" },
    } };

    std::string Lower(std::string_view text)
    {
        std::string lower(text);
        std::transform(lower.begin(), lower.end(), lower.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return lower;
    }

    /// The captions as the command line spells them ("global" in lower case).
    std::string Accepted(OptionGroup group)
    {
        std::string text;
        for (const auto item : GroupInfo(group).items) {
            if (!text.empty())
                text += ", ";
            const bool quote = item.find(' ') != std::string_view::npos;
            text += quote ? "\"" + Lower(item) + "\"" : Lower(item);
        }
        return text;
    }

    std::vector<std::string> Split(const std::string &text)
    {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (true) {
            const auto comma = text.find(',', start);
            parts.push_back(text.substr(start, comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        return parts;
    }

    std::optional<std::uint32_t> ParseSeed(std::string_view text)
    {
        std::uint64_t value = 0;
        const auto *end = text.data() + text.size();
        const auto result = std::from_chars(text.data(), end, value);
        if (text.empty() || result.ec != std::errc {} || result.ptr != end || value > UINT32_MAX)
            return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }

} // namespace

std::optional<std::vector<std::uint32_t>> ParseSeeds(const std::string &text, std::string &error)
{
    std::vector<std::uint32_t> seeds;
    for (const std::string &part : Split(text)) {
        const auto dots = part.find("..");
        if (dots == std::string::npos) {
            const auto seed = ParseSeed(part);
            if (!seed) {
                error = "\"" + part + "\" is not a seed (a whole number 0..4294967295)";
                return std::nullopt;
            }
            seeds.push_back(*seed);
            continue;
        }
        const auto first = ParseSeed(std::string_view(part).substr(0, dots));
        const auto last = ParseSeed(std::string_view(part).substr(dots + 2));
        if (!first || !last || *first > *last) {
            error = "\"" + part
                + "\" is not a range FIRST..LAST of seeds 0..4294967295 with FIRST <= LAST";
            return std::nullopt;
        }
        if (seeds.size() + (std::uint64_t { *last } - *first + 1) > MaxRuns) {
            error = "\"" + part + "\" holds more than " + std::to_string(MaxRuns) + " seeds";
            return std::nullopt;
        }
        for (std::uint64_t s = *first; s <= *last; ++s)
            seeds.push_back(static_cast<std::uint32_t>(s));
    }
    return seeds;
}

ParseResult ParseArguments(int argc, const char *const *argv)
{
    CLI::App app { "Runs the Korvane multiple minority model without a window and prints the run "
                   "log, one line per log entry, as the window's log box shows it.",
        "korvane-batch" };
    app.footer(
        "Values are the window's captions; an option left out takes the window's initial choice.\n"
        "Every option takes a comma-separated list, and --seeds a list with ranges: the sweep is\n"
        "every combination. Runs are numbered from 1 with --rounds varying slowest, then --mode,\n"
        "--search, --impact, --distance, --threshold, and the seeds fastest, each list in the "
        "order\n"
        "given. A single run prints its log to stdout; a sweep prints its summary there unless\n"
        "--summary names a file. Per-run outputs of a sweep are patterns with {run} and {seed}.\n"
        "Exit codes: 0 all runs done, 1 an output failed or some runs failed, 2 bad input.\n\n"
        "Examples:\n"
        "  $ korvane-batch --seed 7\n"
        "  $ korvane-batch --mode move --search global --rounds 50 --seed 1 --csv rounds.csv\n"
        "  $ korvane-batch --mode change --threshold 0.1 --seed 3 --grid final.txt --map-png "
        "map.png\n"
        "  $ korvane-batch --seeds 1..100 --search 3,9 --rounds 50 --summary sweep.csv\n"
        "  $ korvane-batch --seeds 1..20 --threshold 0.1,2.0 --csv 'runs/{run}-{seed}.csv' "
        "--jobs 2\n"
        "  $ korvane-batch --seeds 1..1000 --shard 3/10 --summary part-3.csv --quiet");
    app.set_version_flag(
        "--version", "korvane-batch " KORVANE_VERSION, "print the version and exit");

    std::array<std::string, OptionGroupCount> values;
    for (std::size_t g = 0; g < GroupOptions.size(); ++g) {
        const auto &option = GroupOptions[g];
        const auto &info = GroupInfo(option.group);
        const std::string initial = Lower(info.items[static_cast<std::size_t>(info.initialIndex)]);
        app.add_option(option.name, values[g],
               std::string(option.help) + ": " + Accepted(option.group) + " (default " + initial
                   + ")")
            ->type_name("VALUE");
    }
    std::string seedText;
    app.add_option("--seed,--seeds", seedText,
           "seed of every reseed of the run, 0..4294967295 (default: drawn "
           "from the clock and printed to stderr)")
        ->type_name("S");
    BatchOptions options;
    app.add_option(
           "--csv", options.csvPath, "write phase,round,changes and the kind totals of every round")
        ->type_name("FILE");
    app.add_option(
           "--grid", options.gridPath, "write the final grid as 55 lines of 55 digits (0 empty)")
        ->type_name("FILE");
    app.add_option("--map-png", options.mapPngPath, "write the final map as a 440 x 440 PNG")
        ->type_name("FILE");
    app.add_option(
           "--chart-png", options.chartPngPath, "write the chart as it stands at the end as a PNG")
        ->type_name("FILE");
    app.add_option("--summary", options.summaryPath,
           "one CSV row per run; if the file exists, runs already in it are skipped and the rest "
           "appended")
        ->type_name("FILE");
    std::string jobsText;
    app.add_option("--jobs", jobsText, "runs in parallel (default: one per core)")->type_name("N");
    std::string shardText;
    app.add_option("--shard", shardText, "only the runs whose number is I modulo N, 0 <= I < N")
        ->type_name("I/N");
    app.add_flag("--quiet", options.quiet, "no progress bar on stderr");
    std::string evaluation = "fast";
    app.add_option("--evaluation", evaluation,
           "fast (default) or reference: the straightforward evaluation, for checking; same "
           "results")
        ->type_name("PATH");

    ParseResult result;
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        result.message = app.help();
        return result;
    } catch (const CLI::CallForVersion &e) {
        result.message = e.what();
        return result;
    } catch (const CLI::ParseError &e) {
        result.exitCode = 2;
        result.message = "korvane-batch: " + std::string(e.what()) + " (see --help)";
        return result;
    }

    for (std::size_t g = 0; g < GroupOptions.size(); ++g) {
        const auto &option = GroupOptions[g];
        const auto &info = GroupInfo(option.group);
        if (values[g].empty()) {
            options.choices[g] = { info.initialIndex };
            continue;
        }
        for (const std::string &part : Split(values[g])) {
            std::optional<std::int32_t> index;
            for (std::size_t i = 0; i < info.items.size(); ++i)
                if (Lower(info.items[i]) == Lower(part))
                    index = static_cast<std::int32_t>(i);
            if (!index) {
                result.exitCode = 2;
                result.message = "korvane-batch: " + std::string(option.name) + ": \"" + part
                    + "\" is not one of " + Accepted(option.group);
                return result;
            }
            if (std::find(options.choices[g].begin(), options.choices[g].end(), *index)
                != options.choices[g].end()) {
                result.exitCode = 2;
                result.message = "korvane-batch: " + std::string(option.name) + ": \"" + part
                    + "\" is given twice";
                return result;
            }
            options.choices[g].push_back(*index);
        }
    }
    if (!seedText.empty()) {
        std::string error;
        const auto seeds = ParseSeeds(seedText, error);
        if (!seeds) {
            result.exitCode = 2;
            result.message = "korvane-batch: --seed: " + error;
            return result;
        }
        auto sorted = *seeds;
        std::sort(sorted.begin(), sorted.end());
        const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
        if (twice != sorted.end()) {
            result.exitCode = 2;
            result.message = "korvane-batch: --seed: " + std::to_string(*twice) + " is given twice";
            return result;
        }
        options.seeds = *seeds;
    }
    auto fail = [&result](const std::string &message) {
        result.exitCode = 2;
        result.message = "korvane-batch: " + message;
        return result;
    };
    if (!jobsText.empty()) {
        const auto jobs = ParseSeed(jobsText);
        if (!jobs || *jobs < 1 || *jobs > 1024)
            return fail("--jobs: \"" + jobsText + "\" is not a number of parallel runs 1..1024");
        options.jobs = static_cast<std::int32_t>(*jobs);
    }
    if (!shardText.empty()) {
        const auto slash = shardText.find('/');
        const auto index = ParseSeed(std::string_view(shardText).substr(0, slash));
        const auto count = slash == std::string::npos
            ? std::nullopt
            : ParseSeed(std::string_view(shardText).substr(slash + 1));
        if (!index || !count || *count < 1 || *count > 1'000'000 || *index >= *count)
            return fail("--shard: \"" + shardText + "\" is not I/N with 0 <= I < N, such as 0/4");
        options.shardIndex = static_cast<std::int32_t>(*index);
        options.shardCount = static_cast<std::int32_t>(*count);
    }
    // Output patterns know {run} and {seed}; any other brace is a slip of the pen.
    for (const auto &[name, pattern] :
        { std::pair { "--csv", &options.csvPath }, { "--grid", &options.gridPath },
            { "--map-png", &options.mapPngPath }, { "--chart-png", &options.chartPngPath } }) {
        std::string rest = *pattern;
        for (const char *known : { "{run}", "{seed}" })
            for (auto at = rest.find(known); at != std::string::npos; at = rest.find(known))
                rest.erase(at, std::string_view(known).size());
        if (rest.find_first_of("{}") != std::string::npos)
            return fail(std::string(name) + ": \"" + *pattern
                + "\" has a brace that is not {run} or {seed}");
    }
    std::uint64_t runs = std::max<std::size_t>(options.seeds.size(), 1);
    for (const auto &choice : options.choices)
        runs *= choice.size();
    if (runs > MaxRuns)
        return fail("the sweep has " + std::to_string(runs) + " runs, more than "
            + std::to_string(MaxRuns));
    if (evaluation == "fast" || evaluation == "reference") {
        options.evaluation =
            evaluation == "fast" ? EvaluationPath::Fast : EvaluationPath::Reference;
    } else {
        result.exitCode = 2;
        result.message =
            "korvane-batch: --evaluation: \"" + evaluation + "\" is not one of fast, reference";
        return result;
    }
    result.options = std::move(options);
    return result;
}

} // namespace korvane::batch
