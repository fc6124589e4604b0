#pragma once

#include "batch/batch_options.hpp"

namespace korvane::batch {

/// `--verify`: plays the runs that the summary records again and prints each that differs, then
/// the total; exit code 0 only if every run checked agrees. Throws as `sweep::Verify` does.
int VerifyCommand(const BatchOptions &options);

} // namespace korvane::batch
