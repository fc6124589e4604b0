#pragma once

#include "model/run_context.hpp"

namespace korvane {

/// Shows the step number, then records the agent's cell as `ActorCell`.
void BeginChangeStep(RunContext &ctx, std::int32_t agent);

/// Gives the agent at `ActorCell` the kind with the highest `ChangeSupport`, ties broken by one
/// draw, and counts a switch. Draws nothing on the display.
void ChangeStep(RunContext &ctx, std::int32_t agent);

} // namespace korvane
