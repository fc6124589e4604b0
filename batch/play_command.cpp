#include "batch/play_command.hpp"

namespace korvane::batch {

bool IsSweep(const BatchOptions &options)
{
    return play::RunCount(options.sweep) > 1 || !options.summaryPath.empty()
        || options.sweep.shardCount > 1 || !options.sweep.points.empty();
}

sweep::SweepRequest SweepRequestOf(
    const BatchOptions &options, const OutputTable &outputs, sweep::Invocation invocation)
{
    return { options.sweep, options.designPath, options.summaryPath, options.roundsTablePath,
        outputs.Patterns(options.outputs), std::move(invocation) };
}

} // namespace korvane::batch
