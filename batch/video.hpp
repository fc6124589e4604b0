#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane::batch {

/// Frames a second of every video.
inline constexpr std::int32_t VideoFrameRate = 10;

/// The program's path in the first folder of the PATH that holds it as an executable file.
std::optional<std::filesystem::path> FindOnPath(const std::string &program);

/// The name of frame `frame` in the folder that a video is made from.
std::filesystem::path VideoFrame(const std::filesystem::path &folder, std::int32_t frame);

/// The ffmpeg arguments that make `target` (.mp4 or .gif, in `format`) from the folder's
/// frames 0, 1, ...: mp4 in H.264 with 4:2:0 colours, padded to even sides as that needs;
/// gif with a palette made from the frames.
std::vector<std::string> VideoArguments(const std::filesystem::path &folder,
    const std::filesystem::path &target, const std::string &format);

/// Makes the video from the folder's frames with ffmpeg, in the folder, and copies it to the
/// target through a partial file; throws std::runtime_error if ffmpeg fails, `WriteFailed` if
/// the target cannot be written, leaving no partial file.
void MakeVideo(const std::filesystem::path &folder, const std::string &target);

} // namespace korvane::batch
