#include "play/run_numbering.hpp"

#include "play/run_tables.hpp"

#include <algorithm>

namespace korvane::play {
namespace {

    /// Reads the summary's runs, one at a time: nothing more once a line is not a summary's
    /// (or the file is none), which `PlanResume` refuses with the reason.
    class RecordedRuns
    {
    public:
        explicit RecordedRuns(LineReader lines)
            : lines_(std::move(lines))
        {
            const auto header = Line();
            if (header)
                columns_ = SummaryTable(WorldColumns(true), true).ForHeader(header->text);
            readable_ = columns_.has_value();
        }

        /// Whether every line read so far is a summary's.
        bool readable() const { return readable_; }

        /// The next run; nothing at the end, or once a line is not a row.
        std::optional<NumberedRun> Next()
        {
            if (!readable_)
                return std::nullopt;
            const auto line = Line();
            auto row = line ? columns_->Read(line->text) : std::nullopt;
            if (!row) {
                readable_ = readable_ && !line;
                return std::nullopt;
            }
            return std::move(row->run);
        }

    private:
        std::optional<TextLine> Line()
        {
            try {
                return lines_.Next();
            } catch (const LineTooLong &) {
                readable_ = false;
                return std::nullopt;
            }
        }

        LineReader lines_;
        std::optional<CsvTable<SummaryRecord>> columns_;
        bool readable_ = false;
    };

} // namespace

PlannedRuns::PlannedRuns(const SweepChoices &sweep, std::uint32_t defaultSeed)
    : sweep_(sweep)
    , defaultSeed_(defaultSeed)
    , planned_(RunCount(sweep_))
{
}

bool PlannedRuns::NumberAs(const std::function<LineReader()> &read, const std::string &name)
{
    // First whether the summary records its runs as planned, with nothing kept.
    {
        RecordedRuns recorded(read());
        bool asPlanned = true;
        while (asPlanned) {
            const auto run = recorded.Next();
            if (!run)
                break;
            asPlanned = run->number >= 1 && static_cast<std::uint64_t>(run->number) <= planned_
                && PlaysAlike(
                    RunAt(sweep_, static_cast<std::uint64_t>(run->number - 1), defaultSeed_), *run);
        }
        if (asPlanned || !recorded.readable())
            return false;
    }

    // The plan's index and the recorded number of each recorded run; a summary that records a
    // run the plan lacks, a run twice or a number twice is left to PlanResume.
    std::vector<std::pair<std::uint64_t, std::int64_t>> recorded;
    {
        const PlanIndex index(sweep_);
        RecordedRuns runs(read());
        while (const auto run = runs.Next()) {
            const auto at = index.Find(*run);
            if (!at || run->number < 1)
                return false;
            recorded.emplace_back(*at, run->number);
        }
        if (!runs.readable())
            return false;
    }
    std::sort(recorded.begin(), recorded.end());
    std::vector<std::int64_t> numbers;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        if (i > 0 && recorded[i].first == recorded[i - 1].first)
            return false;
        numbers.push_back(recorded[i].second);
    }
    std::sort(numbers.begin(), numbers.end());
    if (numbers.empty() || std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end())
        return false;
    const auto holds = [&](std::int64_t n) {
        return std::binary_search(numbers.begin(), numbers.end(), n);
    };

    std::int64_t base = numbers.back();
    const std::string file = "--summary: " + name;
    const std::int32_t shards = sweep_.shardCount;
    if (shards > 1) {
        base = 0;
        for (const std::int64_t n : numbers)
            if (n % shards != sweep_.shardIndex)
                base = n;
        while (holds(base + 1))
            ++base;
        // Without the runs below it, the shard cannot tell another shard's runs from new ones.
        const auto held = static_cast<std::int64_t>(
            std::upper_bound(numbers.begin(), numbers.end(), base) - numbers.begin());
        if (held != base)
            for (std::int64_t n = 1; n <= base; ++n)
                if (!holds(n))
                    throw BadInput(file + " lacks run " + std::to_string(n)
                        + ", which another shard played: the shards of a grown sweep go on from "
                          "the summary of the whole sweep (merge the shards' summaries first)");
    }
    numbers = {};
    asPlanned_ = false;
    base_ = base;
    for (const auto &[index, number] : recorded)
        if (number <= base)
            kept_.emplace_back(index, number);
    // The runs recorded past the base, in plan order, have the numbers that an earlier command
    // of this grown sweep gave them.
    for (const auto &[index, number] : recorded) {
        if (number <= base)
            continue;
        const std::int64_t next = NumberOf(index);
        if (number != next) {
            kept_.clear();
            asPlanned_ = true;
            throw BadInput(file + " records run " + std::to_string(number)
                + " where a sweep grown from its first " + std::to_string(base) + " runs has run "
                + std::to_string(next) + ": it is not this sweep's summary, nor one it grew from");
        }
    }
    for (const auto &[index, number] : kept_)
        keptByNumber_.emplace_back(number, index);
    std::sort(keptByNumber_.begin(), keptByNumber_.end());
    return true;
}

