#include "batch/sweep.hpp"

#include <sstream>
#include <stdexcept>

namespace korvane::batch {

std::vector<RunSpec> ExpandRuns(const BatchOptions &options, std::uint32_t defaultSeed)
{
    const std::vector<std::uint32_t> seeds =
        options.seeds.empty() ? std::vector<std::uint32_t> { defaultSeed } : options.seeds;
    std::vector<RunSpec> runs;
    std::int64_t number = 0;
    OptionSelection selection;
    // Odometer over the six lists, the last one turning fastest.
    std::array<std::size_t, OptionGroupCount> at {};
    while (true) {
        for (std::size_t g = 0; g < OptionGroupCount; ++g)
            selection.index[g] = options.choices[g][at[g]];
        for (const std::uint32_t seed : seeds) {
            ++number;
            if (number % options.shardCount == options.shardIndex)
                runs.push_back({ number, selection, seed });
        }
        std::size_t g = OptionGroupCount;
        while (g > 0) {
            --g;
            if (++at[g] < options.choices[g].size())
                break;
            at[g] = 0;
            if (g == 0)
                return runs;
        }
    }
}

std::string ExpandPattern(const std::string &pattern, const RunSpec &run)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.compare(i, 5, "{run}") == 0) {
            out += std::to_string(run.number);
            i += 5;
        } else if (pattern.compare(i, 6, "{seed}") == 0) {
            out += std::to_string(run.seed);
            i += 6;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

std::string SummaryHeader()
{
    return "run,seed,rounds,mode,search,impact,distance,threshold,move_rounds,move_stop,change_"
           "rounds,"
           "change_stop,kind1,kind2,kind3,kind4,grid_hash,status";
}

std::string SummaryRow(const RunResult &result)
{
    std::ostringstream row;
    row << result.run.number << ',' << result.run.seed;
    for (std::size_t g = 0; g < OptionGroupCount; ++g)
        row << ',' << SelectedCaption(result.run.selection, static_cast<OptionGroup>(g));
    for (const Phase phase : { Phase::MovePhase, Phase::ChangePhase }) {
        const PhaseRecord *found = nullptr;
        for (const PhaseRecord &p : result.record.phases)
            if (p.phase == phase)
                found = &p;
        if (found && result.ok)
            row << ',' << found->rounds << ',' << StopReasonText(found->reasons);
        else
            row << ",,";
    }
    if (result.ok) {
        for (std::size_t k = 1; k <= KindCount; ++k)
            row << ',' << result.totals[k];
        row << ',' << HexHash(result.gridHash) << ",ok";
    } else {
        std::string error = result.error;
        for (char &c : error)
            if (c == ',' || c == '\n' || c == '"')
                c = ' ';
        row << ",,,,,,failed: " << error;
    }
    return row.str();
}

std::string RunKey(const OptionSelection &selection, std::uint32_t seed)
{
    std::string key = std::to_string(seed);
    for (std::size_t g = 0; g < OptionGroupCount; ++g) {
        key += ',';
        key += SelectedCaption(selection, static_cast<OptionGroup>(g));
    }
    return key;
}

std::vector<std::string> RecordedRuns(const std::string &text, std::size_t &completeLength)
{
    completeLength = 0;
    std::vector<std::string> keys;
    std::size_t start = 0;
    bool header = true;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos)
            break; // cut short: not a row
        const std::string line = text.substr(start, end - start);
        if (header) {
            if (line != SummaryHeader())
                throw std::runtime_error(
                    "is not a summary of korvane-batch (its first line differs)");
            header = false;
        } else {
            // run,seed,<six captions>,...: the key is the seed and the captions.
            std::vector<std::string> fields;
            std::stringstream in(line);
            for (std::string field; std::getline(in, field, ',');)
                fields.push_back(field);
            if (fields.size() < 8)
                throw std::runtime_error("has a row that is not a run's row: " + line);
            std::string key = fields[1];
            for (std::size_t i = 2; i < 8; ++i)
                key += "," + fields[i];
            keys.push_back(key);
        }
        start = end + 1;
        completeLength = start;
    }
    if (header && !text.empty() && completeLength == 0)
        throw std::runtime_error("is not a summary of korvane-batch (no complete first line)");
    return keys;
}

} // namespace korvane::batch
