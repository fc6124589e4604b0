#include "batch/batch_options.hpp"

#include "batch/design_file.hpp"
#include "batch/exit_codes.hpp"
#include "model/build_info.hpp"
#include "play/run_record.hpp"
#include "play/run_tables.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <map>

namespace korvane::batch {

using namespace korvane::play;
namespace {

    std::string Lower(std::string_view text)
    {
        std::string lower(text);
        for (char &c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return lower;
    }

    std::string Flag(const OptionGroupInfo &info) { return "--" + std::string(info.keyword); }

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

    std::int32_t ParseJobs(const std::string &text)
    {
        const auto jobs = ParseSeed(text);
        if (!jobs || *jobs < 1 || *jobs > static_cast<std::uint32_t>(MaxJobs))
            throw BadInput(NotAJobCount(text));
        return static_cast<std::int32_t>(*jobs);
    }

    void ParseShard(const std::string &text, SweepChoices &sweep)
    {
        const auto slash = text.find('/');
        const auto index = ParseSeed(std::string_view(text).substr(0, slash));
        const auto count = slash == std::string::npos
            ? std::nullopt
            : ParseSeed(std::string_view(text).substr(slash + 1));
        if (!index || !count || *count < 1 || *count > static_cast<std::uint32_t>(MaxShards)
            || *index >= *count)
            throw BadInput(Quoted(text)
                + " is not I/N with 0 <= I < N <= " + std::to_string(MaxShards) + ", such as 0/4");
        sweep.shardIndex = static_cast<std::int32_t>(*index);
        sweep.shardCount = static_cast<std::int32_t>(*count);
    }

    /// An output pattern: it knows {run} and {seed}, and an output with a file per frame also
    /// {round}, which it needs; any other brace is a slip of the pen.
    std::string ParsePattern(const std::string &text, const RunOutput &output)
    {
        if (text.empty())
            throw BadInput("needs a file name");
        if (output.needsRound && text.find("{round}") == std::string::npos)
            throw BadInput(Quoted(text) + " has no {round} for the frame number");
        std::string rest = text;
        for (const std::string_view known :
            { "{run}", "{seed}", output.needsRound ? "{round}" : "{run}" })
            for (auto at = rest.find(known); at != std::string::npos; at = rest.find(known))
                rest.erase(at, known.size());
        if (rest.find_first_of("{}") != std::string::npos)
            throw BadInput(Quoted(text) + " has a brace that is not "
                + (output.needsRound ? "{run}, {seed} or {round}" : "{run} or {seed}"));
        if (!output.extensions.empty()) {
            const std::string extension = Lower(std::filesystem::path(text).extension().string());
            if (std::find(output.extensions.begin(), output.extensions.end(), extension)
                == output.extensions.end()) {
                std::string endings;
                for (std::size_t i = 0; i < output.extensions.size(); ++i)
                    endings += (i == 0                                     ? ""
                                       : i + 1 == output.extensions.size() ? " or "
                                                                           : ", ")
                        + std::string(output.extensions[i]);
                throw BadInput(Quoted(text) + " does not end in " + endings);
            }
        }
        return text;
    }

    /// A file name that is not a pattern.
    std::string ParseFileName(const std::string &text)
    {
        if (text.empty())
            throw BadInput("needs a file name");
        return text;
    }

    EvaluationPath ParseEvaluation(const std::string &text)
    {
        if (Lower(text) == "fast")
            return EvaluationPath::Fast;
        if (Lower(text) == "reference")
            return EvaluationPath::Reference;
        throw BadInput(Quoted(text) + " is not one of fast, reference");
    }

    /// The command line's texts, as CLI11 leaves them, before they are read; a text option
    /// that was not given is empty, one given as '' is an empty string.
    struct Texts
    {
        std::array<std::optional<std::string>, OptionCount> options; ///< in `Options()` order
        std::optional<std::string> seed;
        std::optional<std::string> seeds;
        std::span<const RunOutput> outputTable; ///< the build's outputs, which `outputs` are of
        std::vector<std::optional<std::string>> outputs; ///< in `outputTable` order
        std::optional<std::string> design;
        std::optional<std::string> start;
        std::optional<std::string> summary;
        std::optional<std::string> roundsTable;
        std::optional<std::string> jobs;
        std::optional<std::string> shard;
        bool quiet = false;
        std::optional<std::string> evaluation;
        std::optional<std::string> values;
        bool verify = false;
        std::optional<std::string> sample;
    };

    /// The exit codes as a paragraph of --help: each code, then its meaning in lines of at
    /// most 79 columns.
    std::string ExitStatus()
    {
        constexpr std::size_t indent = 9;
        constexpr std::size_t width = 79;
        std::string text = "Exit status:\n";
        for (const ExitCodeInfo &info : ExitCodes) {
            std::string line = "  " + ShownCode(info.code);
            line.resize(indent, ' ');
            std::size_t used = indent;
            std::string_view words = info.meaning;
            while (!words.empty()) {
                const std::size_t end = std::min(words.find(' '), words.size());
                const std::string_view word = words.substr(0, end);
                if (used > indent && used + 1 + word.size() > width) {
                    line += "\n" + std::string(indent, ' ');
                    used = indent;
                } else if (used > indent) {
                    line += ' ';
                    ++used;
                }
                line += word;
                used += word.size();
                words.remove_prefix(std::min(end + 1, words.size()));
            }
            text += line + '\n';
        }
        return text;
    }

    std::string Footer()
    {
        std::string order;
        for (std::size_t g = 1; g + 1 < OptionGroupCount; ++g)
            order += Flag(OptionGroups()[g]) + ", ";
        order += Flag(OptionGroups().back());
        std::string beyond;
        for (const OptionInfo &info : OptionGroups())
            if (const std::string more = BeyondCaptions(info); !more.empty())
                beyond +=
                    (beyond.empty() ? "" : ",") + std::string(" ") + Flag(info) + more.substr(3);
        return "Values are the window's captions, in any case, or a number equal to one (9.0 is 9);"
               "\nalso"
            + beyond
            + ".\n"
              "An option left out takes the window's initial choice. --size, --agents and "
              "--shares\n"
              "set the world, which the window keeps at 55 x 55 cells, 2500 agents and shares\n"
              "49,22,20,9. Every option takes a comma-separated list (--shares one separated by "
              "/),\n"
              "and --seeds a list with ranges: the sweep is every combination. Runs are "
              "numbered\n"
              "from 1 with "
            + Flag(OptionGroups().front()) + " varying slowest, then " + order
            + ",\n--size, --agents, --shares, and the seeds fastest, each list in the order "
              "given.\n"
              "A sweep in another world records size, agents and shares in its summary and "
              "rounds\n"
              "table. A single run prints its log to stdout; a sweep prints its summary there\n"
              "unless --summary names a file. Per-run outputs of a sweep are\n"
              "patterns with {run} and {seed}. --design FILE gives the sweep's points instead of\n"
              "lists: every point with every seed, numbered in the file's order, seeds fastest.\n"
              "--start FILE starts every run from a grid file instead of a drawn population;\n"
              "the summary then records start and start_hash (the file's grid hash).\n"
              "--frames writes frame 0 at the start and frame n after the n-th round of the run,\n"
              "{round} being n in four digits, counted on across both phases of "
            + Quoted(GroupInfo(OptionGroup::PlayMode).items.front())
            + ".\n"
              "--summary and --rounds-table are locked while a sweep writes them; a second sweep\n"
              "on either is refused. A summary with another seed or options under one of this\n"
              "sweep's run numbers belongs to another sweep and is refused.\n"
              "\n"
            + ExitStatus()
            + "\n"
              "Examples:\n"
              "  $ korvane-batch --seed 7\n"
              "  $ korvane-batch --mode move --search global --rounds 50 --seed 1 --csv "
              "rounds.csv\n"
              "  $ korvane-batch --mode change --threshold 0.1 --seed 3 --grid final.txt "
              "--map-png map.png\n"
              "  $ korvane-batch --seed 7 --search 3 --rounds 50 --frames 'f{round}.png' "
              "--video film.mp4\n"
              "  $ korvane-batch --seeds 1..100 --search 3,9 --rounds 50 --summary sweep.csv\n"
              "  $ korvane-batch --seeds 1..100 --threshold 0.1,2.0 --summary sweep.csv "
              "--rounds-table rounds.csv\n"
              "  $ korvane-batch --seeds 1..20 --threshold 0.1,2.0 --csv 'runs/{run}-{seed}.csv' "
              "--jobs 2\n"
              "  $ korvane-batch --seeds 1..1000 --shard 3/10 --summary part-3.csv --quiet\n"
              "  $ korvane-batch --seeds 1..10 --size 110 --agents 10000 --shares "
              "40,30,20,10/25,25,25,25 \\\n"
              "      --threshold 0.25 --summary world.csv";
    }

    /// An option whose text goes into `slot` when it is given.
    CLI::Option *AddText(CLI::App &app, const std::string &name, std::optional<std::string> &slot,
        const std::string &help, const char *type)
    {
        return app
            .add_option_function<std::string>(
                name, [&slot](const std::string &text) { slot = text; }, help)
            ->type_name(type);
    }

    void Declare(CLI::App &app, Texts &texts)
    {
        app.footer(Footer());
        app.set_version_flag("--version", VersionText(), "print the version and exit");
        for (const OptionInfo &info : Options()) {
            std::string help(info.help);
            if (info.inWindow)
                help += ": " + AcceptedValues(info.group) + BeyondCaptions(info) + " (default "
                    + ShownCaption(info.items[static_cast<std::size_t>(info.initialIndex)]) + ")";
            AddText(app, Flag(info), texts.options[OptionIndex(info)], help,
                std::string(info.placeholder).c_str());
        }
        AddText(app, "--start", texts.start,
            "a grid file as --grid writes it (N lines of N digits 0..4): every run starts from "
            "it, agents numbered line by line; it sets the world, so no --size, --agents or "
            "--shares",
            "FILE");
        AddText(app, "--seed", texts.seed,
            "seed of every reseed of the run, 0.." + std::to_string(SeedLimit)
                + " (default: drawn from the clock and printed to stderr)",
            "S");
        AddText(app, "--seeds", texts.seeds,
            "seeds of a sweep: a list with ranges, such as 1..100 or 5,9,20..29", "LIST");
        const auto outputs = texts.outputTable;
        for (std::size_t i = 0; i < outputs.size(); ++i)
            AddText(app, std::string(outputs[i].option), texts.outputs[i],
                std::string(outputs[i].help)
                    + (outputs[i].columns ? " (" + outputs[i].columns() + ")" : std::string()),
                "FILE");
        AddText(app, "--design", texts.design,
            "a CSV file of design points: a header naming options by keyword, a row of values per "
            "point; the sweep is every point with every seed",
            "FILE");
        AddText(app, "--summary", texts.summary,
            "one CSV row per run; if the file exists, runs already in it are skipped and the "
            "rest appended",
            "FILE");
        AddText(app, "--rounds-table", texts.roundsTable,
            "one CSV row per round of every run (" + RoundsTable().Header()
                + "), in run order; needs --summary and is resumed with it",
            "FILE");
        AddText(app, "--jobs", texts.jobs,
            "runs in parallel, 1.." + std::to_string(MaxJobs) + " (default: one per core)", "N");
        AddText(app, "--shard", texts.shard,
            "only the runs whose number is I modulo N, 0 <= I < N <= " + std::to_string(MaxShards),
            "I/N");
        app.add_flag("--quiet", texts.quiet, "no progress bar on stderr");
        app.add_flag("--verify", texts.verify,
            "with --summary (and --rounds-table): play every run the files record again from its "
            "recorded options, seed and start, and print each one whose row or rounds differ, "
            "then the total; exit code 0 only if all agree");
        AddText(app, "--sample", texts.sample,
            "with --verify: only N of the recorded runs, drawn at random with --seed (else a seed "
            "drawn from the clock, printed to stderr)",
            "N");
        AddText(app, "--evaluation", texts.evaluation,
            "fast (default) or reference, in any case: the straightforward evaluation, for "
            "checking; same results",
            "fast|reference");
        AddText(app, "--values", texts.values,
            "print the values that the option of this keyword accepts (such as impact), one a "
            "line, and exit",
            "KEYWORD");
    }

    /// The command line's words as CLI11 is to read them, every option and its value apart
    /// ("--seed=" becomes "--seed" and an empty value). Throws `BadInput` for what CLI11 would
    /// word in its own way: an unknown option, a missing value, an option given twice, a value
    /// for a flag, a word that is no option's value. A value that starts with "--" is given
    /// as --option=VALUE. With --help or --version anywhere (not as a value), the first of
    /// them is all that CLI11 reads, and it answers.
    std::vector<std::string> Words(const CLI::App &app, int argc, const char *const *argv)
    {
        const auto options = app.get_options();
        const auto find = [&](std::string_view word) -> const CLI::Option * {
            const bool isLong = word.starts_with("--");
            const std::string name(word.substr(isLong ? 2 : 1));
            for (const CLI::Option *option : options)
                if (isLong ? option->check_lname(name) : option->check_sname(name))
                    return option;
            return nullptr;
        };
        std::vector<std::string> words;
        std::optional<std::string> problem;
        std::optional<std::string> answer; // the first --help or --version
        std::map<const CLI::Option *, std::string> given; // each value option's value
        std::string lastValue; // the option and the value just before this word, if any
        for (int i = 1; i < argc; ++i) {
            const std::string_view word = argv[i];
            const bool isOption = word.size() > 1 && word[0] == '-' && word != "--";
            const std::string_view name = word.substr(0, word.find('='));
            const CLI::Option *option = isOption ? find(name) : nullptr;
            const std::string shown = name.size() <= QuotedLimit && name == OneLine(name)
                ? std::string(name)
                : Quoted(name);
            std::optional<std::string> wrong;
            std::string value;
            if (!isOption)
                wrong = Quoted(word) + " is neither an option nor an option's value"
                    + (lastValue.empty() ? " (see --help)"
                                         : " (" + lastValue
                                + " before it; a value that holds a blank goes in quotes)");
            else if (!option)
                wrong = shown + " is not an option (see --help)";
            else if (option->get_items_expected_max() == 0) {
                if ((option == app.get_help_ptr() || option == app.get_version_ptr()) && !answer)
                    answer = name;
                if (name.size() < word.size())
                    wrong = shown + " takes no value (" + Quoted(word.substr(name.size() + 1))
                        + " given)";
            } else if (name.size() < word.size())
                value = word.substr(name.size() + 1);
            else if (i + 1 == argc)
                wrong = shown + " needs a value";
            else if (const std::string_view next = argv[i + 1];
                     next.starts_with("--") && next.size() > 2) {
                wrong = shown + " needs a value before " + Quoted(next.substr(0, next.find('=')))
                    + " (one that starts with -- is " + shown + "=VALUE)";
            } else
                value = argv[++i];
            lastValue.clear();
            if (!wrong && option && option->get_items_expected_max() > 0) {
                const auto [at, fresh] = given.emplace(option, value);
                if (!fresh)
                    wrong = shown + " is given twice (" + Quoted(at->second) + ", then "
                        + Quoted(value) + "): give it once";
                words.insert(words.end(), { std::string(name), value });
                lastValue = shown + " took " + Quoted(value);
            } else
                words.emplace_back(word);
            if (wrong && !problem)
                problem = wrong;
        }
        if (answer)
            return { *answer };
        if (problem)
            throw BadInput(*problem);
        return words;
    }

    /// The design file's points, with the command line's values for the options it does not
    /// set; an option it sets must not be given on the command line, and one it does not set
    /// takes a single value there.
    void TakeDesign(const std::string &path, const Texts &texts, BatchOptions &options)
    {
        if (path.empty())
            throw BadInput("--design: needs a file name");
        std::array<bool, OptionCount> given {};
        for (const OptionInfo &info : Options())
            given[OptionIndex(info)] = texts.options[OptionIndex(info)].has_value();
        try {
            const Design design = ReadDesignFile(path, DesignBase(options.sweep));
            CheckDesignBeside(design.sets, given);
            options.sweep.points = design.points;
        } catch (const DesignConflict &e) {
            const OptionInfo &info = e.option();
            if (e.kind() == DesignConflict::Kind::SeveralValues)
                throw BadInput(Flag(info) + ": takes one value with --design");
            throw BadInput("--design: " + path + " sets " + std::string(info.keyword) + ", which "
                + Flag(info) + " gives too: give it in one place");
        }
        options.designPath = path;
    }

    /// The start file, which sets the world: no world option may be given beside it.
    void ReadStart(const std::string &path, const Texts &texts, BatchOptions &options)
    {
        const OptionSelection window;
        const bool designSetsWorld =
            std::any_of(options.sweep.points.begin(), options.sweep.points.end(),
                [&](const OptionSelection &point) { return point.shape != window.shape; });
        const auto given = [&](const OptionInfo &info) {
            return texts.options[OptionIndex(info)].has_value();
        };
        if (std::any_of(WorldOptions().begin(), WorldOptions().end(), given) || designSetsWorld)
            throw BadInput("--start: sets the world's size, agents and kinds; give no --size, "
                           "--agents or --shares beside it");
        const std::string name = ForOption("--start", [&] { return ParseFileName(path); });
        auto grid =
            std::make_shared<const Start>(ForOption("--start", [&] { return ReadGridFile(name); }));
        options.sweep.start = { name, GridHash(*grid), std::move(grid) };
    }

    /// Throws `BadInput` for what --verify does not take: the runs and what they write are the
    /// summary's.
    void CheckVerify(const Texts &texts)
    {
        if (texts.sample && !texts.verify)
            throw BadInput("--sample: needs --verify, whose runs it draws");
        if (!texts.verify)
            return;
        const auto refuse = [](std::string_view option, std::string_view why) {
            throw BadInput("--verify: takes no " + std::string(option) + ": " + std::string(why));
        };
        for (const OptionInfo &info : Options())
            if (texts.options[OptionIndex(info)])
                refuse("--" + std::string(info.keyword), "the runs' options are the summary's");
        const auto outputs = texts.outputTable;
        for (std::size_t i = 0; i < outputs.size(); ++i)
            if (texts.outputs[i])
                refuse(outputs[i].option, "it writes nothing");
        if (texts.seeds)
            refuse("--seeds", "the runs' seeds are the summary's (--seed draws a --sample)");
        if (texts.seed && !texts.sample)
            refuse("--seed",
                "without --sample (whose runs it draws): the runs' seeds are the "
                "summary's");
        if (texts.design)
            refuse("--design", "the runs' options are the summary's");
        if (texts.shard)
            refuse("--shard", "it plays the runs of the summary that it is given");
        if (!texts.summary)
            throw BadInput("--verify: needs --summary FILE, the summary to check");
    }

    std::uint64_t ParseSample(const std::string &text)
    {
        const auto runs = ParseNumber<std::int64_t>(text);
        if (!runs || *runs < 1 || static_cast<std::uint64_t>(*runs) > MaxRuns)
            throw BadInput(Quoted(text) + " is not a number of runs 1.." + std::to_string(MaxRuns));
        return static_cast<std::uint64_t>(*runs);
    }

    /// Reads the texts; throws `BadInput` at the first that is wrong.
    BatchOptions Read(const Texts &texts)
    {
        CheckVerify(texts);
        BatchOptions options;
        options.outputs = OutputPaths(texts.outputTable.size());
        options.verify = texts.verify;
        if (texts.sample)
            options.sample = ForOption("--sample", [&] { return ParseSample(*texts.sample); });
        for (const OptionInfo &info : Options()) {
            const auto &text = texts.options[OptionIndex(info)];
            if (text)
                SetChoices(options.sweep, info,
                    ForOption(Flag(info), [&] { return ParseOptionList(info, *text); }));
            else if (info.inWindow)
                SetChoices(options.sweep, info, { OptionText(OptionSelection {}, info) });
        }
        if (texts.design)
            TakeDesign(*texts.design, texts, options);
        if (texts.start)
            ReadStart(*texts.start, texts, options);
        ForOption("--agents", [&] { CheckShapes(options.sweep); });
        if (texts.seed && texts.seeds)
            throw BadInput("--seed and --seeds: give one of them");
        if (texts.seed)
            options.sweep.seeds = ForOption("--seed", [&] { return ParseSeeds(*texts.seed); });
        if (texts.seeds)
            options.sweep.seeds = ForOption("--seeds", [&] { return ParseSeeds(*texts.seeds); });
        if (texts.jobs)
            options.jobs = ForOption("--jobs", [&] { return ParseJobs(*texts.jobs); });
        if (texts.shard)
            ForOption("--shard", [&] { ParseShard(*texts.shard, options.sweep); });
        const auto outputs = texts.outputTable;
        for (std::size_t i = 0; i < outputs.size(); ++i)
            if (texts.outputs[i])
                options.outputs[i] = ForOption(
                    outputs[i].option, [&] { return ParsePattern(*texts.outputs[i], outputs[i]); });
        if (texts.summary)
            options.summaryPath =
                ForOption("--summary", [&] { return ParseFileName(*texts.summary); });
        if (texts.roundsTable) {
            options.roundsTablePath =
                ForOption("--rounds-table", [&] { return ParseFileName(*texts.roundsTable); });
            if (options.summaryPath.empty())
                throw BadInput("--rounds-table: needs --summary FILE, which records the runs "
                               "whose rounds are in the table");
            // A name the system cannot resolve (too long, say) is compared as it is.
            std::error_code tableError, summaryError;
            const auto table =
                std::filesystem::weakly_canonical(options.roundsTablePath, tableError);
            const auto summary =
                std::filesystem::weakly_canonical(options.summaryPath, summaryError);
            if (tableError || summaryError ? options.roundsTablePath == options.summaryPath
                                           : table == summary)
                throw BadInput("--rounds-table: must be another file than --summary");
        }
        options.quiet = texts.quiet;
        CheckRunCount(options.sweep);
        if (texts.evaluation)
            options.evaluation =
                ForOption("--evaluation", [&] { return ParseEvaluation(*texts.evaluation); });
        return options;
    }

    /// The values of the option named by its keyword, one a line.
    std::string Values(const std::string &keyword)
    {
        const OptionInfo *info = FindOption(keyword);
        if (!info || !info->inWindow) {
            std::string keywords;
            for (const OptionGroupInfo &option : OptionGroups())
                keywords += (keywords.empty() ? "" : ", ") + std::string(option.keyword);
            throw BadInput("--values: " + Quoted(keyword) + " is not one of " + keywords);
        }
        std::string lines;
        for (std::size_t i = 0; i < info->items.size(); ++i)
            lines += (i == 0 ? "" : "\n") + std::string(info->items[i]);
        return lines;
    }

} // namespace

ParseResult ParseArguments(int argc, const char *const *argv, const OutputTable &outputs)
{
    CLI::App app { "Runs the Korvane multiple minority model without a window and prints the run "
                   "log, one line per log entry, as the window's log box shows it.",
        "korvane-batch" };
    Texts texts;
    texts.outputTable = outputs.outputs();
    texts.outputs.resize(texts.outputTable.size());
    Declare(app, texts);
    ParseResult result;
    try {
        auto words = Words(app, argc, argv);
        std::reverse(words.begin(), words.end()); // CLI11 takes them from the back
        app.parse(words);
        if (texts.values)
            result.message = Values(*texts.values);
        else
            result.options = Read(texts);
    } catch (const CLI::CallForHelp &) {
        result.message = app.help();
    } catch (const CLI::CallForVersion &e) {
        result.message = e.what();
    } catch (const CLI::ParseError &e) {
        result.exitCode = Code(ExitCode::BadInput);
        result.message = "korvane-batch: " + OneLine(e.what()) + " (see --help)";
    } catch (const BadInput &e) {
        result.exitCode = Code(ExitCode::BadInput);
        result.message = "korvane-batch: " + OneLine(e.what());
    }
    return result;
}

} // namespace korvane::batch
