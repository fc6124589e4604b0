// The program's version, apart from the command line that prints it: the descriptors record it
// too, also those that the Python package writes.

#include "batch/batch_options.hpp"
#include "model/build_info.hpp"

namespace korvane::batch {

std::string ProgramVersion() { return "korvane-batch " KORVANE_VERSION; }

std::string VersionText() { return ProgramVersion() + "\n" + BuildLine(); }

} // namespace korvane::batch
