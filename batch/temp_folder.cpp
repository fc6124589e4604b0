#include "batch/temp_folder.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace korvane::batch {
namespace {

    namespace fs = std::filesystem;

    constexpr std::string_view Prefix = "korvane-film-";

    /// The process that made a folder named korvane-film-PID-XXXXXX, if the name is one.
    std::optional<pid_t> Maker(const std::string &name)
    {
        if (!name.starts_with(Prefix))
            return std::nullopt;
        const std::string rest = name.substr(Prefix.size());
        const auto dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash)
            return std::nullopt;
        return static_cast<pid_t>(std::stol(rest.substr(0, dash)));
    }

    /// Removes the folders that runs killed before their end (SIGKILL, a second signal) left
    /// behind: those whose maker is no longer there.
    void RemoveLeftovers(const fs::path &temp)
    {
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(temp, ec)) {
            const auto maker = Maker(entry.path().filename().string());
            if (maker && *maker != ::getpid() && ::kill(*maker, 0) != 0 && errno == ESRCH)
                fs::remove_all(entry.path(), ec);
        }
    }

} // namespace

TempFolder::TempFolder()
{
    const fs::path temp = fs::temp_directory_path();
    RemoveLeftovers(temp);
    std::string templ =
        (temp / (std::string(Prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error(
            "cannot make a temporary folder for the video: " + std::string(std::strerror(errno)));
    path_ = templ;
    unfinished_.emplace(path_);
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

} // namespace korvane::batch
