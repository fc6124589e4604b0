#include "batch/temp_folder.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace korvane::batch {

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    std::string templ = (fs::temp_directory_path() / "korvane-film-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error(
            "cannot make a temporary folder for the video: " + std::string(std::strerror(errno)));
    path_ = templ;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

} // namespace korvane::batch
