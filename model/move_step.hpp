#pragma once

#include "model/run_context.hpp"

namespace korvane {

/// Chooses where the agent goes: `ActorCell` or an empty cell of the search area at the best
/// `MoveImpact`, ties broken by one draw. Changes nothing in the world.
CellPos MoveSearch(RunContext &ctx, std::int32_t agent);

/// Moves the agent from origin to the empty cell target, redraws target then origin, and
/// counts the move.
void RelocateAgent(RunContext &ctx, std::int32_t agent, CellPos target, CellPos origin);

} // namespace korvane
