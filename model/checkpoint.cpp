// A checkpoint's text. The header is one `key value` line each, in a fixed order: the format
// and version, the options, the random source, where the run stands, whether the world is built
// and, if it is, the world's numbers; then the sections: the grid (a line a row, a digit a cell),
// the agents (a line each, "x y", in their numbering), the order (ten agent numbers a line) and
// the start, each where there is one, and "end".
//
// The reader takes only what the writer writes: the keys in their order, single spaces,
// integers without sign or leading zeros, the doubles in the writer's hexadecimal form, every
// line ended by a line break. Every value is checked against its range as it is read, every
// size before anything of that size is allocated (the text must be long enough to hold it), and
// the whole against the rules of a run (`ReachProblem`, `ProgressProblem`): what is read can be
// played on, and written again, byte for byte.

#include "model/checkpoint.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace korvane {

CheckpointError::CheckpointError(std::int32_t at, const std::string &why)
    : std::runtime_error("line " + std::to_string(at) + ": " + why)
    , line(at)
{
}

std::string_view CheckpointLines::Next()
{
    ++line_;
    if (at_ == text_.size())
        Fail("the checkpoint ends here, unfinished");
    const std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos)
        Fail("the line has no line break: the checkpoint is cut short");
    const std::string_view line = text_.substr(at_, end - at_);
    at_ = end + 1;
    return line;
}

std::string_view CheckpointLines::Value(std::string_view key)
{
    const std::string_view line = Next();
    if (!line.starts_with(key) || line.size() <= key.size() + 1 || line[key.size()] != ' ')
        Fail("expected \"" + std::string(key) + " ...\"");
    return line.substr(key.size() + 1);
}

namespace {

    /// The bits of a double and back, as std::bit_cast gives them (which the libc++ of
    /// emscripten 3.1.6 lacks).
    std::uint64_t BitsOf(double value)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }

    double DoubleOf(std::uint64_t bits)
    {
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

} // namespace

std::string HexDouble(double value)
{
    constexpr std::uint64_t fractionMask = (std::uint64_t { 1 } << 52) - 1;
    const auto bits = BitsOf(value);
    std::string text = (bits >> 63) != 0 ? "-" : "";
    std::uint64_t fraction = bits & fractionMask;
    auto exponent = static_cast<std::int32_t>((bits >> 52) & 0x7ff);
    if (exponent == 0x7ff)
        return text + (fraction != 0 ? "nan" : "inf");
    if (exponent == 0 && fraction == 0)
        return text + "0x0p+0";
    if (exponent == 0) {
        // A subnormal, normalised: its leading bit moved up to the place of the hidden one.
        exponent = -1022;
        while ((fraction & (std::uint64_t { 1 } << 52)) == 0) {
            fraction <<= 1;
            --exponent;
        }
        fraction &= fractionMask;
    } else {
        exponent -= 1023;
    }
    static constexpr std::string_view hex = "0123456789abcdef";
    std::string digits;
    for (std::int32_t shift = 48; shift >= 0; shift -= 4)
        digits += hex[(fraction >> shift) & 0xf];
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    text += "0x1";
    if (!digits.empty())
        text += "." + digits;
    text += exponent < 0 ? "p-" : "p+";
    text += std::to_string(exponent < 0 ? -exponent : exponent);
    return text;
}

