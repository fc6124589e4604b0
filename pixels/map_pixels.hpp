#pragma once

#include "model/world.hpp"
#include "pixels/rgb_image.hpp"

#include <cstdint>
#include <span>

namespace korvane::pixels {

/// The map of a grid of `size` × `size` cells as the window draws it (draw/picture_layout.hpp):
/// cells of `CellPixelsFor(size)` pixels, each in the colour of its kind inside a black 1-pixel
/// frame from `FramedCellPixels` on and all over below, an empty cell black. `kinds` holds the
/// kinds 0..4, row y - 1 holding x = 1..size, as `KindsByRow` gives them. Throws
/// std::invalid_argument if size is not 1..MaxWorldSize, or kinds are not size² kinds 0..4.
RgbImage MapPixels(std::span<const std::uint8_t> kinds, std::int32_t size);

/// The map of the world's grid.
RgbImage MapPixels(const World &world);

} // namespace korvane::pixels
