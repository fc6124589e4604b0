// A run checkpoint's text: the model's checkpoint with what the program keeps of the run around
// it. The header names the run (its number, its seed, every option by its text as the tables
// write it, the start file's hash and name), then come the log (its number of lines, then the
// lines), the rounds recorded (a line each: phase, round, changes, the four totals, the tick and
// the measures' counts) and the phases ended (phase, rounds, the stop rules that fired), then the
// model's checkpoint to its "end". The reader takes only what the writer writes, as the model's
// does, and requires the model's options, seed and start to be those of the run.

#include "play/run_checkpoint.hpp"

#include "options/options.hpp"
#include "text/quoted.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>

namespace korvane::play {
namespace {

    constexpr std::int64_t MaxCount = std::int64_t { 4 } * MaxWorldSize * MaxWorldSize;

    std::string Reasons(const StopReasons &reasons)
    {
        std::string text;
        const auto add = [&](bool set, std::string_view name) {
            if (set)
                text += (text.empty() ? "" : " ") + std::string(name);
        };
        add(reasons.roundLimit, "round-limit");
        add(reasons.noChange, "no-change");
        add(reasons.oneKind, "one-kind");
        return text.empty() ? "none" : text;
    }

    template <class Range> void Numbers(std::string &out, const Range &values)
    {
        for (const auto v : values) {
            out += ' ';
            out += std::to_string(v);
        }
    }

    /// The run checkpoint's lines, with the readers of its values.
    class Lines : public CheckpointLines
    {
    public:
        using CheckpointLines::CheckpointLines;

        /// The words of the line, single spaces between them.
        std::vector<std::string_view> Words(std::string_view line, std::size_t n)
        {
            std::vector<std::string_view> words;
            std::size_t from = 0;
            while (from <= line.size() && words.size() <= n) {
                const std::size_t end = std::min(line.find(' ', from), line.size());
                words.push_back(line.substr(from, end - from));
                from = end + 1;
            }
            for (const std::string_view w : words)
                if (w.empty())
                    words.clear();
            if (words.size() != n)
                Fail("expected " + std::to_string(n) + " values, a space between each");
            return words;
        }
        std::int64_t Whole(std::string_view word, std::int64_t lo, std::int64_t hi)
        {
            std::int64_t v = 0;
            const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), v);
            if (word.empty() || (word.size() > 1 && word[0] == '0') || word[0] == '-'
                || error != std::errc {} || end != word.data() + word.size() || v < lo || v > hi)
                Fail("not a whole number " + std::to_string(lo) + ".." + std::to_string(hi));
            return v;
        }
        Phase PhaseOf(std::string_view word)
        {
            if (word == "move")
                return Phase::MovePhase;
            if (word != "change")
                Fail("not a phase, move or change");
            return Phase::ChangePhase;
        }
    };

    StopReasons ReadReasons(Lines &in, std::span<const std::string_view> words)
    {
        StopReasons reasons;
        if (words.size() == 1 && words[0] == "none")
            return reasons;
        constexpr std::array<std::string_view, 3> names { "round-limit", "no-change", "one-kind" };
        std::array<bool *, 3> flags { &reasons.roundLimit, &reasons.noChange, &reasons.oneKind };
        std::size_t next = 0;
        for (const std::string_view word : words) {
            while (next < names.size() && names[next] != word)
                ++next;
            if (next == names.size())
                in.Fail("not \"none\" or some of round-limit, no-change, one-kind in that order");
            *flags[next++] = true;
        }
        return reasons;
    }

    /// The options a player of the run plays with, as the model's checkpoint writes them.
    std::string OptionsText(RunOptions options)
    {
        Checkpoint c;
        c.options = std::move(options);
        return WriteCheckpoint(c);
    }

    RunOptions PlayerOptions(const NumberedRun &run)
    {
        RunOptions options = ToRunOptions(run.selection);
        if (run.start.grid) {
            options.start = run.start.grid;
            options.Shape.Size = run.start.grid->size;
            options.Shape.Population = run.start.grid->Population();
        }
        return options;
    }

} // namespace