std::optional<double> ReadHexDouble(std::string_view text)
{
    std::uint64_t bits = 0;
    const bool negative = text.starts_with('-');
    if (negative)
        text.remove_prefix(1);
    if (text != "0x0p+0") {
        if (!text.starts_with("0x1"))
            return std::nullopt;
        text.remove_prefix(3);
        std::uint64_t fraction = 0;
        std::int32_t digits = 0;
        if (text.starts_with('.')) {
            text.remove_prefix(1);
            char last = '0';
            while (!text.empty() && text[0] != 'p') {
                const char c = text[0];
                const bool decimal = c >= '0' && c <= '9';
                if ((!decimal && !(c >= 'a' && c <= 'f')) || ++digits > 13)
                    return std::nullopt;
                fraction =
                    fraction * 16 + static_cast<std::uint64_t>(decimal ? c - '0' : c - 'a' + 10);
                last = c;
                text.remove_prefix(1);
            }
            if (digits == 0 || last == '0')
                return std::nullopt;
            fraction <<= 4 * (13 - digits);
        }
        if (text.size() < 3 || text[0] != 'p' || (text[1] != '+' && text[1] != '-'))
            return std::nullopt;
        const bool below = text[1] == '-';
        const std::string_view number = text.substr(2);
        if (number.size() > 4 || (number.size() > 1 && number[0] == '0')
            || (below && number == "0"))
            return std::nullopt;
        std::int32_t exponent = 0;
        for (const char c : number) {
            if (c < '0' || c > '9')
                return std::nullopt;
            exponent = exponent * 10 + (c - '0');
        }
        exponent = below ? -exponent : exponent;
        if (exponent > 1023 || exponent < -1074)
            return std::nullopt;
        if (exponent >= -1022) {
            bits = (static_cast<std::uint64_t>(exponent + 1023) << 52) | fraction;
        } else {
            const std::uint64_t significand = (std::uint64_t { 1 } << 52) | fraction;
            const auto shift = static_cast<std::uint32_t>(-1022 - exponent);
            if ((significand & ((std::uint64_t { 1 } << shift) - 1)) != 0)
                return std::nullopt; // bits below the smallest subnormal
            bits = significand >> shift;
        }
    }
    if (negative)
        bits |= std::uint64_t { 1 } << 63;
    return DoubleOf(bits);
}

namespace {

    constexpr std::int32_t OrderNumbersALine = 10;
    constexpr std::int64_t MaxCells = std::int64_t { MaxWorldSize } * MaxWorldSize;

    template <class Value> struct Named
    {
        Value value;
        std::string_view name;
    };

    constexpr std::array<Named<PlayMode>, 3> PlayModes { { { PlayMode::MoveChange, "move-change" },
        { PlayMode::Move, "move" }, { PlayMode::Change, "change" } } };
    constexpr std::array<Named<ImpactShape>, 5> ImpactShapes { { { ImpactShape::Square, "square" },
        { ImpactShape::Linear, "linear" }, { ImpactShape::SquareRoot, "square-root" },
        { ImpactShape::FourthRoot, "fourth-root" }, { ImpactShape::RU, "ru" } } };
    constexpr std::array<Named<RunStage>, 6> Stages { { { RunStage::PhaseDue, "phase-due" },
        { RunStage::Preparing, "preparing" }, { RunStage::RoundDue, "round-due" },
        { RunStage::InRound, "in-round" }, { RunStage::RoundEnded, "round-ended" },
        { RunStage::Done, "done" } } };
    constexpr std::array<Named<Phase>, 2> Phases { { { Phase::MovePhase, "move" },
        { Phase::ChangePhase, "change" } } };
    constexpr std::array<Named<bool>, 2> YesNo { { { true, "yes" }, { false, "no" } } };

    template <class Value, std::size_t N>
    std::string_view NameOf(const std::array<Named<Value>, N> &names, Value value)
    {
        for (const auto &n : names)
            if (n.value == value)
                return n.name;
        return "?";
    }

    template <class Value, std::size_t N>
    std::string Choices(const std::array<Named<Value>, N> &names)
    {
        std::string text;
        for (const auto &n : names)
            text += (text.empty() ? "" : ", ") + std::string(n.name);
        return text;
    }

    // The writer.

    class Writer
    {
    public:
        void Line(std::string_view key, std::string_view value)
        {
            text_ += key;
            text_ += ' ';
            text_ += value;
            text_ += '\n';
        }
        template <class Range> void Numbers(std::string_view key, const Range &values)
        {
            text_ += key;
            for (const auto v : values) {
                text_ += ' ';
                text_ += Text(v);
            }
            text_ += '\n';
        }
        void Raw(std::string_view text) { text_ += text; }
        std::string Take() { return std::move(text_); }

    private:
        static std::string Text(double v) { return HexDouble(v); }
        template <class Int> static std::string Text(Int v) { return std::to_string(v); }
        std::string text_;
    };

    template <class T> std::span<const T> Slice(std::span<const T> all, std::size_t from)
    {
        return all.subspan(from);
    }

