#include "draw/runtime_folder.hpp"

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#endif

namespace korvane::draw {

#ifdef _WIN32

RuntimeFolder::RuntimeFolder() = default;
RuntimeFolder::~RuntimeFolder() = default;

#else

namespace {

    namespace fs = std::filesystem;

    constexpr std::string_view Prefix = "korvane-runtime-";

    /// The process that made a folder named korvane-runtime-PID-XXXXXX, if the name is one.
    std::optional<pid_t> Maker(const std::string &name)
    {
        if (!name.starts_with(Prefix))
            return std::nullopt;
        const std::string rest = name.substr(Prefix.size());
        const auto dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || dash > 9
            || rest.find_first_not_of("0123456789") != dash)
            return std::nullopt;
        return static_cast<pid_t>(std::stol(rest.substr(0, dash)));
    }

} // namespace

RuntimeFolder::RuntimeFolder()
{
    const char *set = std::getenv("XDG_RUNTIME_DIR");
    if (set && *set)
        return;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec)
        return; // Qt says what it says
    // Those of runs ended by SIGKILL or a second signal.
    for (const auto &entry : fs::directory_iterator(temp, ec)) {
        const auto maker = Maker(entry.path().filename().string());
        std::error_code removeError;
        if (maker && *maker != ::getpid() && ::kill(*maker, 0) != 0 && errno == ESRCH)
            fs::remove_all(entry.path(), removeError);
    }
    std::string name =
        (temp / (std::string(Prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(name.data()))
        return;
    path_ = name;
    ::setenv("XDG_RUNTIME_DIR", name.c_str(), 1);
}

RuntimeFolder::~RuntimeFolder()
{
    if (path_.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

#endif

} // namespace korvane::draw
