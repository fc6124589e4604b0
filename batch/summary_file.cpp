#include "batch/summary_file.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvane::batch {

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

RecordedRuns ReadSummary(const std::string &text)
{
    RecordedRuns recorded;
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
            recorded.keys.push_back(key);
        }
        start = end + 1;
        recorded.completeLength = start;
    }
    if (header && !text.empty() && recorded.completeLength == 0)
        throw std::runtime_error("is not a summary of korvane-batch (no complete first line)");
    return recorded;
}

SummaryFile::SummaryFile()
    : file_(stdout)
{
    Start(true);
}

SummaryFile::SummaryFile(const std::string &path)
{
    namespace fs = std::filesystem;
    auto fail = [&path](const std::string &why) {
        return std::runtime_error("--summary: " + path + " " + why);
    };
    std::error_code ec;
    if (fs::exists(path, ec) && fs::is_regular_file(path, ec)) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        RecordedRuns recorded;
        try {
            recorded = ReadSummary(text.str());
        } catch (const std::runtime_error &e) {
            throw fail(e.what());
        }
        recorded_.insert(recorded.keys.begin(), recorded.keys.end());
        if (recorded.completeLength < text.str().size())
            fs::resize_file(path, recorded.completeLength, ec);
        if (ec)
            throw std::runtime_error("--summary: cannot repair " + path + ": " + ec.message());
    } else if (const auto problem = Unwritable(path)) {
        throw std::runtime_error("--summary: " + *problem);
    }
    const bool fresh = recorded_.empty() && (!fs::exists(path, ec) || fs::file_size(path, ec) == 0);
    file_ = std::fopen(path.c_str(), "ab");
    if (!file_)
        throw std::runtime_error("--summary: cannot write " + path);
    own_ = true;
    Start(fresh);
}

SummaryFile::~SummaryFile()
{
    if (own_ && file_)
        std::fclose(file_);
}

void SummaryFile::Start(bool header)
{
    if (!header)
        return;
    std::fputs((SummaryHeader() + "\n").c_str(), file_);
    std::fflush(file_);
}

bool SummaryFile::Holds(const RunSpec &run) const
{
    return recorded_.contains(RunKey(run.selection, run.seed));
}

void SummaryFile::Write(const RunResult &result)
{
    std::fputs((SummaryRow(result) + "\n").c_str(), file_);
    std::fflush(file_);
}

void SummaryFile::Close()
{
    const bool failed = std::ferror(file_) != 0;
    if (own_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (failed)
        throw std::runtime_error("--summary: a row could not be written");
}

} // namespace korvane::batch