    void WriteHeader(Writer &out, const Checkpoint &c)
    {
        const RunOptions &o = c.options;
        out.Line(CheckpointFormat, std::to_string(CheckpointVersion));
        out.Line("round-limit", std::to_string(o.RoundLimit));
        out.Line("play-mode", NameOf(PlayModes, o.PlayMode));
        out.Line("search-radius", std::to_string(o.SearchRadius));
        out.Line("search-global", NameOf(YesNo, o.SearchGlobal));
        out.Line("impact-shape", NameOf(ImpactShapes, o.ImpactShape));
        out.Line("distance-exponent", std::to_string(o.DistanceExponent));
        out.Line("threshold", HexDouble(o.Threshold));
        out.Numbers("social-distances", o.SocialDistances);
        out.Line("impact-rings", std::to_string(o.ImpactRings));
        out.Line("support-rings", std::to_string(o.SupportRings));
        out.Line("size", std::to_string(o.Shape.Size));
        out.Line("population", std::to_string(o.Shape.Population));
        out.Numbers("shares", o.Shape.Shares);
        out.Line("start", o.start ? std::to_string(o.start->size) : "none");

        const RandomSource &r = c.random;
        out.Line("seed", std::to_string(r.seed));
        out.Line("fixed-seed", r.fixedSeed ? std::to_string(*r.fixedSeed) : "none");
        out.Line("draws", std::to_string(r.draws));

        const RunProgress &p = c.progress;
        const RoundState &s = p.state;
        out.Line("stage", NameOf(Stages, p.stage));
        out.Line("phase-index", std::to_string(p.phase));
        out.Line("phase", NameOf(Phases, s.Phase));
        out.Line("round", std::to_string(s.RoundNo));
        out.Line("step", std::to_string(s.StepNo));
        out.Line("change-count", std::to_string(s.ChangeCount));
        std::string stop;
        const auto reason = [&](bool set, std::string_view name) {
            if (set)
                stop += (stop.empty() ? "" : " ") + std::string(name);
        };
        reason(s.StopReasons.roundLimit, "round-limit");
        reason(s.StopReasons.noChange, "no-change");
        reason(s.StopReasons.oneKind, "one-kind");
        out.Line("stop", stop.empty() ? "none" : stop);
        out.Line("acting-agent", std::to_string(s.ActingAgent));
        out.Numbers("actor-cell", std::array { s.ActorCell.x, s.ActorCell.y });
        out.Numbers("move-target", std::array { s.MoveTarget.x, s.MoveTarget.y });
        out.Line("order", s.Order.empty() ? "none" : "given");

        const bool built = WorldBuilt(p);
        out.Line("world", built ? "built" : "none");
        if (!built)
            return;
        const World &w = c.world;
        out.Line("world-size", std::to_string(w.Shape.Size));
        out.Line("world-population", std::to_string(w.Shape.Population));
        out.Numbers("world-shares", w.Shape.Shares);
        out.Line("world-threshold", HexDouble(w.Threshold));
        for (std::size_t from = 0; from <= KindCount; ++from)
            out.Numbers("kind-distance-" + std::to_string(from),
                std::span<const double>(w.KindDistance[from].data(), KindCount + 1));
        out.Numbers("kind-totals", Slice(std::span<const std::int32_t>(w.KindTotals), 1));
        out.Numbers("prev-kind-totals", Slice(std::span<const std::int32_t>(w.PrevKindTotals), 1));
        out.Numbers("change-history", Slice(std::span<const std::int32_t>(w.ChangeHistory), 1));
    }

    void WriteKinds(Writer &out, std::span<const std::uint8_t> kinds, std::int32_t size)
    {
        std::string row;
        for (std::size_t at = 0; at < kinds.size(); at += static_cast<std::size_t>(size)) {
            row.clear();
            for (std::size_t x = 0; x < static_cast<std::size_t>(size); ++x)
                row += static_cast<char>('0' + kinds[at + x]);
            row += '\n';
            out.Raw(row);
        }
    }

