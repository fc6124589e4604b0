#include "play/run_numbering.hpp"

#include "play/run_tables.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace korvane::play {
namespace {

    /// What a run is, its number aside: two runs with the same key play the same.
    std::string KeyOf(const RunSpec &run)
    {
        std::string key;
        const auto add = [&key](const auto &value) {
            char bytes[sizeof value];
            std::memcpy(bytes, &value, sizeof value);
            key.append(bytes, sizeof value);
        };
        for (const OptionValue &value : run.selection.values) {
            add(value.index());
            if (const Numbers *numbers = std::get_if<Numbers>(&value)) {
                add(numbers->count);
                for (const double number : numbers->values)
                    add(number);
            } else {
                std::visit([&](const auto &v) { add(v); }, value);
            }
        }
        add(run.seed);
        add(run.start.hash);
        key += run.start.name;
        return key;
    }

    /// The runs a summary records, by number; nothing for a text that is not one, which
    /// `PlanResume` refuses with the reason.
    std::optional<std::vector<RunSpec>> Recorded(std::string_view text)
    {
        const auto lines = WholeLines(text);
        std::vector<RunSpec> runs;
        if (lines.empty())
            return runs;
        const auto columns = SummaryTable(true, true).ForHeader(lines.front().text);
        if (!columns)
            return std::nullopt;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            auto row = columns->Read(lines[i].text);
            if (!row)
                return std::nullopt;
            runs.push_back(std::move(row->run));
        }
        return runs;
    }

} // namespace

std::vector<RunSpec> NumberAsRecorded(const FileText &summary, std::vector<RunSpec> runs,
    std::int32_t shardIndex, std::int32_t shardCount)
{
    const auto recorded = Recorded(summary.text);
    if (!recorded || recorded->empty())
        return runs;
    const auto size = static_cast<std::int64_t>(runs.size());
    const bool asPlanned = std::all_of(recorded->begin(), recorded->end(), [&](const RunSpec &r) {
        return r.number >= 1 && r.number <= size
            && KeyOf(runs[static_cast<std::size_t>(r.number - 1)]) == KeyOf(r);
    });
    if (asPlanned)
        return runs;

    // The recorded number of each of the plan's runs; a summary that records a run the plan
    // lacks, a run twice or a number twice is left to PlanResume.
    std::map<std::string, std::size_t> planned;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (!planned.emplace(KeyOf(runs[i]), i).second)
            return runs;
    std::vector<std::int64_t> numberOf(runs.size(), 0);
    std::vector<std::int64_t> numbers;
    for (const RunSpec &r : *recorded) {
        const auto at = planned.find(KeyOf(r));
        if (at == planned.end() || numberOf[at->second] != 0 || r.number < 1)
            return runs;
        numberOf[at->second] = r.number;
        numbers.push_back(r.number);
    }
    std::sort(numbers.begin(), numbers.end());
    if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end())
        return runs;
    const auto holds = [&](std::int64_t n) {
        return std::binary_search(numbers.begin(), numbers.end(), n);
    };

    std::int64_t base = numbers.back();
    const std::string name = "--summary: " + summary.name;
    if (shardCount > 1) {
        base = 0;
        for (const std::int64_t n : numbers)
            if (n % shardCount != shardIndex)
                base = n;
        while (holds(base + 1))
            ++base;
        // Without the runs below it, the shard cannot tell another shard's runs from new ones.
        const auto held = static_cast<std::int64_t>(
            std::upper_bound(numbers.begin(), numbers.end(), base) - numbers.begin());
        if (held != base)
            for (std::int64_t n = 1; n <= base; ++n)
                if (!holds(n))
                    throw BadInput(name + " lacks run " + std::to_string(n)
                        + ", which another shard played: the shards of a grown sweep go on from "
                          "the summary of the whole sweep (merge the shards' summaries first)");
    }
    // The runs past the base, recorded or not, in plan order: those recorded have the numbers
    // that an earlier command of this grown sweep gave them.
    std::int64_t next = base;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (numberOf[i] != 0 && numberOf[i] <= base)
            continue;
        ++next;
        if (numberOf[i] != 0 && numberOf[i] != next)
            throw BadInput(name + " records run " + std::to_string(numberOf[i])
                + " where a sweep grown from its first " + std::to_string(base) + " runs has run "
                + std::to_string(next) + ": it is not this sweep's summary, nor one it grew from");
        numberOf[i] = next;
    }
    for (std::size_t i = 0; i < runs.size(); ++i)
        runs[i].number = numberOf[i];
    std::sort(runs.begin(), runs.end(),
        [](const RunSpec &a, const RunSpec &b) { return a.number < b.number; });
    return runs;
}

} // namespace korvane::play
