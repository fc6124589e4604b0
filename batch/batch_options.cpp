#include "batch/batch_options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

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

    std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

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

    /// A whole number 0..4294967295 in plain decimal, nothing else.
    std::optional<std::uint32_t> ParseWholeNumber(std::string_view text)
    {
        std::uint64_t value = 0;
        const auto *end = text.data() + text.size();
        const auto result = std::from_chars(text.data(), end, value);
        if (text.empty() || result.ec != std::errc {} || result.ptr != end || value > UINT32_MAX)
            return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }

    /// Calls parse(); a `BadInput` it throws comes out prefixed with the option's name. Every
    /// value of the command line is read through here.
    template <class Parse> auto ForOption(std::string_view option, Parse &&parse)
    {
        try {
            return parse();
        } catch (const BadInput &e) {
            throw BadInput(std::string(option) + ": " + e.what());
        }
    }

    /// A comma-separated list of the group's captions, each at most once.
    std::vector<std::int32_t> ParseItems(OptionGroup group, const std::string &text)
    {
        const auto &info = GroupInfo(group);
        std::vector<std::int32_t> chosen;
        for (const std::string &part : Split(text)) {
            std::optional<std::int32_t> index;
            for (std::size_t i = 0; i < info.items.size(); ++i)
                if (Lower(info.items[i]) == Lower(part))
                    index = static_cast<std::int32_t>(i);
            if (!index)
                throw BadInput(Quoted(part) + " is not one of " + Accepted(group));
            if (std::find(chosen.begin(), chosen.end(), *index) != chosen.end())
                throw BadInput(Quoted(part) + " is given twice");
            chosen.push_back(*index);
        }
        return chosen;
    }

    std::int32_t ParseJobs(const std::string &text)
    {
        const auto jobs = ParseWholeNumber(text);
        if (!jobs || *jobs < 1 || *jobs > 1024)
            throw BadInput(Quoted(text) + " is not a number of parallel runs 1..1024");
        return static_cast<std::int32_t>(*jobs);
    }

    struct Shard
    {
        std::int32_t index = 0;
        std::int32_t count = 1;
    };

    Shard ParseShard(const std::string &text)
    {
        const auto slash = text.find('/');
        const auto index = ParseWholeNumber(std::string_view(text).substr(0, slash));
        const auto count = slash == std::string::npos
            ? std::nullopt
            : ParseWholeNumber(std::string_view(text).substr(slash + 1));
        if (!index || !count || *count < 1 || *count > 1'000'000 || *index >= *count)
            throw BadInput(Quoted(text) + " is not I/N with 0 <= I < N, such as 0/4");
        return { static_cast<std::int32_t>(*index), static_cast<std::int32_t>(*count) };
    }

    /// An output pattern: it knows {run} and {seed}, and the frames also {round}, which they
    /// need; any other brace is a slip of the pen. A video must be an .mp4 or a .gif file.
    std::string ParsePattern(const std::string &text, std::string_view option)
    {
        if (text.empty())
            return text;
        const bool frames = option == "--frames";
        if (frames && text.find("{round}") == std::string::npos)
            throw BadInput(Quoted(text) + " has no {round} for the frame number");
        std::string rest = text;
        for (const std::string_view known : { "{run}", "{seed}", frames ? "{round}" : "{run}" })
            for (auto at = rest.find(known); at != std::string::npos; at = rest.find(known))
                rest.erase(at, known.size());
        if (rest.find_first_of("{}") != std::string::npos)
            throw BadInput(Quoted(text) + " has a brace that is not "
                + (frames ? "{run}, {seed} or {round}" : "{run} or {seed}"));
        const std::string extension = Lower(std::filesystem::path(text).extension().string());
        if (option == "--video" && extension != ".mp4" && extension != ".gif")
            throw BadInput(Quoted(text) + " does not end in .mp4 or .gif");
        return text;
    }

    EvaluationPath ParseEvaluation(const std::string &text)
    {
        if (text == "fast")
            return EvaluationPath::Fast;
        if (text == "reference")
            return EvaluationPath::Reference;
        throw BadInput(Quoted(text) + " is not one of fast, reference");
    }

    /// The command line's texts, as CLI11 leaves them, before they are read.
    struct Texts
    {
        std::array<std::string, OptionGroupCount> groups;
        std::string seeds;
        OutputPaths outputs;
        std::string summary;
        std::string roundsTable;
        std::string jobs;
        std::string shard;
        bool quiet = false;
        std::string evaluation = "fast";
    };

    void Declare(CLI::App &app, Texts &texts)
    {
        app.footer(
            "Values are the window's captions; an option left out takes the window's initial "
            "choice.\n"
            "Every option takes a comma-separated list, and --seeds a list with ranges: the sweep "
            "is\n"
            "every combination. Runs are numbered from 1 with --rounds varying slowest, then "
            "--mode,\n"
            "--search, --impact, --distance, --threshold, and the seeds fastest, each list in the "
            "order\n"
            "given. A single run prints its log to stdout; a sweep prints its summary there "
            "unless\n"
            "--summary names a file. Per-run outputs of a sweep are patterns with {run} and "
            "{seed}.\n"
            "--frames writes frame 0 at the start and frame n after the n-th round of the run, "
            "{round}\n"
            "being n in four digits, counted on across both phases of \"move change\".\n"
            "--summary and --rounds-table are locked while a sweep writes them; a second sweep\n"
            "on either is refused. A summary with another seed or options under one of this\n"
            "sweep's run numbers belongs to another sweep and is refused.\n"
            "Exit codes: 0 all runs done, 1 an output failed, some runs failed or another sweep\n"
            "is writing the summary, 2 bad input or another sweep's summary.\n\n"
            "Examples:\n"
            "  $ korvane-batch --seed 7\n"
            "  $ korvane-batch --mode move --search global --rounds 50 --seed 1 --csv rounds.csv\n"
            "  $ korvane-batch --mode change --threshold 0.1 --seed 3 --grid final.txt --map-png "
            "map.png\n"
            "  $ korvane-batch --seed 7 --search 3 --rounds 50 --frames 'f{round}.png' --video "
            "film.mp4\n"
            "  $ korvane-batch --seeds 1..100 --search 3,9 --rounds 50 --summary sweep.csv\n"
            "  $ korvane-batch --seeds 1..100 --threshold 0.1,2.0 --summary sweep.csv "
            "--rounds-table rounds.csv\n"
            "  $ korvane-batch --seeds 1..20 --threshold 0.1,2.0 --csv 'runs/{run}-{seed}.csv' "
            "--jobs 2\n"
            "  $ korvane-batch --seeds 1..1000 --shard 3/10 --summary part-3.csv --quiet");
        app.set_version_flag(
            "--version", "korvane-batch " KORVANE_VERSION, "print the version and exit");
        for (std::size_t g = 0; g < GroupOptions.size(); ++g) {
            const auto &option = GroupOptions[g];
            const auto &info = GroupInfo(option.group);
            const std::string initial =
                Lower(info.items[static_cast<std::size_t>(info.initialIndex)]);
            app.add_option(option.name, texts.groups[g],
                   std::string(option.help) + ": " + Accepted(option.group) + " (default " + initial
                       + ")")
                ->type_name("VALUE");
        }
        app.add_option("--seed,--seeds", texts.seeds,
               "seed of every reseed of the run, 0..4294967295 (default: drawn "
               "from the clock and printed to stderr)")
            ->type_name("S");
        for (std::size_t i = 0; i < RunOutputCount; ++i)
            app.add_option(RunOutputs[i].option, texts.outputs[i], RunOutputs[i].help)
                ->type_name("FILE");
        app.add_option("--summary", texts.summary,
               "one CSV row per run; if the file exists, runs already in it are skipped and the "
               "rest appended")
            ->type_name("FILE");
        app.add_option("--rounds-table", texts.roundsTable,
               "one CSV row per round of every run (run,seed,phase,round,changes,kind1..kind4), "
               "in run order; needs --summary and is resumed with it")
            ->type_name("FILE");
        app.add_option("--jobs", texts.jobs, "runs in parallel (default: one per core)")
            ->type_name("N");
        app.add_option(
               "--shard", texts.shard, "only the runs whose number is I modulo N, 0 <= I < N")
            ->type_name("I/N");
        app.add_flag("--quiet", texts.quiet, "no progress bar on stderr");
        app.add_option("--evaluation", texts.evaluation,
               "fast (default) or reference: the straightforward evaluation, for checking; same "
               "results")
            ->type_name("PATH");
    }

    /// Reads the texts; throws `BadInput` at the first that is wrong.
    BatchOptions Read(const Texts &texts)
    {
        BatchOptions options;
        for (std::size_t g = 0; g < GroupOptions.size(); ++g) {
            const auto &option = GroupOptions[g];
            options.choices[g] = texts.groups[g].empty()
                ? std::vector<std::int32_t> { GroupInfo(option.group).initialIndex }
                : ForOption(option.name, [&] { return ParseItems(option.group, texts.groups[g]); });
        }
        if (!texts.seeds.empty())
            options.seeds = ForOption("--seed", [&] { return ParseSeeds(texts.seeds); });
        if (!texts.jobs.empty())
            options.jobs = ForOption("--jobs", [&] { return ParseJobs(texts.jobs); });
        if (!texts.shard.empty()) {
            const Shard shard = ForOption("--shard", [&] { return ParseShard(texts.shard); });
            options.shardIndex = shard.index;
            options.shardCount = shard.count;
        }
        for (std::size_t i = 0; i < RunOutputCount; ++i)
            options.outputs[i] = ForOption(RunOutputs[i].option,
                [&] { return ParsePattern(texts.outputs[i], RunOutputs[i].option); });
        options.summaryPath = texts.summary;
        if (!texts.roundsTable.empty()) {
            if (texts.summary.empty())
                throw BadInput("--rounds-table: needs --summary FILE, which records the runs "
                               "whose rounds are in the table");
            if (std::filesystem::weakly_canonical(texts.roundsTable)
                == std::filesystem::weakly_canonical(texts.summary))
                throw BadInput("--rounds-table: must be another file than --summary");
            options.roundsTablePath = texts.roundsTable;
        }
        options.quiet = texts.quiet;
        if (const auto runs = RunCount(options); runs > MaxRuns)
            throw BadInput("the sweep has " + std::to_string(runs) + " runs, more than "
                + std::to_string(MaxRuns));
        options.evaluation =
            ForOption("--evaluation", [&] { return ParseEvaluation(texts.evaluation); });
        return options;
    }

} // namespace