    void WriteSections(Writer &out, const Checkpoint &c)
    {
        if (WorldBuilt(c.progress)) {
            const World &w = c.world;
            out.Raw("grid\n");
            WriteKinds(out, KindsByRow(w), w.Shape.Size);
            out.Raw("agents\n");
            for (std::int32_t i = 1; i <= w.Shape.Population; ++i) {
                const Agent &a = AgentAt(w, i);
                out.Raw(std::to_string(a.x) + ' ' + std::to_string(a.y) + '\n');
            }
        }
        const auto &order = c.progress.state.Order;
        if (!order.empty()) {
            out.Raw("order\n");
            std::string line;
            for (std::size_t i = 1; i < order.size(); ++i) {
                line += std::to_string(order[i]);
                const bool last = i + 1 == order.size() || i % OrderNumbersALine == 0;
                line += last ? '\n' : ' ';
                if (last) {
                    out.Raw(line);
                    line.clear();
                }
            }
        }
        if (const auto &start = c.options.start) {
            out.Raw("start\n");
            WriteKinds(out, start->kinds, start->size);
        }
        out.Raw("end\n");
    }

    // The reader.

    class Reader : public CheckpointLines
    {
    public:
        Reader(std::string_view text, std::int32_t linesBefore)
            : CheckpointLines(text, linesBefore)
        {
        }

        [[noreturn]] void FailAt(std::int32_t line, const std::string &why) const
        {
            throw CheckpointError(line, why);
        }
        /// Bytes not yet read.
        std::size_t Left() const { return Rest().size(); }

        /// The value of the next line, which must be `key value`; its key names the faults
        /// found in it (`Key`).
        std::string_view Value(std::string_view key)
        {
            const std::string_view value = CheckpointLines::Value(key);
            key_ = key;
            return value;
        }

        /// The n words of the value of the next line, single spaces between them.
        std::vector<std::string_view> Words(std::string_view key, std::size_t n)
        {
            return Split(Value(key), n);
        }

        std::vector<std::string_view> Split(std::string_view value, std::size_t n)
        {
            std::vector<std::string_view> words;
            std::size_t from = 0;
            while (words.size() < n) {
                const std::size_t space = value.find(' ', from);
                const std::size_t end = space == std::string_view::npos ? value.size() : space;
                if (end == from)
                    break;
                words.push_back(value.substr(from, end - from));
                if (space == std::string_view::npos)
                    break;
                from = space + 1;
            }
            if (words.size() != n
                || (words.empty() ? !value.empty() : words.back().end() != value.end()))
                Fail(Key() + "expected " + std::to_string(n) + " values, a space between each");
            return words;
        }

