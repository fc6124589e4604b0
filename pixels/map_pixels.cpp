#include "pixels/map_pixels.hpp"

#include "draw/picture_layout.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace korvane::pixels {

RgbImage MapPixels(std::span<const std::uint8_t> kinds, std::int32_t size)
{
    if (size < 1 || size > MaxWorldSize)
        throw std::invalid_argument("a map has 1 to " + std::to_string(MaxWorldSize)
            + " cells a side, not " + std::to_string(size));
    const auto cells = static_cast<std::size_t>(size);
    if (kinds.size() != cells * cells)
        throw std::invalid_argument("a map of " + std::to_string(size) + " cells a side needs "
            + std::to_string(cells * cells) + " kinds, not " + std::to_string(kinds.size()));
    for (const std::uint8_t kind : kinds)
        if (kind > KindCount)
            throw std::invalid_argument(std::to_string(kind) + " is not a kind 0..4");

    const int pixels = draw::CellPixelsFor(size);
    const bool framed = pixels >= draw::FramedCellPixels;
    const int side = draw::MapSideFor(size);
    const auto rowBytes = 3 * static_cast<std::size_t>(side);
    const auto cellPixels = static_cast<std::size_t>(pixels);
    RgbImage image { side, side, std::vector<std::uint8_t>(rowBytes * cellPixels * cells) };
    // The pixels start black, the colour of frames and of empty cells. Each row of cells is drawn
    // into its first row of pixels inside the frames, which its other such rows copy.
    const std::size_t frame = framed ? 1 : 0;
    for (std::size_t y = 0; y < cells; ++y) {
        std::uint8_t *first = image.rgb.data() + (y * cellPixels + frame) * rowBytes;
        for (std::size_t x = 0; x < cells; ++x) {
            const draw::Rgb colour = draw::KindRgb[kinds[y * cells + x]];
            std::uint8_t *pixel = first + 3 * (x * cellPixels + frame);
            for (std::size_t p = 0; p < cellPixels - 2 * frame; ++p) {
                *pixel++ = static_cast<std::uint8_t>(colour.red);
                *pixel++ = static_cast<std::uint8_t>(colour.green);
                *pixel++ = static_cast<std::uint8_t>(colour.blue);
            }
        }
        for (std::size_t r = 1; r < cellPixels - 2 * frame; ++r)
            std::copy_n(first, rowBytes, first + r * rowBytes);
    }
    return image;
}

RgbImage MapPixels(const World &world) { return MapPixels(KindsByRow(world), world.Shape.Size); }

} // namespace korvane::pixels