std::string WriteRunCheckpoint(const RunPlayer &player, const std::vector<std::string> &log)
{
    if (player.Failed())
        throw std::invalid_argument("a run that failed cannot be saved: " + player.Result().error);
    const NumberedRun &run = player.run();
    std::string out;
    out += std::string(RunCheckpointFormat) + ' ' + std::to_string(RunCheckpointVersion) + '\n';
    out += "run " + std::to_string(run.number) + '\n';
    out += "seed " + std::to_string(run.seed) + '\n';
    for (const OptionInfo &info : Options())
        out += "option " + std::string(info.keyword) + ' ' + OptionText(run.selection, info) + '\n';
    out += "start-file "
        + (run.start.grid ? HexHash(run.start.hash) + ' ' + OneLine(run.start.name) : "none")
        + '\n';
    out += "log " + std::to_string(log.size()) + '\n';
    for (const std::string &line : log)
        out += line + '\n';
    const RunRecord &record = player.record();
    out += "rounds " + std::to_string(record.rounds.size()) + '\n';
    for (const RoundRow &row : record.rounds) {
        out += PhaseName(row.phase);
        Numbers(out, std::array { row.round, row.changes });
        Numbers(out, std::span<const std::int32_t>(row.totals).subspan(1));
        Numbers(out, std::array { row.tick });
        const PatternMeasures &m = row.measures;
        for (const auto &counts : { m.likeNeighbours, m.occupiedNeighbours, m.clusters, m.largest })
            Numbers(out, counts);
        Numbers(out, std::array { m.unlikePairs });
        out += '\n';
    }
    out += "phases " + std::to_string(record.phases.size()) + '\n';
    for (const PhaseRecord &phase : record.phases)
        out += std::string(PhaseName(phase.phase)) + ' ' + std::to_string(phase.rounds) + ' '
            + Reasons(phase.reasons) + '\n';
    const World empty;
    const World &world = player.world() ? *player.world() : empty;
    Checkpoint model;
    if (const RunStepper *stepper = player.stepper()) {
        model = TakeCheckpoint(*stepper, world, player.random());
    } else {
        model.options = player.options();
        model.random = player.random();
    }
    out += WriteCheckpoint(model);
    return out;
}

namespace {

