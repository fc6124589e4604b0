#include "batch/film.hpp"

#include "draw/film_frame.hpp"
#include "draw/picture_display.hpp"
#include "sweep/output_file.hpp"
#include "sweep/output_paths.hpp"
#include "sweep/write_failed.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvane::batch {

using namespace korvane::sweep;

Film::Film(std::string framesPattern, std::string videoPath)
    : framesPattern_(std::move(framesPattern))
    , videoPath_(std::move(videoPath))
{
    if (!videoPath_.empty())
        folder_.emplace();
}

void Film::AddFrame(const QImage &map, const QImage &chart)
{
    std::ostringstream png;
    draw::WritePng(draw::FilmFrame(map, chart), png);
    const std::string bytes = png.str();
    if (!framesPattern_.empty()) {
        const std::string frame = ExpandRound(framesPattern_, frames_);
        OutputFile file(frame, OutputRole { "--frames", frame });
        file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.Commit();
    }
    if (folder_) {
        const auto path = VideoFrame(folder_->path(), frames_);
        OutputFile file(path);
        file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.Commit();
    }
    ++frames_;
}

void Film::Finish()
{
    if (!folder_)
        return;
    MakeVideo(folder_->path(), videoPath_);
    folder_.reset();
}

} // namespace korvane::batch
