#pragma once

#include "model/random.hpp"
#include "model/run_display.hpp"
#include "model/run_options.hpp"
#include "model/world.hpp"

#include <array>
#include <vector>

namespace korvane {

enum class Phase { MovePhase, ChangePhase };

/// The stop rules that fired after the last round of a phase.
struct StopReasons
{
    bool roundLimit = false; ///< the phase reached its round limit
    bool noChange = false; ///< this round and the one before had no move or switch
    bool oneKind = false; ///< one kind holds every agent
};

/// One entry of the move search's list of cells tied at the best value.
struct Candidate
{
    std::int32_t index = 0; ///< list position, from 1, at which the entry was made
    double impact = 0.0; ///< `MoveImpact` of the cell for the searching agent's kind
    std::int32_t x = 0;
    std::int32_t y = 0;
};

/// The state of one run, from the press of Start to the end of its last phase.
struct RoundState
{
    std::int32_t RoundLimit = 0;
    korvane::PlayMode PlayMode = korvane::PlayMode::MoveChange;
    std::int32_t SearchRadius = 0;
    bool SearchGlobal = false;
    korvane::Phase Phase = korvane::Phase::MovePhase;
    std::int32_t RoundNo = 0; ///< round in progress within the phase, 0 before its first
    std::int32_t StepNo = 0; ///< position in `Order` of the step in progress, 1..Population
    /// `Order[1..Population]`: the agent numbers in the order in which they act this round.
    std::vector<std::int32_t> Order;
    std::int32_t ChangeCount = 0; ///< moves or switches in the round so far
    bool StopRequested = false;
    korvane::StopReasons StopReasons; ///< which rules set `StopRequested`
    std::int32_t ActingAgent = 0;
    CellPos ActorCell; ///< the acting agent's cell when its step began
    CellPos MoveTarget; ///< the cell `MoveSearch` chose
    /// The move search's cells tied at the best value, in scan order. It has no fixed
    /// capacity: every tied cell is kept, so the draw is uniform over all of them however
    /// many there are, and nothing is ever written past the list's end.
    std::vector<Candidate> CandidateList;
};

} // namespace korvane
