#include "batch/temp_folder.hpp"

#include <stdexcept>
#include <string>

namespace korvane::batch {

namespace {

    draw::OwnFolder MakeFilmFolder()
    {
        try {
            return draw::OwnFolder("korvane-film-");
        } catch (const std::runtime_error &e) {
            throw std::runtime_error(std::string("for the video: ") + e.what());
        }
    }

} // namespace

TempFolder::TempFolder()
    : folder_(MakeFilmFolder())
{
    unfinished_.emplace(folder_.path());
}

TempFolder::~TempFolder() = default;

} // namespace korvane::batch
