#include "batch/output_file.hpp"

#include "batch/write_failed.hpp"

#include <cerrno>
#include <system_error>

namespace korvane::batch {

namespace fs = std::filesystem;

fs::path PartialPath(const fs::path &target)
{
    std::error_code ec;
    const auto status = fs::status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status))
        return target;
    return target.parent_path() / ("." + target.filename().string() + ".partial");
}

void CommitPartial(const fs::path &partial, const fs::path &target)
{
    if (partial == target)
        return;
    std::error_code ec;
    fs::rename(partial, target, ec);
    if (ec) {
        fs::remove(partial, ec);
        throw WriteFailure(target.string(), ec.value());
    }
}

OutputFile::OutputFile(fs::path target)
    : target_(std::move(target))
    , partial_(PartialPath(target_))
{
    std::error_code ec;
    if (fs::is_directory(target_, ec))
        throw WriteFailure(target_.string(), EISDIR);
    errno = 0;
    out_.open(partial_, std::ios::binary | std::ios::trunc);
    if (!out_)
        throw WriteFailure(target_.string(), errno);
}

OutputFile::~OutputFile()
{
    if (committed_ || partial_ == target_)
        return;
    out_.close();
    std::error_code ec;
    fs::remove(partial_, ec);
}

void OutputFile::Commit()
{
    errno = 0;
    out_.flush();
    const int flushError = errno;
    out_.close();
    if (out_.fail())
        throw WriteFailure(target_.string(), errno != 0 ? errno : flushError);
    CommitPartial(partial_, target_);
    committed_ = true;
}

} // namespace korvane::batch
