#pragma once

#include "batch/temp_folder.hpp"
#include "batch/video.hpp"

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>

namespace korvane::batch {

/// The film of one run: a frame of map and chart at the start and after every round, numbered
/// from 0 on across both phases, written as PNG files after the frames pattern and, for a
/// video, into a temporary folder that ffmpeg reads when the run has ended.
class Film
{
public:
    /// `framesPattern` holds {round}, or is empty; `videoPath` is empty when no video is asked
    /// for.
    Film(std::string framesPattern, std::string videoPath);

    /// Writes the next frame from the map and the chart as they stand; throws
    /// std::runtime_error if it cannot.
    void AddFrame(const QImage &map, const QImage &chart);

    /// Makes the video from the frames, if one was asked for.
    void Finish();

    std::int32_t frameCount() const { return frames_; }

private:
    std::string framesPattern_;
    std::string videoPath_;
    std::optional<TempFolder> folder_;
    std::int32_t frames_ = 0;
};

} // namespace korvane::batch
