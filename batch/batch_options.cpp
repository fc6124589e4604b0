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
    app.footer("Values are the window's captions; an option left out takes the window's initial "
               "choice.\n\nExamples:\n"
               "  korvane-batch --seed 7\n"
               "  korvane-batch --mode move --search global --rounds 50 --seed 1 --csv rounds.csv\n"
               "  korvane-batch --mode change --threshold 0.1 --seed 3 --grid final.txt");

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
    app.add_option("--seed", seedText,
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
        options.seeds = *seeds;
    }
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
