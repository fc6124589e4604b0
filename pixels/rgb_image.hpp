#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace korvane::pixels {

/// A picture as plain pixels, without a toolkit.
struct RgbImage
{
    int width = 0; ///< in pixels
    int height = 0; ///< in pixels
    /// Red, green and blue (0..255) of each pixel, row by row from the top, each row from the left.
    std::vector<std::uint8_t> rgb;
};

/// The image as the bytes of a PNG file (8 bits a channel, no alpha); throws std::runtime_error
/// with libpng's reason if it cannot be encoded.
std::string PngBytes(const RgbImage &image);

/// Writes `PngBytes` of the image to out; the caller checks the stream.
void WritePng(const RgbImage &image, std::ostream &out);

} // namespace korvane::pixels
