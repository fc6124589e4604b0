#include "batch/batch_options.hpp"

#include "batch/command_line.hpp"
#include "batch/design_file.hpp"
#include "batch/exit_codes.hpp"
#include "model/build_info.hpp"
#include "play/run_record.hpp"
#include "play/run_tables.hpp"
#include "text/quoted.hpp"
#include "text/seed_list.hpp"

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

    std::string Flag(const OptionInfo &info) { return FlagOf(info); }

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

    /// The evaluations by name, the default first.
    constexpr std::array<std::pair<std::string_view, EvaluationPath>, 2> Evaluations { {
        { "fast", EvaluationPath::Fast },
        { "reference", EvaluationPath::Reference },
    } };

    EvaluationPath ParseEvaluation(const std::string &text)
    {
        std::string names;
        for (const auto &[name, path] : Evaluations) {
            if (Lower(text) == name)
                return path;
            names += (names.empty() ? "" : ", ") + std::string(name);
        }
        throw BadInput(Quoted(text) + " is not one of " + names);
    }

    /// The keywords joined as a sentence joins them: "size, agents and shares"; `last` before
    /// the last one ("and", "or").
    std::string Joined(const std::vector<std::string> &words, std::string_view last)
    {
        std::string text;
        for (std::size_t i = 0; i < words.size(); ++i)
            text += (i == 0                         ? ""
                            : i + 1 == words.size() ? " " + std::string(last) + " "
                                                    : ", ")
                + words[i];
        return text;
    }

    /// The words joined by commas: "--size, --agents, --shares".
    std::string Listed(const std::vector<std::string> &words)
    {
        std::string text;
        for (const std::string &word : words)
            text += (text.empty() ? "" : ", ") + word;
        return text;
    }

    /// The flags of the options for which `take(info)` holds.
    template <class Take> std::vector<std::string> OptionFlags(Take take)
    {
        std::vector<std::string> flags;
        for (const OptionInfo &info : Options())
            if (take(info))
                flags.push_back(Flag(info));
        return flags;
    }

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
        const auto window = [](const OptionInfo &info) { return InWindow(info); };
        const auto beyondWindow = [](const OptionInfo &info) { return !InWindow(info); };
        std::string beyond;
        for (const OptionInfo &info : Options())
            if (const std::string more = BeyondCaptions(info); !more.empty())
                beyond +=
                    (beyond.empty() ? "" : ",") + std::string(" ") + Flag(info) + more.substr(3);
        std::vector<std::string> defaults, together, alone, separated;
        for (const OptionInfo &info : Options()) {
            if (InWindow(info))
                continue;
            defaults.push_back(std::string(info.keyword) + " " + ValueText(info, info.initial));
            (info.columns.empty() ? alone : together).emplace_back(info.keyword);
        }
        for (const OptionInfo &info : Options())
            if (info.listSeparator != ',')
                separated.push_back(Flag(info) + " one separated by " + info.listSeparator);
        std::vector<std::string> order = OptionFlags(window);
        const std::string slowest = order.front();
        order.erase(order.begin());
        std::string mode;
        for (const OptionInfo *info : CommandOrder())
            if (InWindow(*info) && !info->items.empty()) {
                mode = ShownCaption(info->items.front().caption);
                break;
            }
        return "Values are the window's captions, in any case, or a number equal to one (9.0 is 9);"
               "\nalso"
            + beyond + ".\nAn option left out takes the window's initial choice. "
            + Joined(OptionFlags(beyondWindow), "and")
            + "\nset the world, which the window keeps at " + Joined(defaults, "and")
            + ".\nEvery option takes a comma-separated list"
            + (separated.empty() ? "" : " (" + Joined(separated, "and") + ")")
            + ",\nand --seeds a list with ranges: the sweep is every combination. Runs are "
              "numbered\nfrom 1 with "
            + slowest + " varying slowest, then " + Listed(order) + ",\n"
            + Listed(OptionFlags(beyondWindow))
            + ", and the seeds fastest, each list in the order given.\n"
              "A sweep in another world records "
            + Joined(together, "and") + " in its summary and rounds\ntable"
            + (alone.empty() ? std::string()
                             : ", and " + Joined(alone, "and") + " each where it sets that one off")
            + ". A single run prints its log to stdout; a sweep prints its summary there\n"
              "unless --summary names a file. Per-run outputs of a sweep are\n"
              "patterns with {run} and {seed}. --design FILE gives the sweep's points instead of\n"
              "lists: every point with every seed, numbered in the file's order, seeds fastest.\n"
              "--start FILE starts every run from a grid file instead of a drawn population;\n"
              "the summary then records start and start_hash (the file's grid hash).\n"
              "--frames writes frame 0 at the start and frame n after the n-th round of the run,\n"
              "{round} being n in four digits, counted on across both phases of "
            + mode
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

    /// One of korvane-batch's own flags, beyond the options' and the outputs' (which their
    /// tables define): its name, the name of its value (empty for a switch) and its help.
    struct ProgramFlag
    {
        std::string_view name;
        std::string_view placeholder;
        std::string (*help)();
    };

    constexpr ProgramFlag StartFlag { "--start", "FILE",
        [] {
            return "a grid file as --grid writes it (N lines of N digits 0..4): every run starts "
                   "from "
                   "it, agents numbered line by line; it sets the world, so no "
                + Joined(OptionFlags(
                             [](const OptionInfo &info) { return info.byStart != ByStart::Free; }),
                    "or");
        } };
    constexpr ProgramFlag SeedFlag { "--seed", "S",
        [] {
            return "seed of every reseed of the run, 0.." + std::to_string(SeedLimit)
                + " (default: drawn from the clock and printed to stderr)";
        } };
    constexpr ProgramFlag SeedsFlag { "--seeds", "LIST",
        [] {
            return std::string(
                "seeds of a sweep: a list with ranges, such as 1..100 or 5,9,20..29");
        } };
    constexpr ProgramFlag DesignFlag { "--design", "FILE",
        [] {
            return std::string("a CSV file of design points: a header naming options by keyword, a "
                               "row of values per point; the sweep is every point with every seed");
        } };
    constexpr ProgramFlag SummaryFlag { "--summary", "FILE",
        [] {
            return std::string("one CSV row per run; if the file exists, runs already in it are "
                               "skipped and the rest appended");
        } };
    constexpr ProgramFlag RoundsTableFlag { "--rounds-table", "FILE",
        [] {
            return "one CSV row per round of every run (" + RoundsTable().Header()
                + "), in run order; needs --summary and is resumed with it";
        } };
    constexpr ProgramFlag JobsFlag { "--jobs", "N", [] {
                                        return "runs in parallel, 1.." + std::to_string(MaxJobs)
                                            + " (default: one per core)";
                                    } };
    constexpr ProgramFlag ShardFlag { "--shard", "I/N",
        [] {
            return "only the runs whose number is I modulo N, 0 <= I < N <= "
                + std::to_string(MaxShards);
        } };
    constexpr ProgramFlag QuietFlag { "--quiet", "",
        [] { return std::string("no progress bar on stderr"); } };
    constexpr ProgramFlag VerifyFlag { "--verify", "",
        [] {
            return std::string(
                "with --summary (and --rounds-table): play every run the files record "
                "again from its recorded options, seed and start, and print each one "
                "whose row or rounds differ, then the total; exit code 0 only if all "
                "agree");
        } };
    constexpr ProgramFlag SampleFlag { "--sample", "N",
        [] {
            return std::string("with --verify: only N of the recorded runs, drawn at random with "
                               "--seed (else a seed drawn from the clock, printed to stderr)");
        } };
    constexpr ProgramFlag EvaluationFlag { "--evaluation", "fast|reference",
        [] {
            return std::string(Evaluations.front().first) + " (default) or "
                + std::string(Evaluations.back().first)
                + ", in any case: the straightforward evaluation, for checking; same results";
        } };
    constexpr ProgramFlag ValuesFlag { "--values", "KEYWORD",
        [] {
            return std::string("print the values that the option of this keyword accepts (such as "
                               "impact), one a line, and exit");
        } };

    constexpr std::string_view HelpFlag = "--help";
    constexpr std::string_view VersionFlag = "--version";

    FlagRow RowOf(const ProgramFlag &flag)
    {
        return { std::string(flag.name), "", std::string(flag.placeholder), flag.help() };
    }

    /// Every flag, in --help's order: help and version, the options, the start and the seeds,
    /// the outputs, then the rest of the program's own.
    std::vector<FlagRow> Flags(std::span<const RunOutput> outputs)
    {
        std::vector<FlagRow> all { { std::string(HelpFlag), "-h", "",
                                       "Print this help message and exit", true },
            { std::string(VersionFlag), "", "", "print the version and exit", true } };
        for (const OptionInfo &info : Options())
            all.push_back({ Flag(info), "", std::string(info.placeholder), FlagHelp(info) });
        for (const ProgramFlag *flag : { &StartFlag, &SeedFlag, &SeedsFlag })
            all.push_back(RowOf(*flag));
        for (const RunOutput &output : outputs)
            all.push_back({ std::string(output.option), "", "FILE",
                std::string(output.help)
                    + (output.columns ? " (" + output.columns() + ")" : std::string()) });
        for (const ProgramFlag *flag : { &DesignFlag, &SummaryFlag, &RoundsTableFlag, &JobsFlag,
                 &ShardFlag, &QuietFlag, &VerifyFlag, &SampleFlag, &EvaluationFlag, &ValuesFlag })
            all.push_back(RowOf(*flag));
        return all;
    }

    /// The flags' values as given, by name.
    class Given
    {
    public:
        explicit Given(const GivenFlags &flags)
            : values_(flags.values)
        {
        }

        /// The flag's text, or null where it was not given.
        const std::string *Text(std::string_view name) const
        {
            const auto at = values_.find(std::string(name));
            return at == values_.end() ? nullptr : &at->second;
        }
        const std::string *Text(const ProgramFlag &flag) const { return Text(flag.name); }

    private:
        const std::map<std::string, std::string> &values_;
    };

    /// The design file's points, with the command line's values for the options it does not
    /// set; an option it sets must not be given on the command line, and one it does not set
    /// takes a single value there.
    void TakeDesign(const std::string &path, const Given &given, BatchOptions &options)
    {
        if (path.empty())
            throw BadInput("--design: needs a file name");
        std::vector<bool> named;
        for (const OptionInfo &info : Options())
            named.push_back(given.Text(Flag(info)) != nullptr);
        try {
            const batch::Design design = ReadDesignFile(path, DesignBase(options.sweep));
            CheckDesignBeside(design.sets, named);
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

    /// The start file, which sets the world: no option that it sets may be given beside it.
    void ReadStart(const std::string &path, const Given &given, BatchOptions &options)
    {
        const auto setByStart = [](const OptionInfo &info) {
            return info.byStart != ByStart::Free;
        };
        bool set = false;
        for (const OptionInfo &info : Options()) {
            if (!setByStart(info))
                continue;
            set = set || given.Text(Flag(info));
            for (const OptionSelection &point : options.sweep.points)
                set = set || point[info] != info.initial;
        }
        if (set)
            throw BadInput("--start: sets the world's size, agents and kinds; give no "
                + Joined(OptionFlags(setByStart), "or") + " beside it");
        const std::string name = ForOption("--start", [&] { return ParseFileName(path); });
        auto grid =
            std::make_shared<const Start>(ForOption("--start", [&] { return ReadGridFile(name); }));
        options.sweep.start = { name, GridHash(*grid), std::move(grid) };
    }

    /// Throws `BadInput` for what --verify does not take: the runs and what they write are the
    /// summary's.
    void CheckVerify(const Given &given, std::span<const RunOutput> outputs)
    {
        const bool verify = given.Text(VerifyFlag) != nullptr;
        const bool sample = given.Text(SampleFlag) != nullptr;
        if (sample && !verify)
            throw BadInput("--sample: needs --verify, whose runs it draws");
        if (!verify)
            return;
        const auto refuse = [](std::string_view option, std::string_view why) {
            throw BadInput("--verify: takes no " + std::string(option) + ": " + std::string(why));
        };
        for (const OptionInfo &info : Options())
            if (given.Text(Flag(info)))
                refuse(Flag(info), "the runs' options are the summary's");
        for (const RunOutput &output : outputs)
            if (given.Text(output.option))
                refuse(output.option, "it writes nothing");
        if (given.Text(SeedsFlag))
            refuse(SeedsFlag.name, "the runs' seeds are the summary's (--seed draws a --sample)");
        if (given.Text(SeedFlag) && !sample)
            refuse(SeedFlag.name,
                "without --sample (whose runs it draws): the runs' seeds are the "
                "summary's");
        if (given.Text(DesignFlag))
            refuse(DesignFlag.name, "the runs' options are the summary's");
        if (given.Text(ShardFlag))
            refuse(ShardFlag.name, "it plays the runs of the summary that it is given");
        if (!given.Text(SummaryFlag))
            throw BadInput("--verify: needs --summary FILE, the summary to check");
    }

    std::uint64_t ParseSample(const std::string &text)
    {
        const auto runs = ParseNumber<std::int64_t>(text);
        if (!runs || *runs < 1 || static_cast<std::uint64_t>(*runs) > MaxRuns)
            throw BadInput(Quoted(text) + " is not a number of runs 1.." + std::to_string(MaxRuns));
        return static_cast<std::uint64_t>(*runs);
    }

    /// Reads the flags' texts; throws `BadInput` at the first that is wrong.
    BatchOptions Read(const Given &given, std::span<const RunOutput> outputs)
    {
        CheckVerify(given, outputs);
        BatchOptions options;
        options.outputs = OutputPaths(outputs.size());
        options.verify = given.Text(VerifyFlag) != nullptr;
        if (const std::string *sample = given.Text(SampleFlag))
            options.sample = ForOption(SampleFlag.name, [&] { return ParseSample(*sample); });
        for (const OptionInfo &info : Options())
            if (const std::string *text = given.Text(Flag(info)))
                options.sweep.List(info) =
                    ForOption(Flag(info), [&] { return ReadList(info, *text); });
        if (const std::string *design = given.Text(DesignFlag))
            TakeDesign(*design, given, options);
        if (const std::string *start = given.Text(StartFlag))
            ReadStart(*start, given, options);
        if (const auto problem = SweepProblem(options.sweep))
            throw BadInput(Flag(*problem->option) + ": " + problem->message);
        const std::string *seed = given.Text(SeedFlag);
        const std::string *seeds = given.Text(SeedsFlag);
        if (seed && seeds)
            throw BadInput("--seed and --seeds: give one of them");
        if (seed)
            options.sweep.seeds = ForOption(SeedFlag.name, [&] { return ParseSeeds(*seed); });
        if (seeds)
            options.sweep.seeds = ForOption(SeedsFlag.name, [&] { return ParseSeeds(*seeds); });
        if (const std::string *jobs = given.Text(JobsFlag))
            options.jobs = ForOption(JobsFlag.name, [&] { return ParseJobs(*jobs); });
        if (const std::string *shard = given.Text(ShardFlag))
            ForOption(ShardFlag.name, [&] { ParseShard(*shard, options.sweep); });
        for (std::size_t i = 0; i < outputs.size(); ++i)
            if (const std::string *pattern = given.Text(outputs[i].option))
                options.outputs[i] = ForOption(
                    outputs[i].option, [&] { return ParsePattern(*pattern, outputs[i]); });
        if (const std::string *summary = given.Text(SummaryFlag))
            options.summaryPath =
                ForOption(SummaryFlag.name, [&] { return ParseFileName(*summary); });
        if (const std::string *roundsTable = given.Text(RoundsTableFlag)) {
            options.roundsTablePath =
                ForOption(RoundsTableFlag.name, [&] { return ParseFileName(*roundsTable); });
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
        options.quiet = given.Text(QuietFlag) != nullptr;
        CheckRunCount(options.sweep);
        if (const std::string *evaluation = given.Text(EvaluationFlag))
            options.evaluation =
                ForOption(EvaluationFlag.name, [&] { return ParseEvaluation(*evaluation); });
        return options;
    }

    /// The items of the option named by its keyword, one a line.
    std::string ItemLines(const std::string &keyword)
    {
        const OptionInfo *info = FindOption(keyword);
        if (!info || info->items.empty()) {
            std::string keywords;
            for (const OptionInfo &option : Options())
                if (!option.items.empty())
                    keywords += (keywords.empty() ? "" : ", ") + std::string(option.keyword);
            throw BadInput("--values: " + Quoted(keyword) + " is not one of " + keywords);
        }
        std::string lines;
        for (std::size_t i = 0; i < info->items.size(); ++i)
            lines += (i == 0 ? "" : "\n") + std::string(info->items[i].caption);
        return lines;
    }

} // namespace

ParseResult ParseArguments(int argc, const char *const *argv, const OutputTable &outputs)
{
    ParseResult result;
    try {
        const std::vector<FlagRow> flagRows = Flags(outputs.outputs());
        const GivenFlags flags = ReadFlags(flagRows, argc, argv);
        const Given given(flags);
        if (flags.answer == HelpFlag)
            result.message = FlagsHelp("korvane-batch",
                "Runs the Korvane multiple minority model without a window and prints the run "
                "log, one line per log entry, as the window's log box shows it.",
                flagRows, Footer());
        else if (flags.answer == VersionFlag)
            result.message = VersionText();
        else if (const std::string *keyword = given.Text(ValuesFlag))
            result.message = ItemLines(*keyword);
        else
            result.options = Read(given, outputs.outputs());
    } catch (const BadInput &e) {
        result.exitCode = Code(ExitCode::BadInput);
        result.message = "korvane-batch: " + OneLine(e.what());
    }
    return result;
}

} // namespace korvane::batch