        template <class Int> Int Whole(std::string_view word, std::int64_t lo, std::int64_t hi)
        {
            std::uint64_t v = 0;
            const bool canonical = !word.empty() && (word.size() == 1 || word[0] != '0');
            const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), v);
            if (!canonical || error != std::errc {} || end != word.data() + word.size()
                || word[0] == '+' || word[0] == '-' || v < static_cast<std::uint64_t>(lo)
                || v > static_cast<std::uint64_t>(hi))
                Fail(
                    Key() + "not a whole number " + std::to_string(lo) + ".." + std::to_string(hi));
            return static_cast<Int>(v);
        }

        template <class Int> Int Integer(std::string_view key, std::int64_t lo, std::int64_t hi)
        {
            return Whole<Int>(Value(key), lo, hi);
        }

        std::uint64_t Count(std::string_view key)
        {
            const std::string_view word = Value(key);
            std::uint64_t v = 0;
            const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), v);
            if (word.empty() || (word.size() > 1 && word[0] == '0') || error != std::errc {}
                || end != word.data() + word.size())
                Fail(Key() + "not a whole number 0.." + std::to_string(~std::uint64_t { 0 }));
            return v;
        }

        double Number(std::string_view word, double hi)
        {
            const auto v = ReadHexDouble(word);
            if (!v || !(*v >= 0 && *v <= hi))
                Fail(Key() + "not a number 0.." + HexDouble(hi)
                    + " in hexadecimal as written (such as 0x1.8p+1)");
            return *v;
        }

        template <class V, std::size_t N>
        V Choice(std::string_view key, const std::array<Named<V>, N> &names)
        {
            const std::string_view word = Value(key);
            for (const auto &n : names)
                if (n.name == word)
                    return n.value;
            Fail(Key() + "not one of " + Choices(names));
        }

        /// "key: " for the line's key, or the section's.
        std::string Key() const { return key_ + ": "; }
        void Section(std::string_view name) { key_ = name; }

        /// Whether the text has been read to its end.
        bool AtEnd() const { return Rest().empty(); }

    private:
        std::string key_;
    };

    WorldShape ReadShape(
        Reader &in, std::string_view size, std::string_view population, std::string_view shares)
    {
        WorldShape shape;
        shape.Size = in.Integer<std::int32_t>(size, MinWorldSize, MaxWorldSize);
        shape.Population =
            in.Integer<std::int32_t>(population, 1, std::int64_t { shape.Size } * shape.Size - 1);
        const auto words = in.Words(shares, KindCount);
        std::int32_t sum = 0;
        for (std::size_t k = 0; k < KindCount; ++k)
            sum += shape.Shares[k] = in.Whole<std::int32_t>(words[k], 0, 100);
        if (sum != 100)
            in.Fail(in.Key() + "the shares add up to " + std::to_string(sum) + ", not 100");
        return shape;
    }

    /// `size` rows of `size` digits 0..4 into `kinds`, the number of non-zero ones returned.
    std::int64_t ReadKinds(
        Reader &in, std::int32_t size, std::vector<std::uint8_t> &kinds, std::string_view section)
    {
        std::int64_t occupied = 0;
        kinds.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
        for (std::int32_t y = 1; y <= size; ++y) {
            const std::string_view row = in.Next();
            if (row.size() != static_cast<std::size_t>(size))
                in.Fail(std::string(section) + ": row " + std::to_string(y) + " is not "
                    + std::to_string(size) + " cells");
            for (const char c : row) {
                if (c < '0' || c > '0' + KindCount)
                    in.Fail(std::string(section) + ": a cell is not a kind 0.."
                        + std::to_string(KindCount));
                kinds.push_back(static_cast<std::uint8_t>(c - '0'));
                occupied += c != '0' ? 1 : 0;
            }
        }
        return occupied;
    }

    void Expect(Reader &in, std::string_view section)
    {
        if (in.Next() != section)
            in.Fail("expected the line \"" + std::string(section) + "\"");
        in.Section(section);
    }

    /// Requires the text past this point to be at least `bytes` long, before anything of that
    /// size is made.
    void Room(Reader &in, std::uint64_t bytes, std::string_view what)
    {
        if (in.Left() < bytes)
            in.Fail("the checkpoint is too short to hold " + std::string(what));
    }

} // namespace

Checkpoint TakeCheckpoint(const RunStepper &run, const World &world, const RandomSource &random)
{
    Checkpoint c;
    c.options = run.options();
    c.random = random;
    c.progress = run.Progress();
    if (WorldBuilt(c.progress))
        c.world = world;
    return c;
}

std::string WriteCheckpoint(const Checkpoint &checkpoint)
{
    Writer out;
    WriteHeader(out, checkpoint);
    WriteSections(out, checkpoint);
    return out.Take();
}

