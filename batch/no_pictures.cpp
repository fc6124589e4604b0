// A build without Qt draws nothing: it has no picture outputs.

#include "batch/run_outputs.hpp"

namespace korvane::batch {

const PictureSupport *Pictures() { return nullptr; }

} // namespace korvane::batch