std::uint64_t PlannedRuns::KeptBelow(std::uint64_t index) const
{
    return static_cast<std::uint64_t>(std::lower_bound(kept_.begin(), kept_.end(),
                                          std::pair<std::uint64_t, std::int64_t>(index, 0))
        - kept_.begin());
}

std::int64_t PlannedRuns::NumberOf(std::uint64_t index) const
{
    if (asPlanned_)
        return static_cast<std::int64_t>(index + 1);
    const auto at = std::lower_bound(
        kept_.begin(), kept_.end(), std::pair<std::uint64_t, std::int64_t>(index, 0));
    if (at != kept_.end() && at->first == index)
        return at->second;
    return base_ + static_cast<std::int64_t>(index + 1 - KeptBelow(index));
}

std::optional<std::uint64_t> PlannedRuns::IndexOf(std::int64_t number) const
{
    if (number < 1)
        return std::nullopt;
    if (asPlanned_)
        return static_cast<std::uint64_t>(number) <= planned_
            ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(number - 1))
            : std::nullopt;
    if (number <= base_) {
        const auto at = std::lower_bound(keptByNumber_.begin(), keptByNumber_.end(),
            std::pair<std::int64_t, std::uint64_t>(number, 0));
        if (at == keptByNumber_.end() || at->first != number)
            return std::nullopt;
        return at->second;
    }
    // The k-th run, in plan order, of those numbered on from the base.
    const auto k = static_cast<std::uint64_t>(number - base_);
    const auto numberedOn = [&](std::uint64_t index) { return index + 1 - KeptBelow(index + 1); };
    if (planned_ == 0 || numberedOn(planned_ - 1) < k)
        return std::nullopt;
    std::uint64_t low = 0, high = planned_ - 1;
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (numberedOn(middle) >= k)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

std::int64_t PlannedRuns::count() const
{
    if (asPlanned_)
        return static_cast<std::int64_t>(planned_);
    const auto numberedOn = static_cast<std::int64_t>(planned_ - kept_.size());
    return base_ + numberedOn;
}

std::optional<NumberedRun> PlannedRuns::Run(std::int64_t number) const
{
    if (number % sweep_.shardCount != sweep_.shardIndex)
        return std::nullopt;
    return AnyRun(number);
}

std::optional<NumberedRun> PlannedRuns::AnyRun(std::int64_t number) const
{
    const auto index = IndexOf(number);
    if (!index)
        return std::nullopt;
    NumberedRun run = RunAt(sweep_, *index, defaultSeed_);
    run.number = number;
    return run;
}

std::vector<NumberedRun> PlannedRuns::Runs(const RunSet *skip) const
{
    std::vector<NumberedRun> runs;
    const auto take = [&](std::uint64_t index, std::int64_t number) {
        if (number % sweep_.shardCount != sweep_.shardIndex || (skip && skip->Contains(number)))
            return;
        NumberedRun run = RunAt(sweep_, index, defaultSeed_);
        run.number = number;
        runs.push_back(std::move(run));
    };
    if (asPlanned_) {
        // Only the shard's own numbers are looked at.
        const std::int64_t count = sweep_.shardCount;
        for (std::int64_t n = sweep_.shardIndex == 0 ? count : sweep_.shardIndex;
             n <= static_cast<std::int64_t>(planned_); n += count)
            take(static_cast<std::uint64_t>(n - 1), n);
        return runs;
    }
    for (std::uint64_t index = 0; index < planned_; ++index)
        take(index, NumberOf(index));
    std::sort(runs.begin(), runs.end(),
        [](const NumberedRun &a, const NumberedRun &b) { return a.number < b.number; });
    return runs;
}

SweepRuns PlannedRuns::Lookup() const
{
    return { count(), [this](std::int64_t number) { return Run(number); },
        [this](std::int64_t number) { return AnyRun(number); } };
}

} // namespace korvane::play