    /// `ReadRunCheckpoint`, its faults `CheckpointError`s.
    RunCheckpoint ReadLines(std::string_view text)
    {
        Lines in(text);
        RunCheckpoint c;
        if (in.Value(RunCheckpointFormat) != std::to_string(RunCheckpointVersion))
            in.Fail("not a run checkpoint of version " + std::to_string(RunCheckpointVersion)
                + ", which is the one this program reads");
        c.run.number = in.Whole(in.Value("run"), 1, std::numeric_limits<std::int64_t>::max());
        c.run.seed = static_cast<std::uint32_t>(
            in.Whole(in.Value("seed"), 0, std::numeric_limits<std::uint32_t>::max()));
        for (const OptionInfo &info : Options()) {
            const std::string_view line = in.Value("option");
            const std::string keyword = std::string(info.keyword) + ' ';
            if (!line.starts_with(keyword))
                in.Fail("expected the option " + std::string(info.keyword));
            try {
                SetOption(c.run.selection, info, line.substr(keyword.size()));
            } catch (const BadInput &e) {
                in.Fail(std::string(info.keyword) + ": " + e.what());
            }
            if (OptionText(c.run.selection, info) != line.substr(keyword.size()))
                in.Fail(std::string(info.keyword) + ": not the value as the tables write it");
        }
        const std::int32_t startLine = in.line() + 1;
        std::string_view startFile = in.Value("start-file");
        std::optional<std::uint64_t> startHash;
        if (startFile != "none") {
            const std::string_view hash = startFile.substr(0, 16);
            std::uint64_t h = 0;
            const auto [end, error] =
                std::from_chars(hash.data(), hash.data() + hash.size(), h, 16);
            if (hash.size() != 16 || error != std::errc {} || end != hash.data() + hash.size()
                || HexHash(h) != hash || startFile.size() < 18 || startFile[16] != ' ')
                in.Fail("start-file: not \"none\" or a grid hash of 16 hex digits and a name");
            startHash = h;
            c.run.start.name = std::string(startFile.substr(17));
        }
        const std::int64_t logLines =
            in.Whole(in.Value("log"), 0, static_cast<std::int64_t>(in.Rest().size()));
        for (std::int64_t i = 0; i < logLines; ++i) {
            const std::string_view line = in.Next();
            if (line.size() > LogLineLimit)
                in.Fail("a log line is longer than " + std::to_string(LogLineLimit) + " bytes");
            c.log.emplace_back(line);
        }
        const std::int64_t rounds =
            in.Whole(in.Value("rounds"), 0, static_cast<std::int64_t>(in.Rest().size() / 40));
        for (std::int64_t i = 0; i < rounds; ++i) {
            const auto words = in.Words(in.Next(), 25);
            RoundRow row;
            row.phase = in.PhaseOf(words[0]);
            row.round = static_cast<std::int32_t>(in.Whole(words[1], 0, MaxRoundLimit));
            row.changes = static_cast<std::int32_t>(in.Whole(words[2], 0, MaxCount));
            for (std::size_t k = 1; k <= KindCount; ++k)
                row.totals[k] = static_cast<std::int32_t>(in.Whole(words[2 + k], 0, MaxCount));
            row.tick = static_cast<std::int32_t>(
                in.Whole(words[7], 0, 2 * std::int64_t { MaxRoundLimit }));
            PatternMeasures &m = row.measures;
            std::size_t at = 8;
            for (auto *counts :
                { &m.likeNeighbours, &m.occupiedNeighbours, &m.clusters, &m.largest })
                for (auto &v : *counts)
                    v = in.Whole(words[at++], 0, MaxCount);
            m.unlikePairs = in.Whole(words[at], 0, MaxCount);
            c.record.rounds.push_back(row);
        }
        const std::int64_t phases = in.Whole(in.Value("phases"), 0, 2);
        for (std::int64_t i = 0; i < phases; ++i) {
            const std::string_view line = in.Next();
            const std::size_t space = line.find(' ');
            const std::size_t second =
                line.find(' ', space == std::string_view::npos ? line.size() : space + 1);
            if (space == std::string_view::npos || second == std::string_view::npos)
                in.Fail("expected a phase, its rounds and its stop rules");
            PhaseRecord phase;
            phase.phase = in.PhaseOf(line.substr(0, space));
            phase.rounds = static_cast<std::int32_t>(
                in.Whole(line.substr(space + 1, second - space - 1), 0, MaxRoundLimit));
            const std::string_view rules = line.substr(second + 1);
            const std::size_t count =
                static_cast<std::size_t>(std::count(rules.begin(), rules.end(), ' ')) + 1;
            const auto words = in.Words(rules, count);
            phase.reasons = ReadReasons(in, words);
            c.record.phases.push_back(phase);
        }
        const std::int32_t modelLine = in.line() + 1;
        c.model = ReadCheckpoint(in.Rest(), in.line());
        if (startHash) {
            if (!c.model.options.start || GridHash(*c.model.options.start) != *startHash)
                throw CheckpointError(
                    startLine, "start-file: the hash is not that of the model's start");
            c.run.start.hash = *startHash;
            c.run.start.grid = c.model.options.start;
        }
        if (c.model.random.fixedSeed != c.run.seed)
            throw CheckpointError(modelLine, "the model's fixed seed is not the run's seed");
        if (OptionsText(PlayerOptions(c.run)) != OptionsText(c.model.options))
            throw CheckpointError(
                modelLine, "the model's options are not those of the run's option texts and start");
        return c;
    }

} // namespace

RunCheckpoint ReadRunCheckpoint(std::string_view text)
{
    try {
        return ReadLines(text);
    } catch (const CheckpointError &e) {
        throw BadInput(e.what());
    }
}

} // namespace korvane::play
