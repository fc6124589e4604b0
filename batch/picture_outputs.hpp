#pragma once

#include "batch/run_outputs.hpp"

namespace korvane::batch {

/// The picture outputs of this build: the final map and chart as PNG files and the run as a film,
/// drawn with Qt Gui (picture_outputs.cpp); null in a build without Qt (no_pictures.cpp). A
/// program asks for them once and hands them to its `OutputTable`.
const PictureSupport *PictureOutputs();

} // namespace korvane::batch
