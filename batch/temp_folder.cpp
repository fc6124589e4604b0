#include "batch/temp_folder.hpp"

#include "draw/runtime_folder.hpp"

#include <stdexcept>
#include <string>

namespace korvane::batch {

TempFolder::TempFolder()
{
    try {
        path_ = draw::MakeOwnFolder("korvane-film-");
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(std::string("for the video: ") + e.what());
    }
    unfinished_.emplace(path_);
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace korvane::batch
