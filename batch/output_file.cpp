#include "batch/output_file.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace korvane::batch {
namespace {

    std::runtime_error Failure(const std::string &what, const std::filesystem::path &path)
    {
        const int error = errno;
        std::string message = "cannot " + what + " " + path.string();
        if (error != 0)
            message += ": " + std::string(std::strerror(error));
        return std::runtime_error(message);
    }

} // namespace

OutputFile::OutputFile(std::filesystem::path target)
    : target_(std::move(target))
{
    std::error_code ec;
    const auto status = std::filesystem::status(target_, ec);
    if (std::filesystem::is_directory(status)) {
        errno = EISDIR;
        throw Failure("write", target_);
    }
    const bool inPlace =
        std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    partial_ = inPlace ? target_
                       : target_.parent_path() / ("." + target_.filename().string() + ".partial");
    errno = 0;
    out_.open(partial_, std::ios::binary | std::ios::trunc);
    if (!out_)
        throw Failure("write", target_);
}

OutputFile::~OutputFile()
{
    if (committed_ || partial_ == target_)
        return;
    out_.close();
    std::error_code ec;
    std::filesystem::remove(partial_, ec);
}

void OutputFile::Commit()
{
    errno = 0;
    out_.flush();
    out_.close();
    if (out_.fail())
        throw Failure("write", target_);
    if (partial_ != target_) {
        std::error_code ec;
        std::filesystem::rename(partial_, target_, ec);
        if (ec) {
            errno = ec.value();
            throw Failure("write", target_);
        }
    }
    committed_ = true;
}

} // namespace korvane::batch
