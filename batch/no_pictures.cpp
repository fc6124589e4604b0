// A build without Qt draws nothing: it has no picture outputs.

#include "batch/picture_outputs.hpp"

namespace korvane::batch {

const PictureSupport *PictureOutputs() { return nullptr; }

} // namespace korvane::batch
