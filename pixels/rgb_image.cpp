#include "pixels/rgb_image.hpp"

#include <png.h>
#include <stdexcept>

namespace korvane::pixels {

std::string PngBytes(const RgbImage &image)
{
    if (image.width <= 0 || image.height <= 0
        || image.rgb.size()
            != 3 * static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        throw std::runtime_error("cannot encode a PNG image: its pixels do not match its size");
    // libpng's simplified interface: it reports a failure in `message` and never jumps out of
    // this function, as its classic one would with longjmp.
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // Large enough for any encoding of the image, so that it is compressed once.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    std::string bytes(size, '\0');
    const bool done = png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgb.data(),
                          static_cast<png_int_32>(3 * image.width), nullptr)
        != 0;
    const std::string reason = png.message;
    png_image_free(&png);
    if (!done)
        throw std::runtime_error("cannot encode a PNG image: " + reason);
    bytes.resize(size);
    return bytes;
}

void WritePng(const RgbImage &image, std::ostream &out)
{
    const std::string bytes = PngBytes(image);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace korvane::pixels