Checkpoint ReadCheckpoint(std::string_view text, std::int32_t linesBefore)
{
    Reader in(text, linesBefore);
    Checkpoint c;
    {
        const std::string_view version = in.Value(CheckpointFormat);
        if (version != std::to_string(CheckpointVersion))
            in.Fail("not a checkpoint of version " + std::to_string(CheckpointVersion)
                + ", which is the one this program reads");
    }
    RunOptions &o = c.options;
    o.RoundLimit = in.Integer<std::int32_t>("round-limit", 1, MaxRoundLimit);
    o.PlayMode = in.Choice("play-mode", PlayModes);
    o.SearchRadius = in.Integer<std::int32_t>("search-radius", 1, MaxWorldSize);
    o.SearchGlobal = in.Choice("search-global", YesNo);
    o.ImpactShape = in.Choice("impact-shape", ImpactShapes);
    o.DistanceExponent = in.Integer<std::int32_t>("distance-exponent", 0, 4);
    o.Threshold = in.Number(in.Value("threshold"), MaxThreshold);
    {
        const auto words = in.Words("social-distances", o.SocialDistances.size());
        for (std::size_t i = 0; i < words.size(); ++i)
            o.SocialDistances[i] = in.Number(words[i], MaxSocialDistance);
    }
    const std::int32_t ringsLine = in.line() + 1;
    o.ImpactRings = in.Integer<std::int32_t>("impact-rings", 1, MaxWorldSize);
    o.SupportRings = in.Integer<std::int32_t>("support-rings", 1, MaxWorldSize);
    o.Shape = ReadShape(in, "size", "population", "shares");
    std::int32_t startSize = 0;
    {
        const std::string_view value = in.Value("start");
        if (value != "none")
            startSize = in.Whole<std::int32_t>(value, MinWorldSize, MaxWorldSize);
    }

    RandomSource &r = c.random;
    r.seed = in.Integer<std::uint32_t>("seed", 0, std::numeric_limits<std::uint32_t>::max());
    {
        const std::string_view value = in.Value("fixed-seed");
        if (value != "none")
            r.fixedSeed =
                in.Whole<std::uint32_t>(value, 0, std::numeric_limits<std::uint32_t>::max());
    }
    r.draws = in.Count("draws");

    RunProgress &p = c.progress;
    RoundState &s = p.state;
    const std::int32_t stageLine = in.line() + 1;
    p.stage = in.Choice("stage", Stages);
    p.phase = in.Integer<std::size_t>("phase-index", 0, 2);
    s.Phase = in.Choice("phase", Phases);
    s.RoundNo = in.Integer<std::int32_t>("round", 0, MaxRoundLimit);
    s.StepNo = in.Integer<std::int32_t>("step", 0, MaxCells);
    s.ChangeCount = in.Integer<std::int32_t>("change-count", 0, MaxCells);
    {
        const std::string_view value = in.Value("stop");
        if (value != "none") {
            // The reasons in their order, each once.
            constexpr std::array<std::string_view, 3> names { "round-limit", "no-change",
                "one-kind" };
            std::array<bool *, 3> flags { &s.StopReasons.roundLimit, &s.StopReasons.noChange,
                &s.StopReasons.oneKind };
            std::size_t next = 0;
            std::size_t from = 0;
            while (from <= value.size()) {
                const std::size_t space = std::min(value.find(' ', from), value.size());
                const std::string_view word = value.substr(from, space - from);
                while (next < names.size() && names[next] != word)
                    ++next;
                if (next == names.size())
                    in.Fail("stop: not \"none\" or some of round-limit, no-change, one-kind in "
                            "that order, a space between each");
                *flags[next++] = true;
                from = space + 1;
            }
            s.StopRequested = true;
        }
    }
    s.RoundLimit = o.RoundLimit;
    s.PlayMode = o.PlayMode;
    s.SearchRadius = o.SearchRadius;
    s.SearchGlobal = o.SearchGlobal;
    s.ActingAgent = in.Integer<std::int32_t>("acting-agent", 0, MaxCells);
    for (const auto &[key, cell] :
        { std::pair { "actor-cell", &s.ActorCell }, std::pair { "move-target", &s.MoveTarget } }) {
        const auto words = in.Words(key, 2);
        cell->x = in.Whole<std::int32_t>(words[0], 0, MaxWorldSize);
        cell->y = in.Whole<std::int32_t>(words[1], 0, MaxWorldSize);
    }
    const bool ordered =
        in.Choice("order", std::array<Named<bool>, 2> { { { true, "given" }, { false, "none" } } })
        == true;

    const std::int32_t worldLine = in.line() + 1;
    const bool built =
        in.Choice("world", std::array<Named<bool>, 2> { { { true, "built" }, { false, "none" } } })
        == true;
    if (built != WorldBuilt(p))
        in.FailAt(worldLine,
            built ? "a world before the run's first phase" : "no world in a run that has begun");
    World &w = c.world;
    if (built) {
        const WorldShape shape = ReadShape(in, "world-size", "world-population", "world-shares");
        w.Threshold = in.Number(in.Value("world-threshold"), MaxThreshold);
        for (std::size_t from = 0; from <= KindCount; ++from) {
            const auto words = in.Words("kind-distance-" + std::to_string(from), KindCount + 1);
            for (std::size_t to = 0; to <= KindCount; ++to)
                w.KindDistance[from][to] = in.Number(words[to], MaxSocialDistance);
        }
        const auto counts = [&](std::string_view key, auto &into, std::size_t n) {
            const auto words = in.Words(key, n);
            std::int64_t sum = 0;
            for (std::size_t i = 0; i < n; ++i)
                sum += into[i + 1] = in.Whole<std::int32_t>(words[i], 0, MaxCells);
            return sum;
        };
        if (counts("kind-totals", w.KindTotals, KindCount) != shape.Population)
            in.Fail("kind-totals: they do not add up to the world's population");
        counts("prev-kind-totals", w.PrevKindTotals, KindCount);
        counts("change-history", w.ChangeHistory, ChangeHistoryLength);

        // The grid, then the agents: a line each, at least four bytes.
        const auto side = static_cast<std::uint64_t>(shape.Size);
        Room(in,
            side * (side + 1) + std::uint64_t { 4 } * static_cast<std::uint64_t>(shape.Population),
            "the world's grid and agents");
        Expect(in, "grid");
        std::vector<std::uint8_t> kinds;
        const std::int32_t gridLine = in.line() + 1;
        if (ReadKinds(in, shape.Size, kinds, "grid") != shape.Population)
            in.FailAt(gridLine, "grid: its agents are not the world's population");
        Reshape(w, shape);
        std::size_t at = 0;
        for (std::int32_t y = 1; y <= shape.Size; ++y)
            for (std::int32_t x = 1; x <= shape.Size; ++x)
                CellAt(w, { x, y }).kind = kinds[at++];
        Expect(in, "agents");
        for (std::int32_t i = 1; i <= shape.Population; ++i) {
            const auto words = in.Split(in.Next(), 2);
            const CellPos cell { in.Whole<std::int32_t>(words[0], 1, shape.Size),
                in.Whole<std::int32_t>(words[1], 1, shape.Size) };
            Cell &here = CellAt(w, cell);
            if (here.kind == 0)
                in.Fail("agents: agent " + std::to_string(i) + " stands on an empty cell");
            if (here.agent != 0)
                in.Fail("agents: agent " + std::to_string(i) + " stands on the cell of agent "
                    + std::to_string(here.agent));
            here.agent = i;
            AgentAt(w, i) = Agent { cell.x, cell.y, here.kind };
        }
    }

    if (ordered) {
        if (!built)
            in.Fail("order: an order before the run's first phase");
        const auto population = static_cast<std::size_t>(w.Shape.Population);
        Expect(in, "order");
        Room(in, 2 * static_cast<std::uint64_t>(population), "the order");
        s.Order.assign(population + 1, 0);
        for (std::size_t i = 1; i <= population;) {
            const std::size_t n = std::min<std::size_t>(OrderNumbersALine, population + 1 - i);
            const auto words = in.Split(in.Next(), n);
            for (const std::string_view word : words)
                s.Order[i++] = in.Whole<std::int32_t>(word, 1, w.Shape.Population);
        }
    }

    if (startSize != 0) {
        Expect(in, "start");
        const auto side = static_cast<std::uint64_t>(startSize);
        Room(in, side * (side + 1), "the start");
        auto start = std::make_shared<Start>();
        start->size = startSize;
        const std::int32_t firstRow = in.line() + 1;
        const std::int64_t agents = ReadKinds(in, startSize, start->kinds, "start");
        if (agents < 1 || agents >= std::int64_t { startSize } * startSize)
            in.FailAt(firstRow, "start: it needs an agent and an empty cell");
        o.start = std::move(start);
    }
    Expect(in, "end");
    if (!in.AtEnd())
        in.Fail("text after the end");

    if (const auto problem = ReachProblem(o))
        in.FailAt(ringsLine, *problem);
    if (built) {
        // The world's own side must hold the rings too.
        RunOptions inWorld = o;
        inWorld.start = nullptr;
        inWorld.Shape = w.Shape;
        if (const auto problem = ReachProblem(inWorld))
            in.FailAt(worldLine + 1, *problem);
    }
    if (const auto problem = ProgressProblem(p, o, w))
        in.FailAt(stageLine, *problem);
    return c;
}

} // namespace korvane
