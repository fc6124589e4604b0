#include "sweep/output_file.hpp"

#include "sweep/system.hpp"
#include "sweep/write_failed.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

namespace korvane::sweep {

namespace fs = std::filesystem;

fs::path EndOfLinks(const fs::path &name)
{
    // A bound on the links followed, as the system has one: a loop ends too.
    constexpr int MaxLinks = 40;
    fs::path at = name;
    std::error_code ec;
    for (int links = 0; links < MaxLinks && fs::is_symlink(fs::symlink_status(at, ec)); ++links) {
        const fs::path to = fs::read_symlink(at, ec);
        if (ec)
            break;
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return at;
}

OutputTarget TargetOf(const fs::path &path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (const auto identity = IdentityOf(path); identity && identity == StandardOutputIdentity())
        return { path, true, true };
    switch (status.type()) {
    case fs::file_type::character:
    case fs::file_type::fifo:
        return { path, true };
    case fs::file_type::regular:
    case fs::file_type::not_found: // new, or named by a link that points to nothing yet
        return { EndOfLinks(path), false };
    case fs::file_type::directory:
        throw WriteFailure(path.string(), EISDIR);
    case fs::file_type::none: // the system could not say: a loop of links, no permission
        throw WriteFailure(path.string(), ec.value());
    default:
        throw WriteFailed(
            path.string() + ": neither a regular file, a character device nor a FIFO");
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

    /// Letters of a partial file's name that no one can foresee.
    constexpr std::size_t UnforeseenLetters = 8;

    /// The partial file's name beside the file: ".NAME.XXXXXXXX.partial", NAME cut short where
    /// the whole would pass the longest name a folder takes.
    fs::path PartialName(const fs::path &file)
    {
        constexpr std::size_t MostOfName = 200;
        std::string name = file.filename().string();
        if (name.size() > MostOfName)
            name.resize(MostOfName);
        return file.parent_path()
            / ("." + name + "." + UnforeseenName(UnforeseenLetters) + ".partial");
    }

} // namespace

OutputFile::OutputFile(fs::path target, OutputRole role)
    : target_(std::move(target))
    , written_(TargetOf(target_))
    , file_(Open(std::move(role)))
    , buffer_(file_)
    , out_(&buffer_)
{
}

std::FILE *OutputFile::Open(OutputRole role)
{
    if (written_.standardOutput) {
        // After what standard output has written already, never over it.
        if (std::fflush(stdout) != 0)
            throw WriteFailure(target_.string(), errno);
        return stdout;
    }
    std::FILE *file = nullptr;
    if (written_.inPlace) {
        errno = 0;
        file = std::fopen(written_.file.string().c_str(), "wb");
        if (!file)
            throw WriteFailure(target_.string(), errno);
        return file;
    }
    if (role.name.empty())
        role.name = target_.string();
    claim_.emplace(written_.file, std::move(role));
    // A name that is taken (by another command's partial file, a link, anything) is never
    // opened: another is drawn.
    constexpr int Attempts = 100;
    for (int attempt = 0; attempt < Attempts && !file; ++attempt) {
        partial_ = PartialName(written_.file);
        errno = 0;
        file = CreateNew(partial_);
        if (!file && errno != EEXIST)
            break;
    }
    if (!file) {
        const int error = errno;
        partial_.clear();
        throw WriteFailure(target_.string(), error);
    }
    unfinished_.emplace(partial_);
    return file;
}

OutputFile::~OutputFile()
{
    if (file_ && !written_.standardOutput)
        std::fclose(file_);
    if (committed_ || partial_.empty())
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
    if ((written_.standardOutput ? std::fflush(file) : std::fclose(file)) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    if (error != 0 || out_.bad())
        throw WriteFailure(target_.string(), error);
    if (claim_)
        claim_->RenameOnto(partial_); // the partial file is removed if it throws
    committed_ = true;
}

} // namespace korvane::sweep
