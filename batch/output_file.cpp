#include "batch/output_file.hpp"

#include "batch/write_failed.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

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

std::streamsize CheckedFileBuffer::xsputn(const char *text, std::streamsize count)
{
    if (error_ != 0)
        return 0;
    errno = 0;
    const std::size_t written = std::fwrite(text, 1, static_cast<std::size_t>(count), file_);
    if (written < static_cast<std::size_t>(count))
        error_ = errno != 0 ? errno : EIO;
    return static_cast<std::streamsize>(written);
}

CheckedFileBuffer::int_type CheckedFileBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

int CheckedFileBuffer::sync()
{
    if (error_ != 0)
        return -1;
    errno = 0;
    if (std::fflush(file_) != 0) {
        error_ = errno != 0 ? errno : EIO;
        return -1;
    }
    return 0;
}

namespace {

    /// Opens the partial file of the target; throws `WriteFailed` naming the target.
    std::FILE *OpenPartial(const fs::path &target, const fs::path &partial)
    {
        std::error_code ec;
        if (fs::is_directory(target, ec))
            throw WriteFailure(target.string(), EISDIR);
        errno = 0;
        std::FILE *file = std::fopen(partial.string().c_str(), "wb");
        if (!file)
            throw WriteFailure(target.string(), errno);
        return file;
    }

} // namespace

OutputFile::OutputFile(fs::path target)
    : target_(std::move(target))
    , partial_(PartialPath(target_))
    , unfinished_(partial_ == target_ ? fs::path() : partial_)
    , file_(OpenPartial(target_, partial_))
    , buffer_(file_)
    , out_(&buffer_)
{
}

OutputFile::~OutputFile()
{
    if (file_)
        std::fclose(file_);
    if (committed_ || partial_ == target_)
        return;
    std::error_code ec;
    fs::remove(partial_, ec);
}

void OutputFile::Commit()
{
    out_.flush();
    int error = buffer_.error();
    std::FILE *file = std::exchange(file_, nullptr);
    errno = 0;
    if (std::fclose(file) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    if (error != 0 || out_.bad())
        throw WriteFailure(target_.string(), error);
    CommitPartial(partial_, target_);
    committed_ = true;
}

} // namespace korvane::batch
