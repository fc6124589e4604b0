#pragma once

#include "batch/batch_options.hpp"
#include "sweep/sweep_request.hpp"

#include <cstdint>

namespace korvane::batch {

/// Plays what the command line asks for once its outputs are checked (paths, collisions, claims,
/// the pictures' tools): one run with its log, its outputs and the descriptor beside its --csv,
/// or the runs of a sweep on the pool, their rows written in run order to the sweep's files
/// (resumed, with what the resume kept said on stderr) or to standard output. `defaultSeed` is
/// the seed of a command without seeds. Returns the exit code; throws `BadInput` for a refused
/// command and std::runtime_error for a file that cannot be written before a run plays.
int PlayRuns(const BatchOptions &options, const OutputTable &outputs,
    const sweep::SweepRequest &request, std::uint32_t defaultSeed);

} // namespace korvane::batch
