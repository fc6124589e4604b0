#include "batch/play_command.hpp"

namespace korvane::batch {

bool IsSweep(const BatchOptions &options)
{
    return play::RunCount(options.sweep) > 1 || !options.summaryPath.empty()
        || options.sweep.shardCount > 1 || !options.sweep.points.empty();
}

sweep::SweepRequest SweepRequestOf(const BatchOptions &options, sweep::Invocation invocation)
{
    return { options.sweep, options.designPath, options.summaryPath, options.roundsTablePath,
        Patterns(options.outputs), std::move(invocation) };
}

} // namespace korvane::batch
