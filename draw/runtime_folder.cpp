#include "draw/runtime_folder.hpp"

#ifndef _WIN32
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#endif

namespace korvane::draw {

#ifdef _WIN32

RuntimeFolder::RuntimeFolder() = default;
RuntimeFolder::~RuntimeFolder() = default;

const std::filesystem::path &RuntimeFolder::path() const
{
    static const std::filesystem::path none;
    return none;
}

#else

namespace {

    namespace fs = std::filesystem;

    /// The process that made a folder named PREFIX-PID-XXXXXX, if the name is one: any other
    /// name (no dash, no digits, a number too large for a process) is none.
    std::optional<pid_t> Maker(std::string_view name, std::string_view prefix)
    {
        if (!name.starts_with(prefix))
            return std::nullopt;
        const std::string_view rest = name.substr(prefix.size());
        const auto dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos
            || rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
        if (error != std::errc {} || end != rest.data() + dash || pid <= 0)
            return std::nullopt;
        return pid;
    }

} // namespace

fs::path MakeOwnFolder(std::string_view prefix)
{
    const fs::path temp = fs::temp_directory_path();
    // Those of runs ended by SIGKILL or a second signal.
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(temp, ec)) {
        const auto maker = Maker(entry.path().filename().string(), prefix);
        std::error_code removeError;
        if (maker && *maker != ::getpid() && ::kill(*maker, 0) != 0 && errno == ESRCH)
            fs::remove_all(entry.path(), removeError);
    }
    std::string name =
        (temp / (std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(name.data()))
        throw std::runtime_error(
            "cannot make a temporary folder in " + temp.string() + ": " + std::strerror(errno));
    return name;
}

OwnFolder::OwnFolder(std::string_view prefix)
    : path_(MakeOwnFolder(prefix))
{
}

OwnFolder::~OwnFolder()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

RuntimeFolder::RuntimeFolder()
{
    const char *set = std::getenv("XDG_RUNTIME_DIR");
    if (set && *set)
        return;
    try {
        folder_.emplace("korvane-runtime-");
    } catch (const std::exception &) {
        return; // Qt says what it says
    }
    ::setenv("XDG_RUNTIME_DIR", folder_->path().c_str(), 1);
}

RuntimeFolder::~RuntimeFolder() = default;

const fs::path &RuntimeFolder::path() const
{
    static const fs::path none;
    return folder_ ? folder_->path() : none;
}

#endif

} // namespace korvane::draw