std::vector<std::uint32_t> ParseSeeds(const std::string &text)
{
    std::vector<std::uint32_t> seeds;
    for (const std::string &part : Split(text)) {
        const auto dots = part.find("..");
        if (dots == std::string::npos) {
            const auto seed = ParseWholeNumber(part);
            if (!seed)
                throw BadInput(Quoted(part) + " is not a seed (a whole number 0..4294967295)");
            seeds.push_back(*seed);
            continue;
        }
        const auto first = ParseWholeNumber(std::string_view(part).substr(0, dots));
        const auto last = ParseWholeNumber(std::string_view(part).substr(dots + 2));
        if (!first || !last || *first > *last)
            throw BadInput(Quoted(part)
                + " is not a range FIRST..LAST of seeds 0..4294967295 with FIRST <= LAST");
        if (seeds.size() + (std::uint64_t { *last } - *first + 1) > MaxRuns)
            throw BadInput(Quoted(part) + " holds more than " + std::to_string(MaxRuns) + " seeds");
        for (std::uint64_t s = *first; s <= *last; ++s)
            seeds.push_back(static_cast<std::uint32_t>(s));
    }
    auto sorted = seeds;
    std::sort(sorted.begin(), sorted.end());
    if (const auto twice = std::adjacent_find(sorted.begin(), sorted.end()); twice != sorted.end())
        throw BadInput(std::to_string(*twice) + " is given twice");
    return seeds;
}

std::uint64_t RunCount(const BatchOptions &options)
{
    std::uint64_t runs = std::max<std::size_t>(options.seeds.size(), 1);
    for (const auto &choice : options.choices)
        runs *= choice.size();
    return runs;
}

ParseResult ParseArguments(int argc, const char *const *argv)
{
    CLI::App app { "Runs the Korvane multiple minority model without a window and prints the run "
                   "log, one line per log entry, as the window's log box shows it.",
        "korvane-batch" };
    Texts texts;
    Declare(app, texts);
    ParseResult result;
    try {
        app.parse(argc, argv);
        result.options = Read(texts);
    } catch (const CLI::CallForHelp &) {
        result.message = app.help();
    } catch (const CLI::CallForVersion &e) {
        result.message = e.what();
    } catch (const CLI::ParseError &e) {
        result.exitCode = 2;
        result.message = "korvane-batch: " + std::string(e.what()) + " (see --help)";
    } catch (const BadInput &e) {
        result.exitCode = 2;
        result.message = "korvane-batch: " + std::string(e.what());
    }
    return result;
}

} // namespace korvane::batch
