#pragma once

#include "batch/batch_options.hpp"
#include "sweep/sweep_request.hpp"

namespace korvane::batch {

/// Whether the command line asks for a sweep (a summary row per run) rather than one run with
/// its log: several runs, a summary file, a shard or a design.
bool IsSweep(const BatchOptions &options);

/// What the files of the command line's sweep need of it: its choices, its files and its per-run
/// outputs, with the invocation that the descriptor records.
sweep::SweepRequest SweepRequestOf(
    const BatchOptions &options, const OutputTable &outputs, sweep::Invocation invocation);

} // namespace korvane::batch
